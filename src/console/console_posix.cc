// The console on a POSIX terminal, through termios and ANSI sequences. The
// terminal is in raw mode only while a key is awaited, and a signal that ends
// the run in that state puts the terminal back first.
#include "console/console.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "process/signals.h"
#include "bytes/terminal_lines.h"
#include "console/piped_answer.h"

namespace {

// The terminal's mode as korven found it, and whether korven changed it:
// global, as a signal must put it back.
struct terminal_mode {
    struct termios saved;
    volatile sig_atomic_t raw = 0;
};
terminal_mode terminal;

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
    if (terminal.raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
        terminal.raw = 0;
    }
}

void enter_raw_mode()
{
    if (terminal.raw || tcgetattr(STDIN_FILENO, &terminal.saved) != 0)
        return;
    on_interrupt(leave_raw_mode);
    struct termios raw = terminal.saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0)
        terminal.raw = 1;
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

bool on_terminal()
{
    return stdin_is_terminal() && stdout_is_terminal();
}

int screen_lines()
{
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 2)
        return size.ws_row;
    return 24;
}

bool terminal_speaks_utf8()
{
    // The user's locale for characters only: numbers keep printing as
    // they always did. Asked each time: a session is shown seldom.
    setlocale(LC_CTYPE, "");
    const char *set = nl_langinfo(CODESET);
    return set != nullptr && (strcmp(set, "UTF-8") == 0 || strcmp(set, "utf8") == 0);
}
