// Call pricing.
#include "tariff/pricing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "clock/clock.h"
#include "clock/day.h"

namespace {

bool same_prefix(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

float line_price(const telecom_pay &line, std::string_view online)
{
    return line_price_of(line, read_seconds(online));
}

float line_price_of(const telecom_pay &line, long long seconds)
{
    if (seconds < 0)
        seconds = 0;
    float mins = static_cast<float>(seconds / 60);
    float price = line.first_period * line.first_pay;
    if (!(line.first_period > mins) && line.increment > 0) {
        float steps = std::trunc((mins - line.first_period) / line.increment) + 1;
        price = steps * line.inc_pay + price;
    }
    // Absurd lines (a step of 1e-30 minutes) overflow a float: no price then.
    return std::isfinite(price) ? price : 0;
}

int in_interval(std::string_view c_timex, std::string_view b_plagex, std::string_view e_plagex)
{
    return in_band(time_of_day(c_timex), time_of_day(b_plagex), time_of_day(e_plagex));
}

int in_band(long long my_time, long long begin, long long end)
{
    if (begin < my_time && my_time < end)
        return 0;
    if (begin > end && (my_time <= end || my_time >= begin))
        return 0;
    return -1;
}

namespace {

// The first line of p that prices the call, the days read with holidays
// (none: every day its own weekday); only the lines of p listed in of_prefix
// are tried when it is given, which are those of the call's prefix.
const telecom_pay *first_pricing_line(const std::vector<telecom_pay> &p, std::string_view prefix,
                                      std::string_view connect_time,
                                      std::string_view connect_date,
                                      const tariff_holidays *holidays,
                                      const std::vector<uint32_t> *of_prefix = nullptr)
{
    long long my_time = time_of_day(connect_time);
    // The day is read only when a line for some days comes to be tried.
    enum { unread, none, read } day_state = unread;
    int64_t day = 0;
    int weekday = 0;
    size_t count = of_prefix != nullptr ? of_prefix->size() : p.size();
    for (size_t i = 0; i < count; i++) {
        const telecom_pay &line = of_prefix != nullptr ? p[(*of_prefix)[i]] : p[i];
        if ((of_prefix == nullptr && !same_prefix(line.prefix, prefix)) ||
            in_band(my_time, line.begin, line.end) != 0)
            continue;
        if (!line.conditional())
            return &line;
        if (day_state == unread) {
            std::chrono::year_month_day d;
            day_state = read_day(connect_date, d) ? read : none;
            if (day_state == read) {
                day = std::chrono::sys_days(d).time_since_epoch().count();
                weekday = holidays != nullptr ? priced_weekday(day, *holidays)
                                              : priced_weekday(day, tariff_holidays());
            }
        }
        if (day_state == read && (line.weekdays >> weekday & 1) != 0 && line.valid_from <= day &&
            day <= line.valid_to)
            return &line;
    }
    return nullptr;
}

} // namespace

const telecom_pay *pricing_line(const tariff_table &t, std::string_view prefix,
                                std::string_view connect_time, std::string_view connect_date)
{
    // By the index of prefixes, when it is the table's.
    char key[64];
    if (t.pay_indexed == t.pay.size() && small_prefix(prefix, key, sizeof key)) {
        auto lines = t.lines_of_prefix(std::string_view(key, prefix.size()));
        if (lines == nullptr)
            return nullptr;
        return first_pricing_line(t.pay, prefix, connect_time, connect_date, &t.pay_holidays,
                                  lines);
    }
    return first_pricing_line(t.pay, prefix, connect_time, connect_date, &t.pay_holidays);
}

const telecom_pay *pricing_line(const std::vector<telecom_pay> &p, std::string_view prefix,
                                std::string_view connect_time, std::string_view connect_date)
{
    return first_pricing_line(p, prefix, connect_time, connect_date, nullptr);
}

float src_telecom_pay(const std::vector<telecom_pay> &p, std::string_view prefix,
                      std::string_view connect_time, std::string_view online,
                      std::string_view connect_date)
{
    const telecom_pay *line = pricing_line(p, prefix, connect_time, connect_date);
    return line != nullptr ? line_price(*line, online) : 0;
}

float src_telecom_pay(const tariff_table &t, std::string_view prefix, std::string_view connect_time,
                      std::string_view online, std::string_view connect_date)
{
    const telecom_pay *line = pricing_line(t, prefix, connect_time, connect_date);
    return line != nullptr ? line_price(*line, online) : 0;
}

std::string price_text(float price)
{
    char text[price_text_room];
    return std::string(price_text(text, price));
}

std::string_view price_text(char (&text)[price_text_room], float price)
{
    double value = price;
    if (!(std::fabs(value) < 1e15)) {
        int n = snprintf(text, sizeof text, "%6.2f", value);
        size_t size = n > 0 ? std::min(static_cast<size_t>(n), sizeof text - 1) : 0;
        return std::string_view(text, size);
    }
    long long signed_cents;
    price_cents(price, signed_cents);
    long long cents = signed_cents < 0 ? -signed_cents : signed_cents;
    // Written from the end, then padded on the left to six.
    char *p = text + sizeof text;
    *--p = static_cast<char>('0' + cents % 10);
    *--p = static_cast<char>('0' + cents / 10 % 10);
    *--p = '.';
    long long whole = cents / 100;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (std::signbit(value))
        *--p = '-';
    while (text + sizeof text - p < 6)
        *--p = ' ';
    return std::string_view(p, static_cast<size_t>(text + sizeof text - p));
}

bool price_cents(float price, long long &cents)
{
    double value = price;
    if (!(std::fabs(value) < 1e15))
        return false;
    // A float times 100 is exact in a double, so rounding it to a whole
    // number of cents, ties to even, is what printf's "%.2f" does.
    cents = static_cast<long long>(std::nearbyint(value * 100.0));
    return true;
}
