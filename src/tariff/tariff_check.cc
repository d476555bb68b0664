// The check of the tariff file.
#include "tariff/tariff_check.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cinttypes>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "bytes/counted_text.h"
#include "bytes/report.h"
#include "clock/day.h"
#include "tariff/pricing.h"

namespace {

constexpr int minutes_per_day = 24 * 60;
using minutes = std::bitset<minutes_per_day>;

// Past this many cells of a day and a minute table to fill, the table is
// too large to check: a real tariff file is far below it.
constexpr uint64_t most_work = 40'000'000;

// A weekday of a short stretch of dates is looked for over at most this
// many days: forty years bring every day of the month back on every weekday.
constexpr int64_t longest_weekday_search = 40 * 366;

constexpr int64_t day_number(std::chrono::year_month_day d)
{
    return std::chrono::sys_days(d).time_since_epoch().count();
}

// The days a directive can name: years 0000 to 9999.
constexpr int64_t first_day = day_number(std::chrono::year{0} / 1 / 1);
constexpr int64_t last_day = day_number(std::chrono::year{9999} / 12 / 31);

std::string iso_of(int64_t day)
{
    return iso_day(std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(day))));
}

// A text of the file for a message: a control byte shows as '?', so that
// a damaged file cannot act on the terminal.
std::string shown(std::string_view text)
{
    std::string s(text);
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            c = '?';
    return s;
}

std::string lower(std::string_view text)
{
    std::string s(text);
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return s;
}

std::string clock_of(int minute)
{
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
    return text;
}

// The minutes of the day a band holds, as calls are priced.
minutes band_minutes(const telecom_pay &line)
{
    minutes held;
    for (int m = 0; m < minutes_per_day; m++)
        if (in_band(m / 60 * 100 + m % 60, line.begin, line.end) == 0)
            held.set(static_cast<size_t>(m));
    return held;
}

// The weekdays as "Mo-Fr", "Sa Su", "every day".
std::string days_text(uint8_t mask)
{
    static constexpr const char *names[7] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    if (mask == telecom_pay::every_weekday)
        return "every day";
    std::string text;
    for (int d = 0; d < 7;) {
        if ((mask >> d & 1) == 0) {
            d++;
            continue;
        }
        int last = d;
        while (last + 1 < 7 && (mask >> (last + 1) & 1) != 0)
            last++;
        if (!text.empty())
            text += ' ';
        text += names[d];
        if (last - d >= 2) {
            text += '-';
            text += names[last];
        } else if (last == d + 1) {
            text += ' ';
            text += names[last];
        }
        d = last + 1;
    }
    return text;
}

// The minutes as "08:00, 12:00 to 13:59", at most ten ranges named.
std::string minutes_text(const minutes &m)
{
    if (m.all())
        return "any time";
    std::string text;
    int ranges = 0, more = 0;
    for (int from = 0; from < minutes_per_day;) {
        if (!m.test(static_cast<size_t>(from))) {
            from++;
            continue;
        }
        int to = from;
        while (to + 1 < minutes_per_day && m.test(static_cast<size_t>(to + 1)))
            to++;
        if (ranges++ < 10) {
            text += ranges == 1 ? "" : ", ";
            text += clock_of(from);
            if (to > from)
                text += " to " + clock_of(to);
        } else {
            more++;
        }
        from = to + 1;
    }
    if (more > 0)
        text += " and " + std::to_string(more) + " more ranges";
    return text;
}

std::string dates_text(int64_t from, int64_t to)
{
    if (from <= first_day && to >= last_day)
        return "";
    if (from <= first_day)
        return " up to " + iso_of(to);
    if (to >= last_day)
        return " from " + iso_of(from);
    return " from " + iso_of(from) + " to " + iso_of(to);
}

// The file's dates cut where a line's validity begins or ends: within one
// stretch, every line is valid on every day or on none.
struct date_stretches {
    std::vector<int64_t> from; // the first day of each; the last ends at last_day
    std::vector<uint8_t> weekdays; // the weekdays its days are priced as
    std::vector<bool> in_file;     // some line of the file is valid on it

    size_t size() const { return from.size(); }
    int64_t to(size_t s) const { return s + 1 < from.size() ? from[s + 1] - 1 : last_day; }
    // The stretches a line is valid on: [first, end).
    std::pair<size_t, size_t> of(const telecom_pay &line) const
    {
        int64_t a = std::max(line.valid_from, first_day);
        int64_t b = std::min(line.valid_to, last_day);
        if (a > b)
            return {0, 0};
        auto first = std::upper_bound(from.begin(), from.end(), a) - from.begin() - 1;
        auto end = std::upper_bound(from.begin(), from.end(), b) - from.begin();
        return {static_cast<size_t>(first), static_cast<size_t>(end)};
    }
};

