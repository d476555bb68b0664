// The summary's sums.
#include "outputs/summary.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "bytes/text_hash.h"
#include "clock/day.h"
#include "outputs/export_fields.h"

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
    if (r.cents_known)
        t.cost.add_cents(r.cents);
    else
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
    total_magnitude left = s < 0 ? -static_cast<total_magnitude>(s) : static_cast<total_magnitude>(s);
    char digits[48];
    char *p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(left % 10));
        left /= 10;
    } while (left > 0);
    if (s < 0)
        *--p = '-';
    return std::string(p, static_cast<size_t>(digits + sizeof digits - p));
}

std::string duration_text(total_seconds s)
{
    total_magnitude left = s < 0 ? -static_cast<total_magnitude>(s) : static_cast<total_magnitude>(s);
    std::string text;
    if (s < 0)
        text += '-';
    total_magnitude hours = left / 3600;
    if (hours < 10)
        text += '0';
    text += seconds_text(static_cast<total_seconds>(hours));
    for (unsigned part : {static_cast<unsigned>(left / 60 % 60), static_cast<unsigned>(left % 60)}) {
        text += ':';
        text += static_cast<char>('0' + part / 10);
        text += static_cast<char>('0' + part % 10);
    }
    return text;
}

total_seconds average_seconds(total_seconds total, uint64_t count)
{
    return floor_divide(2 * total + count, 2 * static_cast<total_seconds>(count));
}

system_totals &summary::system_named(std::string_view name, std::string_view phone)
{
    uint64_t hash = text_hash(name);
    if (slots_.empty())
        slots_.resize(64);
    size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(hash ^ (hash >> 29)) & mask;
    for (; slots_[at].system != nullptr; at = (at + 1) & mask)
        if (slots_[at].hash == hash && slots_[at].system->first == name)
            return slots_[at].system->second;
    auto [it, made] = systems.try_emplace(std::string(name));
    it->second.phone = phone;
    slots_[at] = {hash, &*it};
    if (2 * systems.size() > slots_.size()) {
        std::vector<system_slot> old(2 * slots_.size());
        old.swap(slots_);
        mask = slots_.size() - 1;
        for (const system_slot &s : old) {
            if (s.system == nullptr)
                continue;
            size_t to = static_cast<size_t>(s.hash ^ (s.hash >> 29)) & mask;
            while (slots_[to].system != nullptr)
                to = (to + 1) & mask;
            slots_[to] = s;
        }
    }
    return it->second;
}

namespace {

// The entry of key in m, made when new; found without making a string.
template <class T>
T &entry_of(std::map<std::string, T, std::less<>> &m, std::string_view key)
{
    auto it = m.find(key);
    if (it == m.end())
        it = m.emplace_hint(it, std::string(key), T());
    return it->second;
}

} // namespace

void summary::take(const call_record &r)
{
    export_facts facts = facts_of(r);
    bool known = facts.timed;
    long long seconds = known ? facts.seconds : 0;
    add_call(all, r, known, seconds);
    bool priced = r.tariff_line != 0;
    if (!priced)
        not_priced++;

    if (last_month_ == nullptr || r.c.date != last_date_) {
        last_date_ = r.c.date;
        last_dated_ = read_day(r.c.date, last_day_);
        last_month_ = last_dated_ ? &months[month_key(last_day_)] : &unknown_month;
        if (last_dated_) {
            if (!first_day || last_day_ < *first_day)
                first_day = last_day_;
            if (!last_day || *last_day < last_day_)
                last_day = last_day_;
        }
    }
    bool dated = last_dated_;
    const std::chrono::year_month_day &day = last_day_;
    add_call(*last_month_, r, known, seconds);
    int weekday, hour;
    if (dated && weekday_hour_of(day, r.c.time, weekday, hour))
        add_call(weekday_hours[weekday][hour], r, known, seconds);
    else
        without_weekday_hour++;
    add_call(entry_of(prefixes, r.prefix), r, known, seconds);

    system_totals &sys = system_named(system_of(r.c), r.c.bbs_phone);
    add_call(sys, r, known, seconds);
    if (dated && (!sys.last_day || *sys.last_day < day))
        sys.last_day = day;

    if (!priced) {
        auto number = unpriced.find(r.c.bbs_phone.view());
        if (number == unpriced.end()) {
            number = unpriced.emplace_hint(number, r.c.bbs_phone.str(), unpriced_number());
            number->second.prefix = r.prefix.str();
        }
        number->second.calls++;
        if (known)
            number->second.seconds += seconds;
    }
}

