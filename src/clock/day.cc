// Days.
#include "clock/day.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The number written by the n digits at text, or -1 when one is no digit.
int digits(std::string_view text, size_t n)
{
    int v = 0;
    for (size_t i = 0; i < n; i++) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

} // namespace

bool read_day(std::string_view text, std::chrono::year_month_day &day)
{
    size_t year_digits = text.size() == 8 ? 2 : text.size() == 10 ? 4 : 0;
    if (year_digits == 0 || text[year_digits] != '-' || text[year_digits + 3] != '-')
        return false;
    int year = digits(text, year_digits);
    int month = digits(text.substr(year_digits + 1), 2);
    int mday = digits(text.substr(year_digits + 4), 2);
    if (year < 0 || month < 0 || mday < 0)
        return false;
    if (year_digits == 2)
        year += year >= 80 ? 1900 : 2000;
    day = std::chrono::year_month_day{std::chrono::year{year},
                                      std::chrono::month{static_cast<unsigned>(month)},
                                      std::chrono::day{static_cast<unsigned>(mday)}};
    return day.ok();
}

size_t put_iso_day(char *out, const std::chrono::year_month_day &day)
{
    // Two digits at a time from a table, written as two words made in
    // registers: every exported connection has one, and bytes stored one
    // by one and read back as a word by the copy that follows would stall.
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    auto year = static_cast<unsigned>(static_cast<int>(day.year()));
    auto month = static_cast<unsigned>(day.month());
    auto mday = static_cast<unsigned>(day.day());
    auto pair = [](unsigned n) {
        uint16_t two;
        std::memcpy(&two, pairs + 2 * (n % 100), 2);
        if constexpr (std::endian::native == std::endian::big)
            two = __builtin_bswap16(two);
        return uint64_t{two};
    };
    uint64_t head = pair(year / 100) | pair(year) << 16 | uint64_t{'-'} << 32 | pair(month) << 40 |
                    uint64_t{'-'} << 56;
    auto tail = static_cast<uint16_t>(pair(mday));
    if constexpr (std::endian::native == std::endian::big) {
        head = __builtin_bswap64(head);
        tail = __builtin_bswap16(tail);
    }
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + sizeof head, &tail, sizeof tail);
    return iso_day_size;
}

std::string iso_day(const std::chrono::year_month_day &day)
{
    char text[iso_day_size];
    return std::string(text, put_iso_day(text, day));
}

bool day_range::contains(std::string_view date) const
{
    if (!first_day && !last_day)
        return true;
    std::chrono::year_month_day day;
    if (!read_day(date, day))
        return false;
    return (!first_day || *first_day <= day) && (!last_day || day <= *last_day);
}
