// The summary's sums.
#include "outputs/summary.h"

#include <algorithm>
#include <type_traits>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "bytes/text_hash.h"
#include "clock/day.h"
#include "outputs/export_fields.h"

namespace {

// Counts months from year 0, so neighbouring months have neighbouring keys across a year's end
// too: March 2024 gives 2024 * 12 + 3 - 1 = 24290. months_in_order relies on this when it steps by
// one.
int month_key(const std::chrono::year_month_day &d)
{
    return static_cast<int>(d.year()) * 12 + static_cast<int>(static_cast<unsigned>(d.month())) - 1;
}

// Undoes month_key: 24290 / 12 is the year 2024, the remainder 2 plus 1 the month 3, so "2024-03".
std::string month_text(int key)
{
    int year = key / 12, month = key % 12 + 1;
    std::string text = std::to_string(year);
    // Years are padded to four digits because years_of takes the first four characters as the
    // year.
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    text += month < 10 ? "-0" : "-";
    text += std::to_string(month);
    return text;
}

// A call of unknown duration counts in calls but leaves known and seconds alone, so known is the
// number of calls that seconds covers.
[[gnu::always_inline]] inline void add_call(call_totals &t, const call_record &r, bool known,
                                         long long seconds)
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
    t.not_priced += r.tariff_line == 0 ? 1 : 0;
}

// Must add each field that add_call changes: one left out here would be lost from the sums of
// batches but not from those of single calls.
void add_totals(call_totals &t, const call_totals &other)
{
    t.calls += other.calls;
    t.known += other.known;
    t.seconds += other.seconds;
    t.cost.add(other.cost);
    t.downloads += other.downloads;
    t.uploads += other.uploads;
    t.not_priced += other.not_priced;
}

