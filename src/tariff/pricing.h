// The price of a connection: the first tariff line whose prefix matches and
// whose time-of-day band holds the start time, applied to the duration.
// Pure functions of the table, the prefix, the start and the duration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tariff/tariff_file.h"

// The first line of p matching prefix (ignoring ASCII case) whose band holds
// connect_time, and whose days hold the day connect_date names (a line for
// some days only never prices a call whose date reads as no day); null when
// none does. Without a date, only lines for every day price.
const telecom_pay *pricing_line(const std::vector<telecom_pay> &p, std::string_view prefix,
                                std::string_view connect_time, std::string_view connect_date = {});

// The same in a whole tariff, its holidays priced as Sundays.
const telecom_pay *pricing_line(const tariff_table &t, std::string_view prefix,
                                std::string_view connect_time, std::string_view connect_date);

// The price of a call of the given duration on one line. The first period
// is charged whole; once the whole minutes reach it, every started step is
// charged too. Single precision throughout, as the listing's two decimals
// come from a float. A duration with no time, or a negative one, is priced
// as 0 seconds; an increment not above 0 charges no steps; a price too large
// for a float is 0.
float line_price(const telecom_pay &line, std::string_view online);
// The same for a duration already read: seconds is read_seconds(online).
float line_price_of(const telecom_pay &line, long long seconds);

// src_telecom_pay: the price of a connection, line_price on its
// pricing_line, 0 when none.
float src_telecom_pay(const std::vector<telecom_pay> &p, std::string_view prefix,
                      std::string_view connect_time, std::string_view online,
                      std::string_view connect_date = {});

// The same in a whole tariff, its holidays priced as Sundays.
float src_telecom_pay(const tariff_table &t, std::string_view prefix, std::string_view connect_time,
                      std::string_view online, std::string_view connect_date);

// The price as the listing shows it, as "%6.2f" writes the float widened to
// a double.
std::string price_text(float price);

// The same written in text, which it returns a view of, with no string
// made: the completion writes one for every connection.
constexpr size_t price_text_room = 64;
std::string_view price_text(char (&text)[price_text_room], float price);

// The same price in whole cents, as price_text rounds it, when that text has
// at most 17 digits (below 10^15); false for a larger price.
bool price_cents(float price, long long &cents);

// in_interval: 0 when c_timex (HH:MM, seconds ignored) lies in the band from b_plagex to
// e_plagex, -1 when not. A day band holds neither end, a band over midnight
// holds both, a band whose ends are equal holds nothing. ("plage" is French
// for a band of time.)
int in_interval(std::string_view c_timex, std::string_view b_plagex, std::string_view e_plagex);

// in_interval on times of day already read: hours * 100 + minutes.
int in_band(long long my_time, long long begin, long long end);
