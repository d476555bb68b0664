// Clock and duration texts.
#include "clock/clock.h"

#include <cstdio>

#include "frame/tokenizer.h"

namespace {

constexpr long long part_limit = 1'000'000'000'000LL;

long long clock_part(std::string_view token)
{
    long long v = leading_number(token);
    if (v > part_limit)
        return part_limit;
    if (v < -part_limit)
        return -part_limit;
    return v;
}

} // namespace

long long read_seconds(std::string_view text)
{
    tokenizer t(text);
    long long hours = clock_part(t.next(":"));
    long long minutes = clock_part(t.next(":"));
    long long seconds = clock_part(t.next(":"));
    return hours * 3600 + minutes * 60 + seconds;
}

std::string convert_int(long long sum)
{
    if (sum < 0)
        return "-" + convert_int(-sum);
    char text[40];
    snprintf(text, sizeof text, "%02lld:%02lld:%02lld", sum / 3600, sum % 3600 / 60, sum % 60);
    return text;
}

std::string difference(std::string_view descazut, std::string_view scazator)
{
    return convert_int(read_seconds(descazut) - read_seconds(scazator));
}

std::string time_sum(std::string_view t1, std::string_view t2)
{
    return convert_int(read_seconds(t1) + read_seconds(t2));
}

bool has_clock(std::string_view text)
{
    return text.find(':') != std::string_view::npos;
}
