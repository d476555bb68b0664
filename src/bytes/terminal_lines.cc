// The terminal's last line.
#include "bytes/terminal_lines.h"

#include <cstdio>

#include "bytes/standard_streams.h"

namespace {

// What went to the terminal, for the line end at exit: global, as fd 1 and
// 2 are the process's.
struct written_to_terminal {
    char last_byte[3];           // the last byte written to fd 1 and 2
    unsigned long written_at[3]; // when, in the order of all writes; 0 for never
    unsigned long writes = 0;
};
written_to_terminal written;

} // namespace

void note_written(int fd, std::string_view bytes)
{
    if ((fd == 1 || fd == 2) && !bytes.empty()) {
        written.last_byte[fd] = bytes.back();
        written.written_at[fd] = ++written.writes;
    }
}

void forget_what_was_written()
{
    written = written_to_terminal();
}

bool at_line_start(int fd)
{
    return written.written_at[fd] == 0 || written.last_byte[fd] == '\n';
}

void end_terminal_lines()
{
    fflush(stdout);
    bool both = is_terminal(1) && is_terminal(2) && same_terminal(1, 2);
    for (int fd = 1; fd <= 2; fd++) {
        if (!is_terminal(fd) || written.written_at[fd] == 0)
            continue;
        // One terminal behind both streams: its last byte is the one
        // written last, and it gets one newline at most.
        int other = 3 - fd;
        if (both && written.written_at[other] > written.written_at[fd])
            continue;
        if (written.last_byte[fd] != '\n')
            write_to_terminal(fd, "\n");
    }
}
