// Days.
#include "clock/day.h"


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
    // Written by hand: every exported connection has one.
    auto year = static_cast<unsigned>(static_cast<int>(day.year()));
    auto month = static_cast<unsigned>(day.month());
    auto mday = static_cast<unsigned>(day.day());
    const char text[iso_day_size] = {
        static_cast<char>('0' + year / 1000 % 10), static_cast<char>('0' + year / 100 % 10),
        static_cast<char>('0' + year / 10 % 10),   static_cast<char>('0' + year % 10),
        '-',
        static_cast<char>('0' + month / 10),       static_cast<char>('0' + month % 10),
        '-',
        static_cast<char>('0' + mday / 10),        static_cast<char>('0' + mday % 10)};
    for (size_t i = 0; i < iso_day_size; i++)
        out[i] = text[i];
    return iso_day_size;
}

std::string iso_day(const std::chrono::year_month_day &day)
{
    char text[iso_day_size];
    return std::string(text, put_iso_day(text, day));
}
