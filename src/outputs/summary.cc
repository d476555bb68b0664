// The summary's sums.
#include "outputs/summary.h"

#include <algorithm>
#include <tuple>

#include "clock/day.h"
#include "outputs/export_fields.h"
#include "settings/settings.h"

namespace {

int month_key(const std::chrono::year_month_day &d)
{
    return static_cast<int>(d.year()) * 12 + static_cast<int>(static_cast<unsigned>(d.month())) - 1;
}

std::string month_text(int key)
{
    int year = key / 12, month = key % 12 + 1;
    std::string text = std::to_string(year);
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    text += month < 10 ? "-0" : "-";
    text += std::to_string(month);
    return text;
}

void add_call(call_totals &t, const call_record &r, bool known, long long seconds)
{
    t.calls++;
    if (known) {
        t.known++;
        t.seconds += seconds;
    }
    t.cost.add(r.price_text);
    t.downloads += r.downloads;
    t.uploads += r.uploads;
}

// Floor of a / b for b > 0.
total_seconds floor_divide(total_seconds a, total_seconds b)
{
    total_seconds q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

std::string seconds_text(total_seconds s)
{
    bool negative = s < 0;
    total_magnitude left = negative ? -static_cast<total_magnitude>(s) : static_cast<total_magnitude>(s);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(left % 10)));
        left /= 10;
    } while (left > 0);
    return negative ? "-" + digits : digits;
}

std::string duration_text(total_seconds s)
{
    bool negative = s < 0;
    total_magnitude left = negative ? -static_cast<total_magnitude>(s) : static_cast<total_magnitude>(s);
    auto two = [](unsigned v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; };
    std::string tail = ":" + two(static_cast<unsigned>(left / 60 % 60)) + ":" + two(static_cast<unsigned>(left % 60));
    std::string hours = seconds_text(static_cast<total_seconds>(left / 3600));
    if (hours.size() < 2)
        hours.insert(0, "0");
    return (negative ? "-" : "") + hours + tail;
}

total_seconds average_seconds(total_seconds total, uint64_t count)
{
    return floor_divide(2 * total + count, 2 * static_cast<total_seconds>(count));
}

void summary::take(const call_record &r)
{
    long long seconds = 0;
    bool known = seconds_of(r.c.online, seconds);
    add_call(all, r, known, seconds);
    bool priced = r.tariff_line != 0;
    if (!priced)
        not_priced++;

    std::chrono::year_month_day day;
    bool dated = read_day(r.c.date, day);
    if (dated) {
        if (!first_day || day < *first_day)
            first_day = day;
        if (!last_day || *last_day < day)
            last_day = day;
        add_call(months[month_key(day)], r, known, seconds);
    } else {
        add_call(unknown_month, r, known, seconds);
    }

    std::string_view name = system_of(r.c);
    auto it = systems.find(std::string(name));
    if (it == systems.end()) {
        it = systems.emplace(std::string(name), system_totals{}).first;
        it->second.phone = r.c.bbs_phone;
    }
    system_totals &sys = it->second;
    add_call(sys, r, known, seconds);
    if (dated && (!sys.last_day || *sys.last_day < day))
        sys.last_day = day;

    if (!priced) {
        auto [number, made] = unpriced.try_emplace(r.c.bbs_phone);
        if (made)
            number->second.prefix = r.prefix;
        number->second.calls++;
        if (known)
            number->second.seconds += seconds;
    }
}

std::vector<std::pair<const std::string *, const system_totals *>> systems_in_order(const summary &s)
{
    std::vector<std::pair<const std::string *, const system_totals *>> order;
    order.reserve(s.systems.size());
    for (const auto &[name, totals] : s.systems)
        order.emplace_back(&name, &totals);
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        int by_cost = a.second->cost.compare(b.second->cost);
        if (by_cost != 0)
            return by_cost > 0;
        if (a.second->seconds != b.second->seconds)
            return a.second->seconds > b.second->seconds;
        return *a.first < *b.first;
    });
    return order;
}

std::vector<month_row> months_in_order(const summary &s,
                                       const std::optional<std::chrono::year_month_day> &first,
                                       const std::optional<std::chrono::year_month_day> &last)
{
    static const call_totals none;
    std::vector<month_row> rows;
    if (first && last) {
        for (int key = month_key(*first); key <= month_key(*last); key++) {
            auto it = s.months.find(key);
            rows.push_back({month_text(key), it != s.months.end() ? &it->second : &none});
        }
    }
    if (s.unknown_month.calls > 0)
        rows.push_back({"unknown", &s.unknown_month});
    return rows;
}

std::optional<std::chrono::year_month_day> summary_first(const summary &s)
{
    return ::first_day ? ::first_day : s.first_day;
}

std::optional<std::chrono::year_month_day> summary_last(const summary &s)
{
    return ::last_day ? ::last_day : s.last_day;
}
