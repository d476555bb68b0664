// Days as the log writes them (YY-MM-DD) and as a user may give them
// (YYYY-MM-DD): reading them into calendar days, and writing a day in ISO
// form. Pure functions, no state.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The calendar day text names: YY-MM-DD or YYYY-MM-DD, digits only, every
// part its full width. A two-digit year from 80 to 99 is 19xx, from 00 to 79
// 20xx, so a log that runs across 2000 sorts and filters right. False when
// the text is not so written or names no day of the calendar (93-02-30).
bool read_day(std::string_view text, std::chrono::year_month_day &day);

// The day as YYYY-MM-DD.
std::string iso_day(const std::chrono::year_month_day &day);

// The same written at out; returns its size, iso_day_size.
constexpr size_t iso_day_size = 10;
size_t put_iso_day(char *out, const std::chrono::year_month_day &day);

// A range of days, each end included when given; every day without either.
struct day_range {
    std::optional<std::chrono::year_month_day> first_day, last_day;

    // True when a connection of the day the log writes as date lies in the
    // range: always without a range, never when date is no day.
    bool contains(std::string_view date) const;
};