date_stretches stretches_of(const std::vector<telecom_pay> &p, const tariff_holidays &holidays)
{
    std::vector<int64_t> cuts{first_day};
    for (const telecom_pay &line : p) {
        if (line.valid_from > first_day && line.valid_from <= last_day)
            cuts.push_back(line.valid_from);
        if (line.valid_to >= first_day && line.valid_to < last_day)
            cuts.push_back(line.valid_to + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    date_stretches d;
    d.from = std::move(cuts);
    d.weekdays.assign(d.size(), 0);
    d.in_file.assign(d.size(), false);
    for (size_t s = 0; s < d.size(); s++) {
        int64_t end = std::min(d.to(s), d.from[s] + longest_weekday_search);
        for (int64_t day = d.from[s]; day <= end && d.weekdays[s] != telecom_pay::every_weekday;
             day++)
            d.weekdays[s] |= static_cast<uint8_t>(1 << priced_weekday(day, holidays));
    }
    // How many lines begin and end being valid at each stretch, summed up
    // in one pass: every line marking its stretches would take lines times
    // stretches.
    std::vector<int64_t> valid_from_here(d.size() + 1, 0);
    for (const telecom_pay &line : p) {
        auto [first, end] = d.of(line);
        if (first < end) {
            valid_from_here[first]++;
            valid_from_here[end]--;
        }
    }
    int64_t valid = 0;
    for (size_t s = 0; s < d.size(); s++) {
        valid += valid_from_here[s];
        d.in_file[s] = valid > 0;
    }
    return d;
}

// Checks the lines of one prefix, in file order.
void check_prefix(const std::vector<const telecom_pay *> &lines, const date_stretches &d,
                  std::vector<tariff_warning> &out)
{
    // Cell 0 is a call whose date reads as no day; then each stretch's
    // seven weekdays.
    std::vector<minutes> priced(1 + 7 * d.size());
    std::string prefix = shown(lines.front()->prefix);
    std::map<std::pair<long long, long long>, minutes> bands;
    for (const telecom_pay *line : lines) {
        auto [at, added] = bands.try_emplace({line->begin, line->end});
        if (added)
            at->second = band_minutes(*line);
        const minutes &band = at->second;
        if (band.none()) {
            out.push_back({line->line, tariff_finding::never_prices,
                           "tariff line for " + shown(line->prefix) +
                               " never prices a call: its band " + shown(line->begin_plage) +
                               "-" + shown(line->end_plage) + " holds no time of day"});
            continue;
        }
        bool holds_some = false, reaches = false;
        auto take = [&](size_t cell) {
            holds_some = true;
            reaches = reaches || (band & ~priced[cell]).any();
            priced[cell] |= band;
        };
        if (!line->conditional())
            take(0);
        auto [first, end] = d.of(*line);
        for (size_t s = first; s < end; s++)
            for (int w = 0; w < 7; w++)
                if (((line->weekdays & d.weekdays[s]) >> w & 1) != 0)
                    take(1 + 7 * s + static_cast<size_t>(w));
        if (!holds_some)
            out.push_back({line->line, tariff_finding::never_prices,
                           "tariff line for " + shown(line->prefix) +
                               " never prices a call: none of the days it is valid on falls on "
                               "its weekdays"});
        else if (!reaches)
            out.push_back({line->line, tariff_finding::never_prices,
                           "tariff line for " + shown(line->prefix) +
                               " never prices a call: the lines before it for " + prefix +
                               " price every day and time it holds"});
    }
    // The times left without a price, over runs of stretches in which each
    // weekday leaves the same ones wherever it falls (a stretch of a few
    // days lacks some weekdays), each set of weekdays with the same minutes
    // said once.
    int cited = lines.front()->line;
    minutes left[7];
    uint8_t seen = 0; // the weekdays of the run so far
    int64_t run_from = 0, run_to = 0;
    auto say = [&]() {
        uint8_t said = 0;
        for (int w = 0; w < 7; w++) {
            if ((seen >> w & 1) == 0 || (said >> w & 1) != 0 || left[w].none())
                continue;
            uint8_t mask = 0;
            for (int v = w; v < 7; v++)
                if ((seen >> v & 1) != 0 && left[v] == left[w])
                    mask |= static_cast<uint8_t>(1 << v);
            said |= mask;
            out.push_back({cited, tariff_finding::unpriced_times,
                           "calls to " + prefix + " on " + days_text(mask) +
                               dates_text(run_from, run_to) + " have no price at " +
                               minutes_text(left[w])});
        }
        seen = 0;
    };
    for (size_t s = 0; s < d.size(); s++) {
        if (!d.in_file[s]) {
            say();
            continue;
        }
        minutes here[7];
        bool same = seen != 0;
        for (int w = 0; w < 7; w++) {
            if ((d.weekdays[s] >> w & 1) == 0)
                continue;
            here[w] = ~priced[1 + 7 * s + static_cast<size_t>(w)];
            same = same && ((seen >> w & 1) == 0 || left[w] == here[w]);
        }
        if (!same) {
            say();
            run_from = d.from[s];
        }
        for (int w = 0; w < 7; w++)
            if ((d.weekdays[s] >> w & 1) != 0)
                left[w] = here[w];
        seen |= d.weekdays[s];
        run_to = d.to(s);
    }
    say();
}

} // namespace

const char *tariff_finding_key(tariff_finding f)
{
    switch (f) {
    case tariff_finding::directive_not_read:
        return "directives_not_read";
    case tariff_finding::never_prices:
        return "lines_never_pricing";
    case tariff_finding::unpriced_times:
        return "unpriced_times";
    case tariff_finding::unread_field:
        return "unread_fields";
    case tariff_finding::incomplete_line:
        return "incomplete_lines";
    }
    return "";
}

std::vector<tariff_warning> check_tariff(const std::vector<telecom_pay> &p,
                                         const tariff_holidays &holidays,
                                         const std::vector<tariff_directive_error> &errors,
                                         bool &too_large,
                                         const std::vector<tariff_line_issue> &issues)
{
    std::vector<tariff_warning> out;
    std::set<int> band_never;
    for (const tariff_line_issue &i : issues) {
        out.push_back({i.line,
                       i.incomplete ? tariff_finding::incomplete_line : tariff_finding::unread_field,
                       i.text});
        if (i.never_prices)
            band_never.insert(i.line);
    }
    for (const tariff_directive_error &e : errors)
        out.push_back({e.line, tariff_finding::directive_not_read,
                       "tariff directive ignored: " + shown(e.text) +
                           (e.too_long ? " (longer than 89 characters: write several shorter "
                                         "ones)"
                                       : " (not read)")});
    // The lines by prefix, in the order each prefix first comes.
    std::map<std::string, size_t> group_of;
    std::vector<std::vector<const telecom_pay *>> groups;
    for (const telecom_pay &line : p) {
        auto [at, added] = group_of.try_emplace(lower(line.prefix), groups.size());
        if (added)
            groups.emplace_back();
        groups[at->second].push_back(&line);
    }
    date_stretches d = stretches_of(p, holidays);
    uint64_t work = 0;
    for (const auto &g : groups)
        work += g.size() * (1 + 7 * d.size());
    too_large = work > most_work;
    if (!too_large)
        for (const auto &g : groups)
            check_prefix(g, d, out);
    // A band that holds no minute is its line's finding already.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const tariff_warning &w) {
                                 return w.kind == tariff_finding::never_prices &&
                                        band_never.count(w.line) != 0;
                             }),
              out.end());
    std::stable_sort(out.begin(), out.end(), [](const tariff_warning &a, const tariff_warning &b) {
        return a.line < b.line;
    });
    return out;
}

std::array<uint64_t, tariff_finding_kinds> report_tariff_check(const tariff_table &t)
{
    std::array<uint64_t, tariff_finding_kinds> counts = {};
    if (t.pay_file_name.empty())
        return counts;
    bool too_large = false;
    std::vector<tariff_warning> found =
        check_tariff(t.pay, t.pay_holidays, t.pay_directive_errors, too_large, t.pay_line_issues);
    const char *file = t.pay_file_name.c_str();
    for (const tariff_warning &w : found) {
        counts[static_cast<size_t>(w.kind)]++;
        report_line("%s:%d: warning: %s", file, w.line, w.text.c_str());
    }
    if (too_large)
        report_line("%s: too many lines and dates of validity to check what they price", file);
    static constexpr std::pair<const char *, const char *> names[tariff_finding_kinds] = {
        {"directive ignored", "directives ignored"},
        {"line that never prices", "lines that never price"},
        {"time without a price", "times without a price"},
        {"field that does not read", "fields that do not read"},
        {"incomplete line", "incomplete lines"},
    };
    report_line("%s: %s", file,
                counts_text(counts.data(), names, tariff_finding_kinds, {"warning", "warnings"})
                    .c_str());
    return counts;
}