namespace {

// The rows of a table of totals by name, most expensive first; equal costs
// by more of what more_first counts first, then by name in byte order.
template <class Map, class Count>
auto most_expensive_first(const Map &rows, Count more_first)
{
    std::vector<std::pair<const std::string *, const typename Map::mapped_type *>> order;
    order.reserve(rows.size());
    for (const auto &[name, totals] : rows)
        order.emplace_back(&name, &totals);
    std::sort(order.begin(), order.end(), [&more_first](const auto &a, const auto &b) {
        int by_cost = a.second->cost.compare(b.second->cost);
        if (by_cost != 0)
            return by_cost > 0;
        if (more_first(*a.second) != more_first(*b.second))
            return more_first(*a.second) > more_first(*b.second);
        return *a.first < *b.first;
    });
    return order;
}

} // namespace

std::vector<std::pair<const std::string *, const system_totals *>> systems_in_order(const summary &s)
{
    return most_expensive_first(s.systems, [](const system_totals &t) { return t.seconds; });
}

bool weekday_hour_of(const std::chrono::year_month_day &day, std::string_view clock, int &weekday,
                     int &hour)
{
    auto digit = [&clock](size_t at) { return clock[at] >= '0' && clock[at] <= '9'; };
    if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':')
        return false;
    for (size_t at : {0, 1, 3, 4, 6, 7})
        if (!digit(at))
            return false;
    hour = (clock[0] - '0') * 10 + (clock[1] - '0');
    if (hour > 23 || clock[3] > '5' || clock[6] > '5')
        return false;
    weekday = static_cast<int>(std::chrono::weekday(std::chrono::sys_days(day)).iso_encoding()) - 1;
    return true;
}

std::vector<std::pair<const std::string *, const call_totals *>> prefixes_in_order(const summary &s)
{
    return most_expensive_first(s.prefixes, [](const call_totals &t) { return t.calls; });
}

call_totals weekday_totals(const summary &s, int weekday)
{
    call_totals t;
    for (const call_totals &h : s.weekday_hours[weekday]) {
        t.calls += h.calls;
        t.known += h.known;
        t.seconds += h.seconds;
        t.cost.add(h.cost);
        t.downloads += h.downloads;
        t.uploads += h.uploads;
    }
    return t;
}

std::vector<month_row> months_in_order(const summary &s,
                                       const std::optional<std::chrono::year_month_day> &first,
                                       const std::optional<std::chrono::year_month_day> &last)
{
    const call_totals &none = s.none;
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

std::optional<std::chrono::year_month_day> summary_first(const summary &s, const run_facts &facts)
{
    return facts.first_day ? facts.first_day : s.first_day;
}

std::optional<std::chrono::year_month_day> summary_last(const summary &s, const run_facts &facts)
{
    return facts.last_day ? facts.last_day : s.last_day;
}

std::string summary_days_text(const std::optional<std::chrono::year_month_day> &first,
                              const std::optional<std::chrono::year_month_day> &last)
{
    if (first && last)
        return iso_day(*first) + " to " + iso_day(*last);
    if (first)
        return "from " + iso_day(*first);
    if (last)
        return "up to " + iso_day(*last);
    return "no dated connections";
}

std::string no_connections_text(const run_facts &facts)
{
    std::string text = "No connections";
    if (facts.first_day)
        text += " from " + iso_day(*facts.first_day);
    if (facts.last_day)
        text += (facts.first_day ? " to " : " up to ") + iso_day(*facts.last_day);
    return text;
}

std::string log_end_note(const log_end &end)
{
    if (end.in_connection && end.in_session())
        return "The log ends inside a connection, which the listing leaves out, and inside a "
               "session, which the purge leaves out.";
    if (end.in_connection)
        return "The log ends inside a connection, which the listing leaves out.";
    if (end.in_session())
        return "The log ends inside a session, which the purge leaves out.";
    return {};
}