// Floor of a / b for b > 0.
total_seconds floor_divide(total_seconds a, total_seconds b)
{
    total_seconds q = a / b;
    // Division in C++ rounds towards zero, so a negative quotient with a remainder goes one down:
    // -7 / 2 gives -3, remainder -1, hence -4.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

std::string seconds_text(total_seconds s)
{
    // Negated after the cast, since the lowest value of a signed type has no positive counterpart
    // in that type.
    total_magnitude left = s < 0 ? -static_cast<total_magnitude>(s) : static_cast<total_magnitude>(s);
    char digits[48];
    char *p = digits + sizeof digits;
    // Digits are written from the buffer's end backwards, the lowest first; the test comes after
    // the first digit so that 0 gives "0".
    do {
        *--p = static_cast<char>('0' + static_cast<int>(left % 10));
        left /= 10;
    } while (left > 0);
    if (s < 0)
        *--p = '-';
    return std::string(p, static_cast<size_t>(digits + sizeof digits - p));
}

// Hours have at least two digits and don't roll over into days: 3725 gives 01:02:05, 360000 gives
// 100:00:00 and -59 gives -00:00:59.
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

// Rounds to the nearest second, halves upwards, by adding half of count before the floor, with all
// doubled to stay in integers: 7 over 2 calls is (14 + 2) / 4 = 4, and -7 over 2 is -12 / 4 = -3.
// count must not be 0, as it is the divisor.
total_seconds average_seconds(total_seconds total, uint64_t count)
{
    return floor_divide(2 * total + count, 2 * static_cast<total_seconds>(count));
}


// The phone is set in the lambda that makes the row, so a system found again by its name keeps the
// phone it was made with.
system_totals &summary::system_named(std::string_view name, std::string_view phone)
{
    using entry = std::pair<const std::string, system_totals>;
    entry *system = row_of(
        system_rows_, system_slots_, name, [](const entry *s) { return std::string_view(s->first); },
        [this, name, phone] {
            auto [it, made] = systems.try_emplace(std::string(name));
            it->second.phone = phone;
            return &*it;
        });
    return system->second;
}

// The one path of a call into the sums, for a summary and for a summary_part alike: each supplies
// its own month_totals, system_sums and the like, so that both apply the same rules to a call.
template <class Sums>
void sum_call(Sums &s, const call_record &r)
{
    export_facts facts = facts_of(r);
    bool known = facts.timed;
    long long seconds = known ? facts.seconds : 0;
    add_call(s.all, r, known, seconds);
    bool priced = r.tariff_line != 0;
    if (!priced)
        s.not_priced++;

    // Calls in a row with the same date text reuse the day and rows found for the first of them.
    // The null test makes the first call look its date up even if that is empty and so equals the
    // initial last_date_. Both row pointers are set anew whenever a month or day may be added, so
    // growth of those tables leaves no stale one in use.
    if (s.last_month_ == nullptr || r.c.date != s.last_date_) {
        s.last_date_ = r.c.date;
        s.last_dated_ = read_day(r.c.date, s.last_day_);
        s.last_month_ = s.last_dated_ ? &s.month_totals(month_key(s.last_day_)) : &s.unknown_month;
        // Days are keyed by their count since 1 January 1970: 2 January 1970 is 1. A call without
        // a readable date has no day row, only the unknown month.
        s.last_day_row_ = s.last_dated_ ? &s.day_totals(std::chrono::sys_days(s.last_day_)
                                                             .time_since_epoch()
                                                             .count())
                                        : nullptr;
        if (s.last_dated_) {
            s.last_weekday_ = weekday_of(s.last_day_);
            if (!s.first_day || s.last_day_ < *s.first_day)
                s.first_day = s.last_day_;
            if (!s.last_day || *s.last_day < s.last_day_)
                s.last_day = s.last_day_;
        }
    }
    bool dated = s.last_dated_;
    const std::chrono::year_month_day &day = s.last_day_;
    add_call(*s.last_month_, r, known, seconds);
    if (s.last_day_row_ != nullptr)
        add_call(*s.last_day_row_, r, known, seconds);
    int hour;
    // Each call goes either into one cell or into without_weekday_hour, so the two together make
    // up all calls. hour is read only when hour_of has accepted the time.
    if (dated && hour_of(r.c.time, hour))
        add_call(s.cell_totals(s.last_weekday_, hour), r, known, seconds);
    else
        s.without_weekday_hour++;
    add_call(s.prefix_totals(r.prefix), r, known, seconds);
    s.standing.consider(r, known, seconds);

    auto [system, last_day] = s.system_sums(system_of(r.c), r.c.bbs_phone);
    add_call(*system, r, known, seconds);
    // Keeps the latest day rather than the last one seen, as the calls need not come in order of
    // date.
    if (dated && (!*last_day || **last_day < day))
        *last_day = day;

    // Calls that no tariff line priced are gathered by phone number as well, with their seconds
    // where these are known.
    if (!priced) {
        auto [calls, unpriced_seconds] = s.unpriced_sums(r.c.bbs_phone, r.prefix);
        ++*calls;
        if (known)
            *unpriced_seconds += seconds;
    }
}

void summary::take(const call_record &r)
{
    sum_call(*this, r);
}

// The address is the answer, not the value: a static's address is the same at each call and shared
// with no other object.
const void *summing_output::sums_kind() const
{
    // Every summing output sums alike: one summary_part serves them all.
    static const char kind = 0;
    return &kind;
}

call_totals &summary::prefix_totals(std::string_view prefix)
{
    using entry = std::pair<const std::string, call_totals>;
    entry *row = row_of(
        prefix_rows_, prefix_slots_, prefix, [](const entry *p) { return std::string_view(p->first); },
        [this, prefix] { return &*prefixes.try_emplace(std::string(prefix)).first; });
    return row->second;
}

// Gives pointers to both sums, so that sum_call and add can change them in place whichever type
// they work on.
std::pair<call_totals *, std::optional<std::chrono::year_month_day> *>
summary::system_sums(std::string_view name, std::string_view phone)
{
    system_totals &sys = system_named(name, phone);
    return {&sys, &sys.last_day};
}

std::pair<uint64_t *, total_seconds *> summary::unpriced_sums(std::string_view phone,
                                                              std::string_view prefix)
{
    auto number = unpriced.find(phone);
    // The prefix is stored only when the number is new; later calls to it leave the first prefix
    // standing.
    if (number == unpriced.end()) {
        number = unpriced.emplace_hint(number, std::string(phone), unpriced_number());
        number->second.prefix = prefix;
    }
    return {&number->second.calls, &number->second.seconds};
}

// Merges the sums of one batch. Parts have to be added in the order of their calls: among equal
// calls that stand out the earlier goes first, and a system's phone and a number's prefix are
// those of the first part that brings them.
void summary::add(const summary_part &p)
{
    add_totals(all, p.all);
    not_priced += p.not_priced;
    without_weekday_hour += p.without_weekday_hour;
    if (p.first_day && (!first_day || *p.first_day < *first_day))
        first_day = p.first_day;
    if (p.last_day && (!last_day || *last_day < *p.last_day))
        last_day = p.last_day;
    add_totals(unknown_month, p.unknown_month);
    for (const summary_part::month_sum &m : p.months)
        add_totals(months[m.key], m.totals);
    for (const summary_part::day_sum &d : p.days)
        add_totals(days[d.key], d.totals);
    standing.add(p.standing);
    for (const summary_part::cell_sum &c : p.cells)
        add_totals(weekday_hours[c.weekday][c.hour], c.totals);
    for (const summary_part::prefix_sum &x : p.prefixes)
        add_totals(prefix_totals(x.prefix), x.totals);
    for (const summary_part::system_sum &x : p.systems) {
        auto [system, last] = system_sums(x.name, x.phone);
        add_totals(*system, x.totals);
        if (x.last_day && (!*last || **last < *x.last_day))
            *last = x.last_day;
    }
    for (const summary_part::unpriced_sum &x : p.unpriced) {
        auto [calls, seconds] = unpriced_sums(x.phone, x.prefix);
        *calls += x.calls;
        *seconds += x.seconds;
    }
}


// -1 says that a cell has no row yet. The whole grid is filled just once, here; sum later resets
// only the cells that were used.
summary_part::summary_part()
{
    for (auto &day : cell_row_)
        for (int16_t &row : day)
            row = -1;
}

// Starts afresh for each batch, so one part can serve many. The rows keep string views of names,
// phones and prefixes, so the text these view must live until summary::add has read the part.
void summary_part::sum(const call_record *records, size_t count)
{
    all = call_totals();
    not_priced = without_weekday_hour = 0;
    first_day = last_day = std::nullopt;
    unknown_month = call_totals();
    months.clear();
    days.clear();
    standing.clear();
    // Has to come before cells.clear(), because the old cells tell which entries of cell_row_ to
    // reset.
    for (const cell_sum &c : cells)
        cell_row_[c.weekday][c.hour] = -1;
    cells.clear();
    prefixes.clear();
    systems.clear();
    unpriced.clear();
    // The slots led to rows just cleared, so they are emptied too, or a lookup could land on a row
    // of the batch before. The tables keep their size.
    std::fill(prefix_slots_.begin(), prefix_slots_.end(), 0);
    std::fill(system_slots_.begin(), system_slots_.end(), 0);
    std::fill(unpriced_slots_.begin(), unpriced_slots_.end(), 0);
    last_date_ = {};
    last_dated_ = false;
    // Drops the pointers into the cleared months and days; the null also makes sum_call look up
    // the first record's date.
    last_month_ = nullptr;
    last_day_row_ = nullptr;
    for (size_t i = 0; i < count; i++)
        sum_call(*this, records[i]);
}

call_totals &summary_part::month_totals(int key)
{
    // A batch's calls fall in a month or two.
    for (month_sum &m : months)
        if (m.key == key)
            return m.totals;
    months.push_back({key, call_totals()});
    return months.back().totals;
}

// Searches from the newest row back, so a call on the day added last is found at the first step.
// The reference holds only until another day is added, since that may move the rows.
call_totals &summary_part::day_totals(int64_t key)
{
    // A batch's calls fall on a few days, mostly the one before's.
    for (size_t k = days.size(); k-- > 0;)
        if (days[k].key == key)
            return days[k].totals;
    days.push_back({key, call_totals()});
    return days.back().totals;
}

// cell_row_ gives the index of a cell's totals in cells, which holds only cells with calls, 7 * 24
// = 168 at the most. weekday must be 0 to 6 and hour 0 to 23, as weekday_of and hour_of give them.
call_totals &summary_part::cell_totals(int weekday, int hour)
{
    int16_t &row = cell_row_[weekday][hour];
    if (row < 0) {
        row = static_cast<int16_t>(cells.size());
        cells.push_back({weekday, hour, call_totals()});
    }
    return cells[static_cast<size_t>(row)].totals;
}

call_totals &summary_part::prefix_totals(std::string_view prefix)
{
    return row_of(
               prefixes, prefix_slots_, prefix, [](const prefix_sum &p) { return p.prefix; },
               [prefix] { return prefix_sum{prefix, call_totals()}; })
        .totals;
}

// The pointers lead into a vector that may move when another system is added, so use them before
// the next call of this method.
std::pair<call_totals *, std::optional<std::chrono::year_month_day> *>
summary_part::system_sums(std::string_view name, std::string_view phone)
{
    system_sum &s = row_of(
        systems, system_slots_, name, [](const system_sum &x) { return x.name; },
        [name, phone] { return system_sum{name, phone, call_totals(), std::nullopt}; });
    return {&s.totals, &s.last_day};
}

std::pair<uint64_t *, total_seconds *> summary_part::unpriced_sums(std::string_view phone,
                                                                   std::string_view prefix)
{
    unpriced_sum &u = row_of(
        unpriced, unpriced_slots_, phone, [](const unpriced_sum &x) { return x.phone; },
        [phone, prefix] { return unpriced_sum{phone, prefix, 0, 0}; });
    return {&u.calls, &u.seconds};
}

namespace {

// The rows of a table of totals by name, most expensive first; equal costs
// by more of what more_first counts first, then by name in byte order.
template <class Map, class Count>
auto most_expensive_first(const Map &rows, Count more_first, bool unpriced_last = false)
{
    // Holds pointers into rows rather than copies, so the result is good only while the map lives
    // and its entries stay.
    std::vector<std::pair<const std::string *, const typename Map::mapped_type *>> order;
    order.reserve(rows.size());
    for (const auto &[name, totals] : rows)
        order.emplace_back(&name, &totals);
    std::sort(order.begin(), order.end(), [&more_first, unpriced_last](const auto &a, const auto &b) {
        // What no tariff line priced costs nothing known: after the rest.
        bool a_unpriced = unpriced_last && a.second->not_priced == a.second->calls;
        bool b_unpriced = unpriced_last && b.second->not_priced == b.second->calls;
        // When just one of the two is wholly unpriced, a goes first exactly if b is that one.
        if (a_unpriced != b_unpriced)
            return b_unpriced;
        int by_cost = a.second->cost.compare(b.second->cost);
        if (by_cost != 0)
            return by_cost > 0;
        if (more_first(*a.second) != more_first(*b.second))
            return more_first(*a.second) > more_first(*b.second);
        // Names are unique in a map, so no two rows tie and the order is the same on each run.
        return *a.first < *b.first;
    });
    return order;
}

} // namespace

// Equal costs go by more seconds, and systems with no priced call at all come last.
std::vector<std::pair<const std::string *, const system_totals *>> systems_in_order(const summary &s)
{
    return most_expensive_first(s.systems, [](const system_totals &t) { return t.seconds; }, true);
}

// The ISO encoding runs from 1 for Monday to 7 for Sunday; less 1, it is the row in weekday_hours.
int weekday_of(const std::chrono::year_month_day &day)
{
    return static_cast<int>(std::chrono::weekday(std::chrono::sys_days(day)).iso_encoding()) - 1;
}

bool hour_of(std::string_view clock, int &hour)
{
    auto digit = [&clock](size_t at) { return clock[at] >= '0' && clock[at] <= '9'; };
    // The length is tested first, so that the fixed positions read below exist.
    if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':')
        return false;
    for (size_t at : {0, 1, 3, 4, 6, 7})
        if (!digit(at))
            return false;
    hour = (clock[0] - '0') * 10 + (clock[1] - '0');
    // Refuses times such as 24:00:00 or 23:59:60. hour has been written by then, so callers must
    // not use it after false.
    return hour <= 23 && clock[3] <= '5' && clock[6] <= '5';
}

