// The facts of one line.
#include "usage_log/check_line.h"

#include <chrono>
#include <cstring>

#include "clock/day.h"

namespace {

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

int two(const char *p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

} // namespace

bool is_stamp_at(std::string_view text, size_t at)
{
    if (text.size() < at + stamp_size)
        return false;
    const char *p = text.data() + at;
    static constexpr char shape[] = "00-00-00  00:00:00";
    for (size_t i = 0; i < stamp_size; i++) {
        if (shape[i] == '0' ? !digit(p[i]) : p[i] != shape[i])
            return false;
    }
    return true;
}

line_facts read_line_facts(std::string_view line)
{
    line_facts f;
    std::string_view text = line;
    bool ended = !text.empty() && text.back() == '\n';
    if (ended) {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
    }
    f.characters = text.size();

    if (is_stamp_at(text, 0)) {
        f.stamped = true;
        std::chrono::year_month_day day;
        const char *p = text.data();
        int h = two(p + 10), m = two(p + 13), s = two(p + 16);
        if (read_day(text.substr(0, 8), day) && h < 24 && m < 60 && s < 60) {
            f.dated = true;
            f.moment = static_cast<int64_t>(std::chrono::sys_days(day).time_since_epoch().count()) *
                           86400 +
                       h * 3600 + m * 60 + s;
        }
    }

    // A second stamp: its first dash stands two bytes in.
    for (size_t from = 3; from < text.size();) {
        const void *dash = memchr(text.data() + from, '-', text.size() - from);
        if (dash == nullptr)
            break;
        size_t at = static_cast<size_t>(static_cast<const char *>(dash) - text.data());
        if (at >= 3 && is_stamp_at(text, at - 2)) {
            f.second_stamp = at - 2;
            break;
        }
        from = at + 1;
    }

    // Bytes below a blank are rare: one test over the whole line first.
    bool control = false;
    for (char c : text)
        control |= static_cast<unsigned char>(c) < 0x20;
    if (control) {
        for (size_t i = 0; i < text.size(); i++) {
            char c = text[i];
            if (c == '\0')
                f.nul = true;
            else if (c == '\r')
                f.lone_cr = true;
            else if (c == '\x1a' && (ended || i + 1 < text.size()))
                f.eof_mark = true;
        }
    }
    return f;
}
