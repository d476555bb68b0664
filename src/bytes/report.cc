// The message helper.
#include "bytes/report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "bytes/terminal_lines.h"

namespace {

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
        fwrite(text, 1, static_cast<size_t>(n), stream);
        note_written(fd, std::string_view(text, static_cast<size_t>(n)));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(big.data(), big.size(), fmt, again);
        big.resize(static_cast<size_t>(n));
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

void report_on_stdout(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    report_to(stdout, 1, fmt, ap);
    va_end(ap);
}
