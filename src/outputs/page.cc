// The page.
#include "outputs/page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <deque>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bytes/cp437.h"
#include "clock/day.h"
#include "outputs/export_fields.h"
#include "bytes/output_file.h"
#include "mylib.h"
#include "outputs/page_charts.h"
#include "outputs/page_style.h"
#include "outputs/summary.h"

namespace {

// The systems the bar charts show one by one; the rest are one bar.
constexpr size_t systems_charted = 15;

// Past this many months the column charts show years.
constexpr size_t months_charted = 60;

// Each connection's rows in the text formatted for a batch come after
// their length, in this many bytes.
constexpr size_t length_size = 4;

// What a byte of text becomes in HTML: 0 for itself, 1 for a reference,
// 2 for U+FFFD (a control byte, which no HTML text holds).
struct html_bytes {
    // The constructor's how() sets every entry to 0 first, so a byte it does not name stands for
    // itself. That includes 0x80 to 0xFF, which keeps the parts of a multi-byte UTF-8 character
    // whole.
    uint8_t how[256];
    constexpr html_bytes() : how()
    {
        // Tab, newline and carriage return are below 0x20 and so become U+FFFD too.
        for (int b = 0; b < 0x20; b++)
            how[b] = 2;
        how[0x7f] = 2;
        for (unsigned char c : {'&', '<', '>', '"', '\''})
            how[c] = 1;
    }
};
constexpr html_bytes html_table;

// Appends UTF-8 text as HTML text: the five characters with a meaning in
// markup as references, and a control byte as U+FFFD. Runs of plain text go
// out in one append.
void append_escaped(std::string &out, std::string_view utf8)
{
    // Where the plain run not yet written begins. For "a<b" the run "a" goes out at i = 1, from
    // becomes 2, and the last append writes "b".
    size_t from = 0;
    for (size_t i = 0; i < utf8.size(); i++) {
        uint8_t how = html_table.how[static_cast<unsigned char>(utf8[i])];
        if (how == 0)
            continue;
        // The run before this byte must go out before the byte's replacement, or the text would
        // change its order. It may be empty, as between two special bytes.
        out.append(utf8.substr(from, i - from));
        from = i + 1;
        if (how == 2) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        // Only the five bytes marked 1 get here, so the default case is the apostrophe.
        switch (utf8[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += "&#39;"; break;
        }
    }
    // The run after the last special byte, or the whole text when it has none.
    out.append(utf8.substr(from));
}

// A name the system gave (a file's, the tariff's): UTF-8 when it is, else
// code page 437.
std::string name_html(std::string_view name)
{
    // Plain ASCII passes the UTF-8 test and gives the same text either way; the test matters for
    // names with bytes from 0x80 up.
    std::string out;
    if (is_utf8(name))
        append_escaped(out, name);
    else
        append_html(out, name);
    return out;
}

// A count as the report and the JSON write it: digits only, never grouped.
std::string count_text(uint64_t n)
{
    return std::to_string(n);
}

// The cost as a double, for the length of a bar, the shade of a square and comparing cells. The
// figures a reader sees come from cost.text(), so rounding here does not reach them.
double cost_value(const decimal_sum &cost)
{
    return std::strtod(cost.text().c_str(), nullptr);
}

// Turns code page 437 bytes into finished HTML. The result goes into markup and attributes as it
// is; escaping it again would show "&amp;lt;" for a "<".
std::string escaped(std::string_view bytes)
{
    std::string out;
    append_html(out, bytes);
    return out;
}

// The money's name after a heading, when the tariff names it: " (EUR)".
std::string in_money(const run_facts &facts)
{
    // Nothing at all, not even the blank, so that callers can append the result to a heading
    // without a test.
    if (facts.currency.empty())
        return {};
    return " (" + escaped(facts.currency) + ")";
}

// A cost with its money's name when the tariff names it: "2425.80 EUR".
std::string cost_text(const decimal_sum &cost, const run_facts &facts)
{
    return facts.currency.empty() ? cost.text() : cost.text() + " " + escaped(facts.currency);
}

// As cost_text, for a cost that is already text, such as the highest cell of the weekday chart.
std::string cost_text_of(const std::string &cost, const run_facts &facts)
{
    return facts.currency.empty() ? cost : cost + " " + escaped(facts.currency);
}

// One sentence for a chart's title: what, the calls, the time, the cost and the files each way.
// what is put in as it is, so it must already be HTML. One call gives "1 call, ", two give "2
// calls, ".
std::string totals_title(const std::string &what, const call_totals &t, const run_facts &facts)
{
    return what + ": " + count_text(t.calls) + (t.calls == 1 ? " call, " : " calls, ") +
           duration_text(t.seconds) + " online, cost " + cost_text(t.cost, facts) + ", " +
           count_text(t.downloads) + " down, " + count_text(t.uploads) + " up";
}

// The systems' bar charts, each of the systems_charted first by what it
// measures (cost, time online); the rest are said in words under the
// chart, not drawn as a bar that would set the scale.
void append_system_charts(std::string &out, std::string &rules, const summary &s,
                          const run_facts &facts)
{
    // systems_in_order gives the most expensive first. The second order starts as a copy of it and
    // the sort is stable, so systems with equal time stay in the order of their cost.
    auto by_cost = systems_in_order(s);
    auto by_time = by_cost;
    std::stable_sort(by_time.begin(), by_time.end(), [](const auto &a, const auto &b) {
        return a.second->seconds > b.second->seconds;
    });
    std::vector<chart_item> cost, time;
    std::string cost_rest, time_rest;
    auto chart = [&](const auto &order, std::vector<chart_item> &items, std::string &rest_text,
                     bool of_cost) {
        // The sum of the systems that get no bar, and how many they are.
        call_totals others;
        size_t rest = 0;
        for (size_t k = 0; k < order.size(); k++) {
            const auto &[name, t] = order[k];
            // With 18 systems, k from 0 to 14 gives bars and k from 15 to 17 goes into others, so
            // rest ends at 3 and the text says "and 3 other systems".
            if (k >= systems_charted) {
                others.calls += t->calls;
                others.seconds += t->seconds;
                others.cost.add(t->cost);
                rest++;
                continue;
            }
            // The title holds all the figures of the system, so both charts show the same one,
            // whichever of them the bar measures.
            std::string title = totals_title(escaped(*name), *t, facts);
            if (of_cost)
                items.push_back({escaped(*name), cost_value(t->cost), t->cost.text(), title,
                                 escaped(*name)});
            else
                items.push_back({escaped(*name), static_cast<double>(t->seconds),
                                 duration_text(t->seconds), title, escaped(*name)});
        }
        // With systems_charted systems or fewer, rest_text stays empty and adds nothing where it
        // is appended below.
        if (rest > 0)
            rest_text = "<p class=\"sub others\">and " + count_text(rest) + " other system" +
                        (rest == 1 ? "" : "s") + ": " +
                        (of_cost ? cost_text(others.cost, facts)
                                 : duration_text(others.seconds) + " online") +
                        "</p>\n";
    };
    // Each order is cut on its own, so the systems left over may differ between the two charts.
    chart(by_cost, cost, cost_rest, true);
    chart(by_time, time, time_rest, false);
    // The charts' markup goes to out, while the style rules they need are collected in rules,
    // which write_page puts in the head.
    out += "<div class=\"charts\">\n<div>\n";
    append_bar_chart(out, rules, "system-cost", "Cost by system" + in_money(facts), "cost", cost,
                     cost_axis);
    out += cost_rest + "</div>\n<div>\n";
    append_bar_chart(out, rules, "system-time", "Time online by system", "time", time, time_axis);
    out += time_rest + "</div>\n</div>\n";
}

// The months' column charts: every month of the range, or every year of
// it when it spans more than months_charted; dates that are no day last.
void append_month_charts(std::string &out, std::string &rules, const std::vector<month_row> &rows,
                         const run_facts &facts)
{
    // One column of the charts: a month, a year, or the dates that are no day.
    struct period {
        std::string name;
        call_totals totals;
    };
    std::vector<period> periods;
    size_t dated = 0;
    // Each comparison adds 1 or 0, so this counts the rows that are months, those without calls
    // included.
    for (const month_row &m : rows)
        dated += m.month != "unknown";
    // 60 months are still drawn as months; 61 turn the charts to years.
    bool by_year = dated > months_charted;
    for (const month_row &m : rows) {
        // A month's first four characters are its year. The "unknown" row keeps its name and so
        // never merges into a year.
        std::string name = by_year && m.month != "unknown" ? m.month.substr(0, 4) : m.month;
        // Only neighbours are compared, so the rows of one year must stand together, as they do in
        // the order of months. Charted by month, each row begins a period of its own.
        if (periods.empty() || periods.back().name != name)
            periods.push_back({name, {}});
        call_totals &t = periods.back().totals;
        t.calls += m.totals->calls;
        t.seconds += m.totals->seconds;
        t.cost.add(m.totals->cost);
        t.downloads += m.totals->downloads;
        t.uploads += m.totals->uploads;
    }
    std::vector<chart_item> cost, time;
    for (size_t k = 0; k < periods.size(); k++) {
        const period &p = periods[k];
        // A run of three or more months without calls is one mark, not as
        // many empty slots.
        size_t run = k;
        // Looks ahead from k for months without calls. Charted by year nothing is folded, and the
        // "unknown" period ends a run.
        while (!by_year && run < periods.size() && periods[run].name != "unknown" &&
               periods[run].totals.calls == 0)
            run++;
        // For empty months at 4, 5 and 6, run stops at 7: one mark is added, k becomes 6 and the
        // loop's own step goes on to 7. A run of one or two months falls through, and each keeps
        // its empty slot.
        if (run - k >= 3) {
            std::string title = periods[k].name + " to " + periods[run - 1].name + ": no calls";
            cost.push_back({"\xE2\x80\xA6", 0, "", title, "gap"});
            time.push_back({"\xE2\x80\xA6", 0, "", title, "gap"});
            k = run - 1;
            continue;
        }
        std::string title = totals_title(p.name, p.totals, facts);
        // Both charts get their items in the same step, so a period stands at the same place in
        // each.
        cost.push_back({p.name, cost_value(p.totals.cost), p.totals.cost.text(), title, p.name});
        time.push_back({p.name, static_cast<double>(p.totals.seconds),
                        duration_text(p.totals.seconds), title, p.name});
    }
    const char *per = by_year ? "year" : "month";
    out += "<div class=\"charts\">\n";
    append_column_chart(out, rules, "period-cost", std::string("Cost by ") + per + in_money(facts),
                        "cost", cost, cost_axis);
    append_column_chart(out, rules, "period-time", std::string("Time online by ") + per, "time",
                        time, time_axis);
    out += "</div>\n";
    // Charted by month, the years too, when there are several.
    std::vector<year_row> years = years_of(rows);
    // Charted by year, these charts would repeat the ones above; with a single year there is
    // nothing to compare.
    if (by_year || years.size() < 2)
        return;
    std::vector<chart_item> year_cost, year_time;
    for (const year_row &y : years) {
        std::string title = totals_title(y.year, y.totals, facts);
        year_cost.push_back({y.year, cost_value(y.totals.cost), y.totals.cost.text(), title, y.year});
        year_time.push_back({y.year, static_cast<double>(y.totals.seconds),
                             duration_text(y.totals.seconds), title, y.year});
    }
    out += "<div class=\"charts\">\n";
    append_column_chart(out, rules, "year-cost", "Cost by year" + in_money(facts), "cost", year_cost,
                        cost_axis);
    append_column_chart(out, rules, "year-time", "Time online by year", "time", year_time,
                        time_axis);
    out += "</div>\n";
}

// The calendar of the years with calls: a square a day, shaded by the
// day's cost (by its calls when nothing is priced), a row of weeks a year,
// each month labelled where it begins, the day's figures in its title.
void append_calendar(std::string &out, const summary &s, const run_facts &facts)
{
    using namespace std::chrono;
    // The first and last key are read below, which an empty map does not have.
    if (s.days.empty())
        return;
    // Cost is the measure only when a tariff was read and at least one call is priced; otherwise
    // every square would have the same shade.
    const bool by_cost = !facts.tariff.empty() && s.all.not_priced < s.all.calls;
    // The top of the scale, over all years together, so that equal shades mean equal figures from
    // one year to the next.
    double most = 0;
    for (const auto &[key, t] : s.days)
        most = std::max(most, by_cost ? cost_value(t.cost) : static_cast<double>(t.calls));
    static const char *const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The keys count days from 1 January 1970, as sys_days does. The map is in order, so its ends
    // are the earliest and the latest day.
    int first_year = static_cast<int>(year_month_day(sys_days(days(s.days.begin()->first))).year());
    int last_year = static_cast<int>(year_month_day(sys_days(days(s.days.rbegin()->first))).year());
    out += "<figure class=\"calendar\" id=\"calendar\"><figcaption>" +
           std::string(by_cost ? "Cost by day" + in_money(facts) : "Calls by day") +
           "</figcaption>\n<div class=\"wide\">\n";
    // A year without calls between the first and the last is drawn too, with empty squares.
    for (int y = first_year; y <= last_year; y++) {
        sys_days jan1 = sys_days(year(y) / January / 1);
        // The empty squares before 1 January in its week: 0 for a Monday, 6 for a Sunday. 1
        // January 1994 was a Saturday, so lead is 5.
        int lead = static_cast<int>(weekday(jan1).iso_encoding()) - 1; // Monday first
        out += "<div class=\"cy\"><span class=\"cyl\">" + std::to_string(y) + "</span><div class=\"cal\">";
        for (unsigned m = 1; m <= 12; m++) {
            // Days from 1 January to the first of the month. For February 1994 at is 31, and (31 +
            // 5) / 7 + 1 puts the label over column 6, the week that holds 1 February.
            int at = static_cast<int>((sys_days(year(y) / month(m) / 1) - jan1).count());
            out += "<span class=\"cm\" style=\"grid-column:" + std::to_string((at + lead) / 7 + 1) +
                   " / span 4\">" + month_names[m - 1] + "</span>";
        }
        // The first day of the next year is the exclusive end, so a leap year gets its 366 squares
        // without a special case.
        sys_days end = sys_days(year(y + 1) / January / 1);
        for (sys_days d = jan1; d < end; d += days(1)) {
            int at = static_cast<int>((d - jan1).count()) + lead;
            auto it = s.days.find(d.time_since_epoch().count());
            // A column is a week and a row a weekday; rows start at 2 because the month labels are
            // above them. In 1994, 1 January (at = 5) is in column 1, row 7, and Monday 3 January
            // (at = 7) in column 2, row 2.
            std::string place = "grid-column:" + std::to_string(at / 7 + 1) +
                                ";grid-row:" + std::to_string(at % 7 + 2);
            // A day without calls gets neither a shade nor a title.
            if (it == s.days.end()) {
                out += "<span class=\"cd\" style=\"" + place + "\"></span>";
                continue;
            }
            const call_totals &t = it->second;
            double v = by_cost ? cost_value(t.cost) : static_cast<double>(t.calls);
            // From 0.15 for the least to 1 for the day with the most, so that a day with calls
            // never looks like one without. Half the most gives 0.15 + 0.85 * 0.5 = 0.575. When
            // most is 0 the division is skipped and the shade is 0.15.
            double shade = 0.15 + 0.85 * (most > 0 ? v / most : 0);
            out += "<span class=\"cd\" style=\"" + place + ";--p:" + css_percent(shade) + "\" title=\"" +
                   totals_title(iso_day(year_month_day(d)), t, facts) + "\"></span>";
        }
        out += "</div></div>\n";
    }
    // The legend's 15% and 100% are the two ends of the shade computed above and must change with
    // it.
    out += "</div>\n<p class=\"legend\"><span class=\"lc\" style=\"--p:0%\"></span> no calls "
           "<span class=\"lc\" style=\"--p:15%\"></span> some "
           "<span class=\"lc\" style=\"--p:100%\"></span> the most</p>\n</figure>\n";
}

// Fills the three grids in one pass over the 7 by 24 totals, noting the highest cell of each, and
// then draws them. Day 0 is Monday, as in the summary's weekday_hours.
void append_weekday_chart(std::string &out, std::string &rules, const summary &s,
                          const run_facts &facts)
{
    static const char *const days[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    // Three grids: the calls, the time online and the cost, each cell
    // shaded by what its grid measures.
    struct grids {
        heat_cell calls[7][24], time[7][24], cost[7][24];
    };
    // 3 * 7 * 24 = 504 cells, held in one heap block instead of on the stack and freed on return.
    // The references below only shorten the names.
    auto g = std::make_unique<grids>();
    auto &calls = g->calls;
    auto &time = g->time;
    auto &cost = g->cost;
    // The highest value of the calls, the time and the cost, in that order; most_text has the same
    // value as it is shown.
    double most[3] = {};
    std::string most_text[3];
    for (int day = 0; day < 7; day++) {
        for (int hour = 0; hour < 24; hour++) {
            const call_totals &t = s.weekday_hours[day][hour];
            // The longest text, "Wednesday 23:00 to 23:59", takes 24 characters and its ending
            // null, so 40 are enough.
            char when[40];
            snprintf(when, sizeof when, "%s %02d:00 to %02d:59", days[day], hour, hour);
            std::string title = totals_title(when, t, facts);
            // Every grid's cell carries the number of calls beside its own measure, and the three
            // share one title.
            calls[day][hour] = {t.calls, static_cast<double>(t.calls), count_text(t.calls), title};
            time[day][hour] = {t.calls, static_cast<double>(t.seconds), duration_text(t.seconds),
                               title};
            cost[day][hour] = {t.calls, cost_value(t.cost), t.cost.text(), title};
            const heat_cell *c[3] = {&calls[day][hour], &time[day][hour], &cost[day][hour]};
            // Only a greater value replaces the highest, so of equal cells the first in the week
            // counts; their text is the same.
            for (int k = 0; k < 3; k++)
                if (c[k]->value > most[k]) {
                    most[k] = c[k]->value;
                    most_text[k] = c[k]->value_text;
                }
        }
    }
    // Calls without a readable weekday or hour have no cell. They are named in the first heading
    // only, though they are missing from all three grids.
    std::string left_out;
    if (s.without_weekday_hour > 0)
        left_out = " (" + count_text(s.without_weekday_hour) +
                   (s.without_weekday_hour == 1 ? " call" : " calls") +
                   " whose date or start does not read left out)";
    out += "<div class=\"charts\">\n";
    append_weekday_hours(out, rules, "weekday-hours",
                         "Calls by weekday and hour of the start" + left_out, calls,
                         "the most: " + most_text[0] + " calls");
    append_weekday_hours(out, rules, "weekday-hours-time", "Time online by weekday and hour", time,
                         "the most: " + most_text[1]);
    append_weekday_hours(out, rules, "weekday-hours-cost",
                         "Cost by weekday and hour" + in_money(facts), cost,
                         "the most: " + cost_text_of(most_text[2], facts));
    out += "</div>\n";
}

// label, html and value are written as they are, so the caller escapes what comes from the log.
// value is the bare figure behind a formatted one: a cost shown as "2.50 (3 not priced)" has
// data-value "2.50". When value is empty the attribute is left out.
void cell(std::string &out, const char *label, const std::string &html, bool numeric = false,
          const std::string &value = {})
{
    out += numeric ? "<td class=\"n\"" : "<td";
    out += " data-label=\"";
    out += label;
    out += "\"";
    if (!value.empty())
        out += " data-value=\"" + value + "\"";
    out += ">" + html + "</td>";
}

// Each column is its name, already HTML, and whether it is numeric. With sortable every heading
// gets a data-sort attribute. fold_long_table looks for the <thead> and </thead> written here.
void heading(std::string &out, const std::vector<std::pair<std::string, bool>> &columns,
             bool sortable)
{
    out += "<thead><tr>";
    for (const auto &[name, numeric] : columns) {
        out += numeric ? "<th class=\"n\"" : "<th";
        if (sortable)
            out += " data-sort=\"\"";
        out += " scope=\"col\">";
        out += name;
        out += "</th>";
    }
    out += "</tr></thead>\n";
}

// A long table shows its first rows; the rest are in a table of their own
// (the same headings, its id the first's and "-more") inside a <details>,
// which opens without a script. The table begins at from in out, and ends
// out.
constexpr size_t rows_shown = 50;
// It works by searching the finished HTML, so the table must keep the form its callers write: an
// id in the opening tag, heading()'s <thead>, "<tbody>\n", and each row opened by a bare "<tr>".
void fold_long_table(std::string &out, size_t from, const char *rows_of)
{
    // Each search starts where the one before ended. After a miss the next starts at npos and
    // misses as well, so a single test after the three is enough.
    size_t head_from = out.find("<thead>", from);
    size_t head_to = out.find("</thead>", head_from);
    size_t body = out.find("<tbody>\n", head_to);
    if (head_from == std::string::npos || head_to == std::string::npos ||
        body == std::string::npos)
        return;
    // 8 is the length of "<tbody>\n". Starting behind it keeps the heading's own <tr> out of the
    // count.
    size_t at = body + 8, rows = 0, cut = std::string::npos;
    // cut is set once, at the start of row 51, but the loop runs on to count all rows for the
    // summary's text. The step of 4 passes the "<tr>" just found.
    for (; (at = out.find("<tr>", at)) != std::string::npos; at += 4)
        if (++rows == rows_shown + 1)
            cut = at;
    // 50 rows or fewer: the table stays as it is.
    if (cut == std::string::npos)
        return;
    // The first id after from is the table's own, since it stands in the opening tag. The 4 skips
    // id=" to reach the value.
    size_t id_at = out.find("id=\"", from);
    std::string id = out.substr(id_at + 4, out.find('"', id_at + 4) - id_at - 4);
    // The 8 takes in "</thead>" itself.
    std::string head = out.substr(head_from, head_to + 8 - head_from);
    // rest ends with the table's own closing tags, which now close the second table; the first
    // gets new ones. With 53 rows of "systems", 50 stay and "3 more systems" opens a table with
    // the id "systems-more".
    std::string rest = out.substr(cut);
    out.resize(cut);
    out += "</tbody></table>\n<details><summary>" + count_text(rows - rows_shown) + " more " +
           rows_of + "</summary>\n<table class=\"sortable stack\" id=\"" + id + "-more\">" +
           head + "\n<tbody>\n" + rest + "</details>\n";
}

// Writes the tables in the order they are read: systems, months, years, weekdays, prefixes, the
// calls that stand out, the numbers without a price, and the note on the log's end. months is
// passed in, so the tables and the month charts have the same rows.
void append_tables(std::string &out, const summary &s, const std::vector<month_row> &months,
                   const run_facts &facts, const log_end &end)
{
    std::string cost = "Cost" + in_money(facts);
    // Without calls these tables are left out, but the parts after this block are still tried,
    // each with its own test.
    if (s.all.calls > 0) {
        out += "<h3>By system, most expensive first</h3>\n";
        // Remembers where the table begins, for fold_long_table once it is closed.
        size_t systems_from = out.size();
        out += "<table class=\"sortable stack\" id=\"systems\">";
        heading(out, {{"System", false}, {"Calls", true}, {"Online", true}, {"Average", true},
                      {cost, true}, {"Down", true}, {"Up", true}, {"Last call", false}},
                true);
        out += "<tbody>\n";
        for (const auto &[name, t] : systems_in_order(s)) {
            out += "<tr>";
            cell(out, "System", escaped(*name));
            cell(out, "Calls", count_text(t->calls), true, std::to_string(t->calls));
            cell(out, "Online", duration_text(t->seconds), true, seconds_text(t->seconds));
            // The average is over the calls whose duration is known, not over all of them, and
            // with none known there is nothing to divide by. The "-" then gets the value -1, which
            // is below any real average.
            if (t->known > 0) {
                total_seconds a = average_seconds(t->seconds, t->known);
                cell(out, "Average", duration_text(a), true, seconds_text(a));
            } else {
                cell(out, "Average", "-", true, "-1");
            }
            // No tariff line priced any of its calls, or some of them.
            if (t->not_priced == t->calls)
                cell(out, cost.c_str(), "not priced", true, "-1");
            else if (t->not_priced > 0)
                cell(out, cost.c_str(),
                     t->cost.text() + " (" + count_text(t->not_priced) + " not priced)", true,
                     t->cost.text());
            else
                cell(out, cost.c_str(), t->cost.text(), true, t->cost.text());
            cell(out, "Down", count_text(t->downloads), true, std::to_string(t->downloads));
            cell(out, "Up", count_text(t->uploads), true, std::to_string(t->uploads));
            // A system may have no last day; the cell then shows "-".
            cell(out, "Last call", t->last_day ? iso_day(*t->last_day) : "-");
            out += "</tr>\n";
        }
        out += "</tbody></table>\n";
        // Must come before anything else is appended, since folding moves all of out from row 51
        // on into the second table.
        fold_long_table(out, systems_from, "systems");

        out += "<h3>By month</h3>\n";
        size_t months_from = out.size();
        out += "<table class=\"sortable stack\" id=\"months\">";
        heading(out, {{"Month", false}, {"Calls", true}, {"Online", true}, {cost, true},
                      {"Down", true}, {"Up", true}},
                true);
        out += "<tbody>\n";
        // A month's row, or a year's.
        auto period_row = [&out, &cost](const char *label, const std::string &period,
                                        const call_totals &t) {
            out += "<tr>";
            cell(out, label, period);
            cell(out, "Calls", count_text(t.calls), true, std::to_string(t.calls));
            cell(out, "Online", duration_text(t.seconds), true, seconds_text(t.seconds));
            cell(out, cost.c_str(), t.cost.text(), true, t.cost.text());
            cell(out, "Down", count_text(t.downloads), true, std::to_string(t.downloads));
            cell(out, "Up", count_text(t.uploads), true, std::to_string(t.uploads));
            out += "</tr>\n";
        };
        for (const month_row &m : months)
            period_row("Month", m.month, *m.totals);
        out += "</tbody></table>\n";
        fold_long_table(out, months_from, "months");

        std::vector<year_row> years = years_of(months);
        // A single year would only repeat the totals.
        if (years.size() > 1) {
            out += "<h3>By year</h3>\n<table class=\"sortable stack\" id=\"years\">";
            heading(out, {{"Year", false}, {"Calls", true}, {"Online", true}, {cost, true},
                          {"Down", true}, {"Up", true}},
                    true);
            out += "<tbody>\n";
            for (const year_row &y : years)
                period_row("Year", y.year, y.totals);
            out += "</tbody></table>\n";
        }

        static const char *const weekday_names[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
        out += "<h3>By weekday</h3>\n<table class=\"sortable stack\" id=\"weekdays\">";
        heading(out, {{"Weekday", false}, {"Calls", true}, {"Online", true}, {cost, true}}, true);
        out += "<tbody>\n";
        // There are always seven rows, Monday first, so a weekday without calls shows its zeros.
        for (int day = 0; day < 7; day++) {
            call_totals t = weekday_totals(s, day);
            out += "<tr>";
            cell(out, "Weekday", weekday_names[day]);
            cell(out, "Calls", count_text(t.calls), true, std::to_string(t.calls));
            cell(out, "Online", duration_text(t.seconds), true, seconds_text(t.seconds));
            cell(out, cost.c_str(), t.cost.text(), true, t.cost.text());
            out += "</tr>\n";
        }
        out += "</tbody></table>\n";

        out += "<h3>By dialling prefix, most expensive first</h3>\n";
        size_t prefixes_from = out.size();
        out += "<table class=\"sortable stack\" id=\"prefixes\">";
        heading(out, {{"Prefix", false}, {"Calls", true}, {"Online", true}, {cost, true},
                      {"Unknown duration", true}},
                true);
        out += "<tbody>\n";
        for (const auto &[prefix, t] : prefixes_in_order(s)) {
            out += "<tr>";
            // A number without a prefix has the empty string as its key, which would leave the
            // cell blank.
            cell(out, "Prefix", prefix->empty() ? std::string("(none)") : escaped(*prefix));
            cell(out, "Calls", count_text(t->calls), true, std::to_string(t->calls));
            cell(out, "Online", duration_text(t->seconds), true, seconds_text(t->seconds));
            cell(out, cost.c_str(), t->cost.text(), true, t->cost.text());
            // The calls less those of known duration: 10 calls with 8 known give 2. known must not
            // be above calls here, as the counts are unsigned.
            cell(out, "Unknown duration", count_text(t->calls - t->known), true,
                 std::to_string(t->calls - t->known));
            out += "</tr>\n";
        }
        out += "</tbody></table>\n";
        fold_long_table(out, prefixes_from, "prefixes");
    }

    // The calls that stand out.
    for (auto [title, id, list] :
         {std::tuple{"Longest calls", "longest", &s.standing.longest},
          std::tuple{"Most expensive calls", "costliest", &s.standing.costliest}}) {
        // No heading is written over an empty list.
        if (list->empty())
            continue;
        out += std::string("<h3>") + title + "</h3>\n<table class=\"stack\" id=\"" + id + "\">";
        // Not sortable: the rows stay in the order of the list.
        heading(out, {{"System", false}, {"Date", false}, {"Start", false}, {"Online", true},
                      {"Price" + in_money(facts), true}},
                false);
        out += "<tbody>\n";
        for (const auto &[key, r] : *list) {
            export_facts f = facts_of(r);
            out += "<tr>";
            cell(out, "System", escaped(system_of(r.c)));
            // A date that is no day is shown as the log has it.
            cell(out, "Date", f.dated ? iso_day(f.day) : escaped(r.c.date.view()));
            cell(out, "Start", escaped(r.c.time.view()));
            cell(out, "Online", escaped(r.c.online.view()), true);
            // The price text can be padded with blanks for the listing's column, which are taken
            // off here. A text of blanks only becomes empty, since erase then gets npos as its
            // length.
            std::string price(r.price_text.view());
            price.erase(0, price.find_first_not_of(' '));
            cell(out, ("Price" + in_money(facts)).c_str(), price, true);
            out += "</tr>\n";
        }
        out += "</tbody></table>\n";
    }

    // Without a tariff every number would be in the list of unpriced ones, so one sentence takes
    // its place. With a tariff, the list appears only when it has entries.
    if (facts.tariff.empty()) {
        out += "<p class=\"note\">No tariff file was read: no call is priced.</p>\n";
    } else if (!s.unpriced.empty()) {
        out += "<h3>Numbers the tariff does not price</h3>\n";
        size_t unpriced_from = out.size();
        out += "<table class=\"sortable stack\" id=\"unpriced\">";
        heading(out, {{"Number", false}, {"Calls", true}, {"Online", true}, {"Prefix", false}},
                true);
        out += "<tbody>\n";
        for (const auto &[phone, n] : s.unpriced) {
            out += "<tr>";
            cell(out, "Number", escaped(phone));
            cell(out, "Calls", count_text(n.calls), true, std::to_string(n.calls));
            cell(out, "Online", duration_text(n.seconds), true, seconds_text(n.seconds));
            cell(out, "Prefix", escaped(n.prefix));
            out += "</tr>\n";
        }
        out += "</tbody></table>\n";
        fold_long_table(out, unpriced_from, "numbers");
    }
    std::string note = log_end_note(end);
    if (!note.empty())
        out += "<p class=\"note\">" + note + "</p>\n";
}

// A row of transfers spans every column but the first.
constexpr auto transfer_row_text = [] {
    // Built at compile time from the number of columns, so a column added to export_columns widens
    // the cell by itself.
    constexpr std::string_view before = "<tr class=\"transfer\"><td></td><td colspan=\"";
    constexpr size_t spanned = std::size(export_columns) - 1;
    static_assert(spanned < 100);
    // Room for the text, two digits of the column count and the closing quote and bracket.
    std::array<char, before.size() + 2 + 2> text{};
    size_t at = 0;
    for (char c : before)
        text[at++] = c;
    // The tens digit is written only when there is one: 11 gives "11" and 9 gives "9". at then
    // holds the length in use, which can be one less than the array.
    if (spanned >= 10)
        text[at++] = static_cast<char>('0' + spanned / 10);
    text[at++] = static_cast<char>('0' + spanned % 10);
    text[at++] = '"';
    text[at++] = '>';
    return std::pair{text, at};
}();
// Views the array above, which lives as long as the program, so the view stays valid.
constexpr std::string_view transfer_row(transfer_row_text.first.data(), transfer_row_text.second);

// A cell of a connection's row, under its column's heading (and the
// money's name, for a price).
void connection_cell(std::string &text, column c, std::string_view value, bool html,
                     std::string_view money = {})
{
    // When html is true, value is log text to be escaped; when false it is written as it is, which
    // suits digits. money goes into the attribute unescaped, so it must already be HTML.
    const export_column &col = column_of(c);
    text += col.numeric ? "<td class=\"n\" data-label=\"" : "<td data-label=\"";
    text += col.heading;
    text += money;
    text += "\">";
    if (html)
        append_html(text, value);
    else
        text += value;
    text += "</td>";
}

// shown runs on from the call for the downloads to the one for the uploads. The limit of
// page_transfers therefore covers both together, and the dot between two transfers also stands
// between the last download and the first upload.
template <class T>
void append_transfers(std::string &out, const transfer_list<T> &list, const char *arrow,
                      size_t &shown)
{
    for (size_t i = 0; i < list.size() && shown < page_transfers; i++, shown++) {
        if (shown > 0)
            out += " \xC2\xB7 ";
        out += arrow;
        out += ' ';
        append_html(out, list[i].file);
        out += " \xE2\x80\x94 ";
        append_html(out, list[i].protocol);
        out += ", " + std::to_string(list[i].cps) + " cps";
    }
}

// The HTML page as an output. begin keeps the run's facts, format turns each connection into rows
// of HTML, take_text keeps the latest of these texts, and end writes the whole page from them and
// from the base class's summary_. Nothing reaches the stream before end; finish then closes it.
class page : public summing_output {
public:
    explicit page(std::unique_ptr<out_stream> s) : out_(std::move(s)) {}

    // The page shows a connection's first transfers, the downloads first.
    size_t wants_transfers() const override { return page_transfers; }

    void begin(const run_facts &facts) override
    {
        // A copy, because format and end need the facts after begin has returned. money_ is made
        // once here, not for every row.
        facts_ = facts;
        money_ = in_money(facts);
    }

    // A connection's rows: the CSV's columns, then its transfers.
    void format(const call_record &r, std::string &text) const override
    {
        // text may already hold other connections, so the place of this one's length is kept. The
        // length is not known yet: four zero bytes hold its place until the rows are done.
        size_t at = text.size();
        text.append(length_size, '\0');
        text += "<tbody class=\"call\"><tr class=\"call\">";
        // Counts the fields as they come and so gives each its column. This holds only while the
        // shared fields are the first columns, in the same order; downloads, uploads and settings
        // are added after them.
        size_t at_column = 0;
        // A price no tariff line gave says so (the listing, the CSV and the
        // JSON keep their 0.00).
        const bool priced = r.tariff_line != 0;
        const std::string &money = money_;
        for_shared_fields(r, [&text, &at_column, priced, &money](const export_field &f) {
            auto c = static_cast<column>(at_column++);
            if (c == column::price)
                connection_cell(text, c, priced ? f.value : "not priced", true, money);
            else
                connection_cell(text, c, f.value, true);
        });
        // These are the connection's full counts, which can be above the number of transfers in
        // its lists.
        connection_cell(text, column::downloads, std::to_string(r.downloads), false);
        connection_cell(text, column::uploads, std::to_string(r.uploads), false);
        connection_cell(text, column::settings, r.c.bbs_settings, true);
        text += "</tr>\n";
        size_t shown = 0;
        // Its transfers on one line.
        size_t all = r.downloads + r.uploads;
        // A connection without transfers has no second row.
        if (all > 0) {
            text += transfer_row;
            append_transfers(text, r.c.down, "\xE2\x86\x93", shown);
            append_transfers(text, r.c.up, "\xE2\x86\x91", shown);
            // all counts every transfer and shown those written: of 12 with 5 shown, the text ends
            // with "and 7 more transfers".
            if (all > shown)
                text += " \xC2\xB7 and " + std::to_string(all - shown) +
                        " more transfers, which the CSV (/C) and the JSON (/J) have";
            text += "</td></tr>\n";
        }
        text += "</tbody>\n";
        // The length leaves out its own four bytes. It is copied with memcpy because at can be any
        // offset, aligned or not, and both readers take it back in the same way.
        auto size = static_cast<uint32_t>(text.size() - at - length_size);
        memcpy(&text[at], &size, length_size);
    }

    // The texts of the last batches are kept, as many as hold the last
    // page_connections connections; older ones go as later ones come.
    void take_text(std::string_view text) override
    {
        // Goes from length to length to count the connections without looking at their HTML. Rows
        // of 300 and 200 bytes take at from 0 to 304 to 508, which is 2 connections. text must be
        // what format wrote, whole connections only.
        batch b;
        for (size_t at = 0; at + length_size <= text.size(); b.rows++) {
            uint32_t size;
            memcpy(&size, text.data() + at, length_size);
            at += length_size + size;
        }
        b.text.assign(text);
        // rows_ falls again when a batch is dropped, while written_ keeps the total; their
        // difference is what the page no longer has.
        rows_ += b.rows;
        written_ += b.rows;
        batches_.push_back(std::move(b));
        // The oldest batch goes only if the others still hold enough. Were page_connections 1000,
        // three batches of 400 would all stay (1200 - 400 = 800); a fourth makes 1600 and drops
        // one, as 1200 remain. A lone batch gives 0 and stays, so with a limit above 0 the deque
        // is never emptied.
        while (rows_ - batches_.front().rows >= page_connections) {
            rows_ -= batches_.front().rows;
            batches_.pop_front();
        }
    }

    void end(const log_end &end) override
    {
        // The page is built in memory and goes out in one write.
        std::string out;
        write_page(out, end);
        out_bytes(out_.get(), out);
    }

    int finish() override { return close_out(out_); }

private:
    void write_page(std::string &out, const log_end &end) const
    {
        // The base class's totals, which must be complete by now; that is why the page is written
        // at the end and not as the connections come.
        const summary &s = summary_;
        auto first = summary_first(s, facts_), last = summary_last(s, facts_);
        std::string days = summary_days_text(first, last);
        std::string log = name_html(facts_.log) + more_logs_text(facts_.logs.size());
        std::string tariff = facts_.tariff.empty() ? "no tariff file" : "tariff " + name_html(facts_.tariff);

        // The body first: its charts give the rules that go in the style.
        std::string body, rules;
        body += "<header>\n<h1>Calls of " + log + "</h1>\n";
        // The names are listed in the order of facts_.logs, and the line is left out when that
        // list is empty.
        if (!facts_.logs.empty()) {
            body += "<p class=\"sub\">Read as one: ";
            for (size_t i = 0; i < facts_.logs.size(); i++)
                body += (i == 0 ? "" : ", ") + name_html(facts_.logs[i].name);
            body += "</p>\n";
        }
        body += "<p class=\"sub\">" + days + " \xC2\xB7 " + tariff + "</p>\n";
        const call_totals &all = s.all;
        body += "<ul class=\"figures\">\n";
        // value and label are HTML already. key marks the figure in data-key, apart from the
        // label, whose wording can vary as the cost's does.
        auto figure = [&body](const char *key, const std::string &value, const std::string &label) {
            body += "<li><span class=\"value\" data-key=\"";
            body += key;
            body += "\">" + value + "</span><span class=\"label\">" + label + "</span></li>\n";
        };
        figure("connections", count_text(all.calls), "connections");
        figure("systems", count_text(s.systems.size()), "systems");
        figure("seconds", duration_text(all.seconds), "time online");
        figure("cost", all.cost.text(),
               facts_.currency.empty() ? std::string("cost") : "cost in " + escaped(facts_.currency));
        figure("downloads", count_text(all.downloads), "files down");
        figure("uploads", count_text(all.uploads), "files up");
        body += "</ul>\n";
        // Said only when one of the two counts is not 0; then both are given, so one of them may
        // read 0.
        if (all.calls != all.known || s.not_priced > 0)
            body += "<p class=\"sub\">" + count_text(all.calls - all.known) +
                    " of unknown duration, " + count_text(s.not_priced) + " not priced</p>\n";
        body += "</header>\n<main>\n";

        // Made once for both the charts and the tables, from the first day to the last.
        std::vector<month_row> months = months_in_order(s, first, last);
        if (all.calls == 0) {
            // Nothing to chart: said once, with the range asked for.
            // A day is not broken at its dashes.
            std::string none = no_connections_text(facts_, end);
            // Every day after "from " or " to ".
            for (std::string_view before : {std::string_view("from "), std::string_view(" to ")})
                for (size_t at = 0; (at = none.find(before, at)) != std::string::npos;) {
                    // at now stands on the day's first character. The end tag goes in before the
                    // start tag, because inserting the start tag first would shift the place of
                    // the end. A day of iso_day_size characters has to follow each of the two
                    // words.
                    at += before.size();
                    none.insert(at + iso_day_size, "</span>");
                    none.insert(at, "<span class=\"day\">");
                    // Past the day and the 18 + 7 = 25 characters of the two tags, so the search
                    // goes on behind them.
                    at += iso_day_size + 25;
                }
            body += "<p class=\"note\" id=\"none\">" + none + ".</p>\n";
            // A heading with nothing under it is left out.
            std::string tables;
            // Built apart from the body, so that the section's heading is written only if
            // something came of it.
            append_tables(tables, s, months, facts_, end);
            if (!tables.empty())
                body += "<section>\n<h2>Figures</h2>\n" + tables + "</section>\n";
        } else {
            // Each link needs the section with the same id below.
            body += "<nav class=\"contents\"><a href=\"#part-systems\">Systems</a> \xC2\xB7 "
                    "<a href=\"#part-months\">Months</a> \xC2\xB7 "
                    "<a href=\"#part-hours\">Weekdays and hours</a> \xC2\xB7 "
                    "<a href=\"#part-figures\">Figures</a> \xC2\xB7 "
                    "<a href=\"#part-connections\">Connections</a></nav>\n";
            body += "<section id=\"part-systems\">\n<h2>Systems</h2>\n";
            append_system_charts(body, rules, s, facts_);
            body += "</section>\n<section id=\"part-months\">\n<h2>Months</h2>\n";
            append_month_charts(body, rules, months, facts_);
            body += "</section>\n<section id=\"part-hours\">\n<h2>Weekdays and hours</h2>\n";
            append_weekday_chart(body, rules, s, facts_);
            append_calendar(body, s, facts_);
            body += "</section>\n<section id=\"part-figures\">\n<h2>Figures</h2>\n";
            append_tables(body, s, months, facts_, end);
            body += "</section>\n";
        }
        body += "<section id=\"part-connections\">\n<h2>Connections</h2>\n";
        // batches_ can hold more than page_connections, because whole batches are kept.
        uint64_t shown = std::min<uint64_t>(rows_, page_connections);
        if (written_ > shown)
            body += "<p class=\"note\">The last " + count_text(shown) + " of " +
                    count_text(written_) + " connections: " + count_text(written_ - shown) +
                    " earlier ones are left out, which the CSV (/C) and the JSON (/J) have.</p>\n";
        if (shown > 0) {
            body += "<table id=\"connections\">";
            // The price's heading names the money.
            std::vector<std::pair<std::string, bool>> headings;
            // The price column is found by its address, which works because column_of returns a
            // reference into export_columns itself. Comparing with a copy would never match.
            for (const export_column &col : export_columns)
                headings.push_back({std::string(col.heading) +
                                        (&col == &column_of(column::price) ? in_money(facts_) : ""),
                                    col.numeric});
            heading(body, headings, false);
            // The connections of the oldest batch that are over the limit: with 1200 kept and 1000
            // shown, the first 200 are passed over.
            uint64_t skip = rows_ - shown;
            for (const batch &b : batches_) {
                // The same walk as in take_text. Only the rows are appended, without their length;
                // each connection brings its own <tbody>, so the table opens none.
                for (size_t at = 0; at + length_size <= b.text.size();) {
                    uint32_t size;
                    memcpy(&size, b.text.data() + at, length_size);
                    if (skip > 0)
                        skip--;
                    else
                        body.append(b.text, at + length_size, size);
                    at += length_size + size;
                }
            }
            body += "</table>\n";
        } else {
            body += "<p>No connection.</p>\n";
        }
        body += "</section>\n</main>\n<script>";
        // Each table in a box of its own, which scrolls when the table is
        // wider than the page (no log's text holds a raw "<table": it is
        // escaped).
        for (size_t at = 0; (at = body.find("<table", at)) != std::string::npos;) {
            // The tag is 18 characters and "<table" 6, so the step of 24 ends just behind the
            // table found. A shorter step would find the same table again and never finish.
            body.insert(at, "<div class=\"wide\">");
            at += 24;
        }
        for (size_t at = 0; (at = body.find("</table>", at)) != std::string::npos;) {
            // 8 characters of "</table>" and 6 of "</div>" make the step of 14.
            body.insert(at + 8, "</div>");
            at += 14;
        }
        // Added after the tables are wrapped, so that the two loops cannot change the script.
        // Nothing may stand between the script and its tags, not even a newline: its hash is
        // written in the head, and a hash fits only the exact text.
        body += page_style::sorting;
        body += "</script>\n</body>\n</html>\n";

        // The charset comes first in the head, because a browser looks for it only in the first
        // 1024 bytes.
        out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        out += page_style::policy_before;
        out.append(page_style::sorting_hash.data(), page_style::sorting_hash.size());
        out += page_style::policy_after;
        // The empty data: icon keeps browsers from asking for a favicon.
        out += "<link rel=\"icon\" href=\"data:,\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<meta name=\"color-scheme\" content=\"light dark\">\n"
               "<meta name=\"generator\" content=\"korven " KORVEN_VERSION "\">\n";
        // log is HTML already, escaped by name_html, so it is not escaped again here.
        out += "<title>Calls of " + log + ", " + days + "</title>\n";
        out += "<style>";
        out += page_style::style;
        out += chart_style();
        // The charts' own rules come last, so they win over the general ones of equal weight.
        out += rules;
        out += "</style>\n</head>\n<body>\n";
        out += body;
    }

    std::unique_ptr<out_stream> out_;
    run_facts facts_;
    std::string money_; // " (EUR)" after a price's label, when the tariff names its money
    // A batch's rows, each after its length.
    struct batch {
        std::string text;
        uint64_t rows = 0;
    };
    // The oldest batch is at the front, where take_text drops it; write_page reads from front to
    // back, which keeps the connections in their order.
    std::deque<batch> batches_;
    uint64_t rows_ = 0;    // in batches_
    uint64_t written_ = 0; // connections taken
};

} // namespace

void append_html(std::string &out, std::string_view bytes)
{
    // Most of a log is ASCII: then the bytes are their own UTF-8.
    bool ascii = true;
    // Looks at every byte without stopping early; an empty text counts as ASCII.
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        append_escaped(out, bytes);
        return;
    }
    // Converting comes first and escaping second: the byte 0x84 becomes the two bytes of "ä", both
    // above 0x7F, which the escaping leaves alone.
    std::string utf8;
    append_cp437_as_utf8(utf8, bytes);
    append_escaped(out, utf8);
}

std::unique_ptr<call_output> page_output(std::unique_ptr<out_stream> s)
{
    // The page takes over the stream and holds it until finish closes it.
    return std::make_unique<page>(std::move(s));
}
