// The price of a connection: the first tariff line whose prefix matches and
// whose time-of-day band holds the start time, applied to the duration.
#pragma once

#include <string_view>
#include <vector>

#include "tariff/tariff_file.h"

// Sets con.price from the first line of p matching prefix (ignoring ASCII
// case) whose band holds connect_time; 0 when none does. The first period is
// charged whole; once the whole minutes reach it, every started step is
// charged too. Single precision throughout, as the listing's two decimals
// come from a float. A duration with no time, or a negative one, is priced as
// 0 seconds; an increment not above 0 charges no steps; a price too large
// for a float is 0.
void src_telecom_pay(const std::vector<telecom_pay> &p, std::string_view prefix,
                     std::string_view connect_time, std::string_view online);

// The price src_telecom_pay sets, returned instead.
float telecom_price(const std::vector<telecom_pay> &p, std::string_view prefix,
                    std::string_view connect_time, std::string_view online);

// 0 when c_timex (HH:MM, seconds ignored) lies in the band from b_plagex to
// e_plagex, -1 when not. A day band holds neither end, a band over midnight
// holds both, a band whose ends are equal holds nothing.
int in_interval(std::string_view c_timex, std::string_view b_plagex, std::string_view e_plagex);

// in_interval on times of day already read: hours * 100 + minutes.
int in_band(long long my_time, long long begin, long long end);

// A clock or band text as a time of day, hours * 100 + minutes (10:16:03 is
// 1016): hours up to the first blank or ':', minutes up to the next.
long long time_of_day(std::string_view text);
