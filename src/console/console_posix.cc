// The console on a POSIX terminal, through termios and ANSI sequences. The
// terminal is in raw mode only while a key is awaited, and a signal that ends
// the run in that state puts the terminal back first.
#include "console/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "bytes/interrupt.h"
#include "bytes/terminal_lines.h"
#include "console/piped_answer.h"

namespace {

struct termios saved_mode;
volatile sig_atomic_t raw_mode = 0;

bool stdout_is_terminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

bool stdin_is_terminal()
{
    return isatty(STDIN_FILENO) != 0;
}

void leave_raw_mode()
{
    if (raw_mode) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
        raw_mode = 0;
    }
}

void enter_raw_mode()
{
    if (raw_mode || tcgetattr(STDIN_FILENO, &saved_mode) != 0)
        return;
    on_interrupt(leave_raw_mode);
    struct termios raw = saved_mode;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0)
        raw_mode = 1;
}

} // namespace

void clrscr()
{
    if (stdout_is_terminal()) {
        fputs("\033[2J\033[H", stdout);
        fflush(stdout);
        note_written(1, "\033[2J\033[H");
    }
}

void gotoxy(int x, int y)
{
    if (stdout_is_terminal()) {
        printf("\033[%d;%dH", y, x);
        note_written(1, "H");
    }
}

int kbhit()
{
    if (!stdin_is_terminal())
        return 1;
    fflush(stdout);
    enter_raw_mode();
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 100) > 0;
}

int getch()
{
    if (!stdin_is_terminal())
        return piped_answer();
    enter_raw_mode();
    unsigned char key = '\r';
    ssize_t n = read(STDIN_FILENO, &key, 1);
    leave_raw_mode();
    return n == 1 ? key : '\r';
}

void void_kb_buffer()
{
    if (stdin_is_terminal())
        tcflush(STDIN_FILENO, TCIFLUSH);
}

unsigned long coreleft()
{
    if (FILE *f = fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long kb = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, f) != nullptr)
            found = sscanf(line, "MemAvailable: %lu kB", &kb) == 1;
        fclose(f);
        if (found)
            return kb * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<unsigned long>(pages) * page_size : 0;
}
