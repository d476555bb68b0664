// The console on Windows: the C runtime's _kbhit and _getch, the console's
// input buffer flushed for the type-ahead, ANSI sequences for the screen.
#include "console/console.h"

#include <windows.h>

#include <io.h>

#include <cstdio>

#include "bytes/terminal_lines.h"
#include "console/piped_answer.h"

// From the C runtime's <conio.h>, which also declares getch and kbhit under
// their old names, as korven's own functions are named.
extern "C" int _kbhit();
extern "C" int _getch();

namespace {

bool is_terminal(FILE *f)
{
    return _isatty(_fileno(f)) != 0;
}

// Lets the console read ANSI sequences (Windows 10 and later); true when it
// does.
bool ansi_console()
{
    static int ready = -1;
    if (ready < 0) {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        ready = is_terminal(stdout) && GetConsoleMode(out, &mode) &&
                SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    return ready == 1;
}

} // namespace

void clrscr()
{
    if (ansi_console()) {
        fputs("\033[2J\033[H", stdout);
        fflush(stdout);
        note_written(1, "\033[2J\033[H");
    }
}

void gotoxy(int x, int y)
{
    if (ansi_console()) {
        printf("\033[%d;%dH", y, x);
        note_written(1, "H");
    }
}

int kbhit()
{
    if (!is_terminal(stdin))
        return 1;
    fflush(stdout);
    if (_kbhit())
        return 1;
    Sleep(50);
    return 0;
}

int getch()
{
    if (!is_terminal(stdin))
        return piped_answer();
    return _getch();
}

void void_kb_buffer()
{
    if (is_terminal(stdin))
        FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}

unsigned long coreleft()
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return static_cast<unsigned long>(status.ullAvailPhys);
}

bool on_terminal()
{
    return is_terminal(stdin) && is_terminal(stdout);
}

int screen_lines()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        int lines = info.srWindow.Bottom - info.srWindow.Top + 1;
        if (lines > 2)
            return lines;
    }
    return 24;
}

bool terminal_speaks_utf8()
{
    return GetConsoleOutputCP() == CP_UTF8;
}
