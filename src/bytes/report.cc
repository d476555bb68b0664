// The message helper.
#include "bytes/report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "bytes/standard_streams.h"
#include "bytes/terminal_lines.h"

namespace {

// Where korven's own text goes, for the whole process: global, as the
// streams are.
struct own_text {
    bool on_error_stream = false;     // standard output is an output
};
own_text text_is;

// A message quotes the user's text (a tariff's line, a switch, a file's
// name): on a terminal, its control bytes but the tab would be the
// terminal's commands (ESC ] 2 retitles it), so each is shown as '?'.
// Into a file or a pipe the bytes stay as they are.
void show_on_terminal(int fd, char *text, size_t n)
{
    if (!is_terminal(fd))
        return;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f)
            text[i] = '?';
    }
}

void report_to(FILE *stream, int fd, const char *fmt, va_list ap)
{
    char text[1024];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(text, sizeof text, fmt, ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof text) {
        show_on_terminal(fd, text, static_cast<size_t>(n));
        fwrite(text, 1, static_cast<size_t>(n), stream);
        note_written(fd, std::string_view(text, static_cast<size_t>(n)));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(big.data(), big.size(), fmt, again);
        big.resize(static_cast<size_t>(n));
        show_on_terminal(fd, big.data(), big.size());
        fwrite(big.data(), 1, big.size(), stream);
        note_written(fd, big);
    }
    va_end(again);
}

} // namespace

void report(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    report_to(stderr, 2, fmt, ap);
    va_end(ap);
}

void report_line(const char *fmt, ...)
{
    if (!at_line_start(2)) {
        fwrite("\n", 1, 1, stderr);
        note_written(2, "\n");
    }
    va_list ap;
    va_start(ap, fmt);
    report_to(stderr, 2, fmt, ap);
    va_end(ap);
    fwrite("\n", 1, 1, stderr);
    note_written(2, "\n");
}

void report_as_own_text(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    report_to(own_text_stream(), text_is.on_error_stream ? 2 : 1, fmt, ap);
    va_end(ap);
}

void own_text_to_error_stream(bool yes)
{
    text_is.on_error_stream = yes;
}

FILE *own_text_stream()
{
    return text_is.on_error_stream ? stderr : stdout;
}

// Unlike the reports, this ignores muting, and a '%' in text is plain.
void say(std::string_view text)
{
    fwrite(text.data(), 1, text.size(), own_text_stream());
    note_written(text_is.on_error_stream ? 2 : 1, text);
}
