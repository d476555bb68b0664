// Clock and duration texts.
#include "clock/clock.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "bytes/tokenizer.h"

namespace {

constexpr delim_set colon(":");
constexpr delim_set hour_delims(" :");
constexpr delim_set minute_delims(" :\n");

constexpr long long part_limit = 1'000'000'000'000LL;

long long clock_part(std::string_view token)
{
    long long v = leading_number(token);
    if (v > part_limit)
        return part_limit;
    if (v < -part_limit)
        return -part_limit;
    return v;
}

// Reads the clock text nearly every line holds, HH:MM:SS in digits, as the
// tokenizer and atol read it, without them: every connection reads several.
// The eight bytes are read as one word: the six digits are tested, and
// taken out of it, in a register.
bool read_plain_clock(std::string_view text, int &hours, int &minutes, int &seconds)
{
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return false;
    uint64_t w;
    std::memcpy(&w, text.data(), 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    // Byte i of w is text[i]; the colons (bytes 2 and 5) are read as '0'.
    constexpr uint64_t colons = 0x0000'ff00'00ff'0000ULL;
    constexpr uint64_t ones = 0x0101'0101'0101'0101ULL;
    w = (w & ~colons) | (colons & ones * '0');
    // A byte is a digit when neither adding 0x46 nor taking '0' from it
    // sets its high bit; when all are, neither carries from byte to byte.
    if ((((w + ones * 0x46) | (w - ones * '0')) & ones * 0x80) != 0)
        return false;
    uint64_t d = w - ones * '0';
    auto digit = [d](int i) { return static_cast<int>(d >> (8 * i) & 0xff); };
    hours = digit(0) * 10 + digit(1);
    minutes = digit(3) * 10 + digit(4);
    seconds = digit(6) * 10 + digit(7);
    return true;
}

} // namespace

long long read_seconds(std::string_view text)
{
    int h, m, sec;
    if (read_plain_clock(text, h, m, sec))
        return h * 3600LL + m * 60 + sec;
    tokenizer t(text);
    long long hours = clock_part(t.next(colon));
    long long minutes = clock_part(t.next(colon));
    long long seconds = clock_part(t.next(colon));
    return hours * 3600 + minutes * 60 + seconds;
}

std::string convert_int(long long sum)
{
    char text[clock_text_room];
    return std::string(clock_text(text, sum));
}

std::string_view clock_text(char (&text)[clock_text_room], long long sum)
{
    // Written by hand: a duration is written for every connection.
    unsigned long long left = sum < 0 ? 0ULL - static_cast<unsigned long long>(sum) : sum;
    char *p = text + sizeof text;
    for (unsigned long long part : {left % 60, left / 60 % 60}) {
        *--p = static_cast<char>('0' + part % 10);
        *--p = static_cast<char>('0' + part / 10);
        *--p = ':';
    }
    unsigned long long hours = left / 3600;
    int digits = 0;
    do {
        *--p = static_cast<char>('0' + hours % 10);
        hours /= 10;
    } while (++digits < 2 || hours > 0);
    if (sum < 0)
        *--p = '-';
    return std::string_view(p, static_cast<size_t>(text + sizeof text - p));
}

std::string difference(std::string_view later, std::string_view earlier)
{
    return convert_int(read_seconds(later) - read_seconds(earlier));
}

std::string time_sum(std::string_view t1, std::string_view t2)
{
    return convert_int(read_seconds(t1) + read_seconds(t2));
}

long long time_of_day(std::string_view text)
{
    int h, m, sec;
    if (read_plain_clock(text, h, m, sec))
        return h * 100LL + m;
    tokenizer t(text);
    long long hours = leading_number(t.next(hour_delims));
    long long minutes = leading_number(t.next(minute_delims));
    return hours * 100 + minutes;
}

bool seconds_of(std::string_view online, long long &seconds)
{
    // Most durations are HH:MM:SS: read at once.
    int h, m, sec;
    if (read_plain_clock(online, h, m, sec)) {
        seconds = h * 3600LL + m * 60 + sec;
        return true;
    }
    bool negative = !online.empty() && online[0] == '-';
    if (negative)
        online.remove_prefix(1);
    size_t colon = online.find(':');
    // Hours of up to twelve digits, then :MM:SS.
    if (colon == 0 || colon == std::string_view::npos || colon > 12 ||
        online.size() != colon + 6 || online[colon + 3] != ':')
        return false;
    long long hours = 0;
    for (size_t i = 0; i < colon; i++) {
        if (online[i] < '0' || online[i] > '9')
            return false;
        hours = hours * 10 + (online[i] - '0');
    }
    int parts[2];
    for (int k = 0; k < 2; k++) {
        char a = online[colon + 1 + 3 * k], b = online[colon + 2 + 3 * k];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return false;
        parts[k] = (a - '0') * 10 + (b - '0');
    }
    seconds = hours * 3600 + parts[0] * 60 + parts[1];
    if (negative)
        seconds = -seconds;
    return true;
}