// Equal costs go by more calls; prefixes without a priced call get no special place here.
std::vector<std::pair<const std::string *, const call_totals *>> prefixes_in_order(const summary &s)
{
    return most_expensive_first(s.prefixes, [](const call_totals &t) { return t.calls; });
}

// Adds up the day's 24 hours, so dated calls without a valid time, counted in
// without_weekday_hour, are missing from it.
call_totals weekday_totals(const summary &s, int weekday)
{
    call_totals t;
    for (const call_totals &h : s.weekday_hours[weekday])
        add_totals(t, h);
    return t;
}

// Gives a row to each month from first to last, also to those without calls, and none to months
// outside. The rows point into s, which must outlive them.
std::vector<month_row> months_in_order(const summary &s,
                                       const std::optional<std::chrono::year_month_day> &first,
                                       const std::optional<std::chrono::year_month_day> &last)
{
    // Empty months point at a member of s, as a local total would be gone once the rows are
    // returned.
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

// A first day given in the run's facts goes before the earliest day found in the calls.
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
    // Tested before the single cases, either of which would otherwise answer for both.
    if (end.in_connection && end.in_session())
        return "The log ends inside a connection, which the listing leaves out, and inside a "
               "session, which the purge leaves out.";
    if (end.in_connection)
        return "The log ends inside a connection, which the listing leaves out.";
    if (end.in_session())
        return "The log ends inside a session, which the purge leaves out.";
    return {};
}

