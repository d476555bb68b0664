// The duration of a connection.
#include "usage_log/duration.h"

#include <chrono>
#include <string_view>

#include "clock/clock.h"
#include "clock/day.h"

namespace {

constexpr long long seconds_per_day = 24 * 3600;

// Duration from the start to a later clock of the same connection, on the
// day end_date, or on the same day or the next when a date does not read;
// written in text, or "error" when it comes before the start.
std::string_view duration_until(const connect &c, std::string_view end, std::string_view end_date,
                                char (&text)[clock_text_room], bool &before_start)
{
    long long secs = read_seconds(end) - read_seconds(c.time);
    // On the day it began, nearly always: whether or not the date reads,
    // a clock that is not earlier needs nothing of it.
    if (end_date == std::string_view(c.date) && secs >= 0)
        return clock_text(text, secs);
    std::chrono::year_month_day from, to;
    if (read_day(c.date, from) && read_day(end_date, to)) {
        auto days = (std::chrono::sys_days(to) - std::chrono::sys_days(from)).count();
        secs += days * seconds_per_day;
        before_start = secs < 0;
    } else if (secs < 0) {
        secs += seconds_per_day;
        before_start = secs < 0;
    }
    return before_start ? std::string_view("error") : clock_text(text, secs);
}

} // namespace

std::string_view completed_online(const connect &c, char (&text)[clock_text_room],
                                  std::string &why, duration_end &end)
{
    end = duration_end::log;
    if (has_clock(c.online))
        return c.online;
    std::string_view online;
    bool before_start = false;
    if (has_clock(c.hangup)) {
        end = duration_end::hangup;
        online = duration_until(c, c.hangup, c.hangup_date, text, before_start);
    } else if (has_clock(c.exit)) {
        end = duration_end::exit;
        online = duration_until(c, c.exit, c.exit_date, text, before_start);
    } else {
        end = duration_end::none;
        online = "error";
    }
    if (!has_clock(online))
        why = before_start ? "its end comes before its start"
                           : "no elapsed time, hang-up or exit time to derive it from";
    return online;
}

std::string completed_online(const connect &c, std::string &why, duration_end &end)
{
    char text[clock_text_room];
    return std::string(completed_online(c, text, why, end));
}
