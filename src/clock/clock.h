// Clock and duration texts (H:M:S): reading them into seconds, writing
// seconds back, differences and sums. Pure functions, no state.
#pragma once

#include <string>
#include <string_view>

// Seconds of a clock or duration text: hours, minutes and seconds cut at ':'
// (empty parts are skipped, as strtok does), each read as atol does. Missing
// parts count as 0, so "" and "error" read as 0 and "12:30" as 12 hours 30
// minutes. Each part is held to twelve digits, so the sum never overflows.
long long read_seconds(std::string_view text);

// The duration text of sum seconds: two digits at least per part, all the
// hour digits ("123:04:05"), and '-' before the text of the absolute value
// when sum is negative ("-00:10:00").
std::string convert_int(long long sum);

// The same written in text, which it returns a view of: a duration is
// written for many connections, and needs no string of its own.
constexpr size_t clock_text_room = 32;
std::string_view clock_text(char (&text)[clock_text_room], long long sum);

// later minus earlier, signed: no wrap at midnight.
std::string difference(std::string_view later, std::string_view earlier);

// t1 plus t2.
std::string time_sum(std::string_view t1, std::string_view t2);

// The duration in whole seconds when online is H:MM:SS with an optional
// minus ("-01:30:00" is -5400); false for any other text, "error" included.
// The exports read durations so.
bool seconds_of(std::string_view online, long long &seconds);

// True when a duration text holds a time: it has a ':'. The texts the log
// gives no time for ("error", "") have none. Inline, as every connection
// asks it several times of a short text.
inline bool has_clock(std::string_view text)
{
    for (char c : text)
        if (c == ':')
            return true;
    return false;
}

// A clock or band text as a time of day, hours * 100 + minutes (10:16:03 is
// 1016): hours up to the first blank or ':', minutes up to the next.
long long time_of_day(std::string_view text);
