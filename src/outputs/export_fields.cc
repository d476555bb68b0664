// The fields of the exports.
#include "outputs/export_fields.h"

std::string_view system_of(const connect &c)
{
    std::string_view name = c.bbs_name;
    if (!name.empty() && name[0] == ' ')
        name.remove_prefix(1);
    return name;
}

bool seconds_of(std::string_view online, long long &seconds)
{
    // Most durations are HH:MM:SS: read at once.
    if (online.size() == 8 && online[2] == ':' && online[5] == ':') {
        int d[6];
        static constexpr int at[6] = {0, 1, 3, 4, 6, 7};
        bool digits = true;
        for (int i = 0; i < 6; i++) {
            d[i] = online[at[i]] - '0';
            digits = digits && d[i] >= 0 && d[i] <= 9;
        }
        if (digits) {
            seconds = (d[0] * 10 + d[1]) * 3600 + (d[2] * 10 + d[3]) * 60 + d[4] * 10 + d[5];
            return true;
        }
    }
    bool negative = !online.empty() && online[0] == '-';
    if (negative)
        online.remove_prefix(1);
    size_t colon = online.find(':');
    // Hours of up to twelve digits, then :MM:SS.
    if (colon == 0 || colon == std::string_view::npos || colon > 12 ||
        online.size() != colon + 6 || online[colon + 3] != ':')
        return false;
    long long hours = 0;
    for (size_t i = 0; i < colon; i++) {
        if (online[i] < '0' || online[i] > '9')
            return false;
        hours = hours * 10 + (online[i] - '0');
    }
    int parts[2];
    for (int k = 0; k < 2; k++) {
        char a = online[colon + 1 + 3 * k], b = online[colon + 2 + 3 * k];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return false;
        parts[k] = (a - '0') * 10 + (b - '0');
    }
    seconds = hours * 3600 + parts[0] * 60 + parts[1];
    if (negative)
        seconds = -seconds;
    return true;
}

std::string_view price_of(const call_record &r)
{
    std::string_view p = r.price_text;
    while (!p.empty() && p[0] == ' ')
        p.remove_prefix(1);
    return p;
}