// Compares each month only with the year added last, so the months must come in order, as
// months_in_order gives them; otherwise a year could appear twice.
std::vector<year_row> years_of(const std::vector<month_row> &months)
{
    std::vector<year_row> years;
    for (const month_row &m : months) {
        // The same word that months_in_order writes for calls without a date, which belong to no
        // year.
        if (m.month == "unknown")
            continue;
        std::string year = m.month.substr(0, 4);
        if (years.empty() || years.back().year != year)
            years.push_back({year, {}});
        add_totals(years.back().totals, *m.totals);
    }
    return years;
}

namespace {

// The two overloads let standing_of::add read a list of records and a list of pointers with the
// same code.
const call_record &record_of(const call_record &r)
{
    return r;
}
const call_record &record_of(const call_record *r)
{
    return *r;
}

// Puts a call among those that stand out by key, after those alike.
template <class Held>
void stand(std::vector<std::pair<long long, Held>> &list, long long key, const call_record &r)
{
    // A full list turns away a call that only equals its last entry, so of equal calls the earlier
    // stays.
    if (list.size() >= standing_kept && list.back().first >= key)
        return;
    // The list runs from the highest key down, so this finds the first entry with a smaller key:
    // 60 goes into 90, 60, 30 just before the 30.
    auto at = std::upper_bound(list.begin(), list.end(), key,
                               [](long long k, const std::pair<long long, Held> &e) {
                                   return k > e.first;
                               });
    // A list of pointers needs the records to outlive it; the other kind keeps its own copy.
    if constexpr (std::is_pointer_v<Held>)
        list.insert(at, {key, &r});
    else
        list.insert(at, {key, r});
    if (list.size() > standing_kept)
        list.pop_back();
}

} // namespace

