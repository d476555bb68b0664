// The duration of a connection.
#include "usage_log/duration.h"

#include <string_view>

#include "clock/clock.h"

namespace {

constexpr long long seconds_per_day = 24 * 3600;

// Duration from the start clock to a later clock of the same connection.
std::string duration_until(const connect &c, std::string_view end)
{
    long long secs = read_seconds(end) - read_seconds(c.time);
    if (secs < 0)
        secs += seconds_per_day;
    if (secs < 0)
        return "error";
    return convert_int(secs);
}

} // namespace

std::string completed_online(const connect &c, std::string &why)
{
    if (has_clock(c.online))
        return c.online;
    std::string online;
    if (has_clock(c.hangup))
        online = duration_until(c, c.hangup);
    else if (has_clock(c.exit))
        online = duration_until(c, c.exit);
    else
        online = "error";
    if (!has_clock(online))
        why = has_clock(c.hangup) || has_clock(c.exit)
                  ? "its end lies more than a day before its start"
                  : "no elapsed time, hang-up or exit time to derive it from";
    return online;
}
