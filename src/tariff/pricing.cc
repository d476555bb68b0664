// Call pricing.
#include "tariff/pricing.h"

#include <cmath>

#include "clock/clock.h"
#include "frame/tokenizer.h"
#include "usage_log/connect.h"

namespace {

constexpr delim_set hour_delims(" :");
constexpr delim_set minute_delims(" :\n");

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

// The price of a call of the given length on one tariff line.
float line_price(const telecom_pay &line, std::string_view online)
{
    long long seconds = read_seconds(online);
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

} // namespace

long long time_of_day(std::string_view text)
{
    tokenizer t(text);
    long long hours = leading_number(t.next(hour_delims));
    long long minutes = leading_number(t.next(minute_delims));
    return hours * 100 + minutes;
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

float telecom_price(const std::vector<telecom_pay> &p, std::string_view prefix,
                    std::string_view connect_time, std::string_view online)
{
    long long my_time = time_of_day(connect_time);
    for (const telecom_pay &line : p) {
        if (same_prefix(line.prefix, prefix) && in_band(my_time, line.begin, line.end) == 0)
            return line_price(line, online);
    }
    return 0;
}

void src_telecom_pay(const std::vector<telecom_pay> &p, std::string_view prefix,
                     std::string_view connect_time, std::string_view online)
{
    con.price = telecom_price(p, prefix, connect_time, online);
}