// A call of unknown duration can't be among the longest, nor one without a tariff line or a price
// in cents among the costliest.
template <class Held>
void standing_of<Held>::consider(const call_record &r, bool known, long long seconds)
{
    if (known)
        stand(longest, seconds, r);
    if (r.tariff_line != 0 && r.cents_known)
        stand(costliest, r.cents, r);
}

// The trimmed lists of a part are enough: a call that standing_kept others of its own batch
// outrank can't stand out in the whole. later must hold later calls, as equal keys go behind those
// already here.
template <class Held>
template <class Other>
void standing_of<Held>::add(const standing_of<Other> &later)
{
    for (const auto &[key, r] : later.longest)
        stand(longest, key, record_of(r));
    for (const auto &[key, r] : later.costliest)
        stand(costliest, key, record_of(r));
}

// The members are defined in this source file, so the forms used elsewhere have to be instantiated
// here to be linked.
template struct standing_of<call_record>;
template struct standing_of<const call_record *>;
template void standing_of<call_record>::add(const standing_of<const call_record *> &);
template void standing_of<call_record>::add(const standing_of<call_record> &);

std::string no_connections_text(const run_facts &facts, const log_end &end)
{
    std::string text = no_connections_text(facts);
    // Adds the log's own range only when both of its ends are known.
    if (end.outside_first && end.outside_last)
        text += "; the log's calls run from " + iso_day(*end.outside_first) + " to " +
                iso_day(*end.outside_last);
    return text;
}
