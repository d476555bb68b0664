// The page.
#include "outputs/page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "bytes/cp437.h"
#include "clock/day.h"
#include "outputs/export_fields.h"
#include "outputs/open_output.h"
#include "outputs/summary.h"
#include "settings/settings.h"

namespace {

// The systems the bar charts show one by one; the rest are one bar.
constexpr size_t systems_charted = 15;

// Past this many months the column charts show years.
constexpr size_t months_charted = 60;

// Each connection's rows in the text formatted for a batch come after
// their length, in this many bytes.
constexpr size_t length_size = 4;

constexpr std::string_view style = R"css(
:root { --ink: #1d2430; --muted: #5b6472; --paper: #ffffff; --rule: #d9dee5;
  --cost: #2f6db5; --time: #c26a1b; --band: #f3f5f8; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e6e9ee; --muted: #a3abb8; --paper: #15191f; --rule: #363d48;
    --cost: #6ea8f0; --time: #f0a35e; --band: #1e242c; } }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 72rem; padding: 1.5rem 1rem 3rem; background: var(--paper);
  color: var(--ink); font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
h1 { font-size: 1.75rem; margin: 0 0 .25rem; line-height: 1.2; }
h2 { font-size: 1.3rem; margin: 2.5rem 0 .75rem; border-bottom: 1px solid var(--rule); }
h3 { font-size: 1.05rem; margin: 1.25rem 0 .5rem; color: var(--muted); font-weight: 600; }
p.sub { margin: 0; color: var(--muted); }
.figures { display: grid; grid-template-columns: repeat(auto-fit, minmax(10.5rem, 1fr)); gap: .75rem;
  margin: 1.5rem 0 0; padding: 0; list-style: none; }
.figures li { background: var(--band); border-radius: .5rem; padding: .75rem 1rem; }
.figures .value { display: block; font-size: 1.4rem; font-weight: 650; line-height: 1.25;
  font-variant-numeric: tabular-nums; overflow-wrap: anywhere; }
.figures .label { color: var(--muted); font-size: .9rem; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(22rem, 1fr)); gap: 1rem; }
figure { margin: 0; overflow-x: auto; }
figcaption { font-weight: 600; margin-bottom: .25rem; }
svg { width: 100%; min-width: 34rem; height: auto; display: block; }
svg text { fill: var(--ink); font: 13px system-ui, sans-serif; }
svg .axis { stroke: var(--muted); stroke-width: 1; }
svg .grid { stroke: var(--rule); stroke-width: 1; }
svg .cost { fill: var(--cost); }
svg .time { fill: var(--time); }
svg .tick { fill: var(--muted); font-size: 12px; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; font-size: .92rem; }
th, td { padding: .3rem .6rem; border-bottom: 1px solid var(--rule); text-align: left;
  vertical-align: top; }
th { font-weight: 600; white-space: nowrap; }
th[data-sort] { cursor: pointer; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
#connections td { white-space: nowrap; }
#connections td.wrap { white-space: normal; min-width: 9rem; }
tr.transfer td { border-bottom: 0; white-space: normal; color: var(--muted); font-size: .85rem; padding-top: 0; }
tbody.call:nth-of-type(even) { background: var(--band); }
p.note { background: var(--band); border-left: 4px solid var(--time); padding: .5rem .75rem; }
@media print {
  :root { --ink: #000; --muted: #333; --paper: #fff; --rule: #999; --band: #fff; }
  body { max-width: none; padding: 0; font-size: 11pt; }
  h2 { break-after: avoid; } figure, tr { break-inside: avoid; } }
)css";

// Sorts a summary table by the column whose heading is clicked; a number
// column by its data-value. Without scripts the tables read as they are.
constexpr std::string_view sorting = R"js(
document.querySelectorAll("table.sortable").forEach(function (table) {
  table.querySelectorAll("th[data-sort]").forEach(function (th, col) {
    th.addEventListener("click", function () {
      var body = table.tBodies[0], rows = Array.prototype.slice.call(body.rows);
      var down = th.getAttribute("aria-sort") !== "descending";
      rows.sort(function (a, b) {
        var x = a.cells[col], y = b.cells[col];
        var p = x.getAttribute("data-value"), q = y.getAttribute("data-value");
        var d = p !== null && q !== null ? parseFloat(p) - parseFloat(q)
                                         : x.textContent.localeCompare(y.textContent);
        return down ? -d : d;
      });
      rows.forEach(function (r) { body.appendChild(r); });
      table.querySelectorAll("th").forEach(function (h) { h.removeAttribute("aria-sort"); });
      th.setAttribute("aria-sort", down ? "descending" : "ascending");
    });
  });
});
)js";

// What a byte of text becomes in HTML: 0 for itself, 1 for a reference,
// 2 for U+FFFD (a control byte, which no HTML text holds).
struct html_bytes {
    uint8_t how[256];
    constexpr html_bytes() : how()
    {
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
    size_t from = 0;
    for (size_t i = 0; i < utf8.size(); i++) {
        uint8_t how = html_table.how[static_cast<unsigned char>(utf8[i])];
        if (how == 0)
            continue;
        out.append(utf8.substr(from, i - from));
        from = i + 1;
        if (how == 2) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        switch (utf8[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += "&#39;"; break;
        }
    }
    out.append(utf8.substr(from));
}

// A name the system gave (a file's, the tariff's): UTF-8 when it is, else
// code page 437.
std::string name_html(std::string_view name)
{
    std::string out;
    if (is_utf8(name))
        append_escaped(out, name);
    else
        append_html(out, name);
    return out;
}

std::string count_text(uint64_t n)
{
    std::string digits = std::to_string(n), text;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

double cost_value(const decimal_sum &cost)
{
    return std::strtod(cost.text().c_str(), nullptr);
}

std::string number(double v)
{
    char text[40];
    snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// One bar or column: its label, its length as a number, the value written
// beside it and the exact figures of its title.
struct chart_item {
    std::string label; // HTML already
    double value;
    std::string value_text;
    std::string title; // HTML already
    std::string key;   // HTML already: what the test and a script find it by
};

// Round steps for an axis of values up to top: 1, 2 or 5 times a power of
// ten, about four of them.
double axis_step(double top)
{
    if (!(top > 0) || !std::isfinite(top))
        return 1;
    double raw = top / 4, power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

// Round steps for an axis of seconds up to top: minutes, quarters, hours,
// parts of a day, days, about four of them.
double time_step(double top)
{
    static constexpr double steps[] = {60,    120,   300,   600,    900,    1800,  3600,
                                       7200,  10800, 21600, 43200,  86400,  172800,
                                       432000, 864000};
    if (!(top > 0) || !std::isfinite(top))
        return 60;
    for (double s : steps)
        if (s * 4 >= top)
            return s;
    return axis_step(top / 3600) * 3600;
}

// Draws an axis: the step between its ticks for values up to top, and the
// text of a tick.
struct axis {
    double (*step)(double top);
    std::string (*tick)(double value);
};

std::string cost_tick(double v)
{
    char text[48];
    snprintf(text, sizeof text, v >= 1e6 ? "%.3g" : "%.0f", v);
    return text;
}

// A tick of time as hours and minutes: "0:30", "12:00", "1200:00".
std::string hours_tick(double seconds)
{
    auto minutes = static_cast<long long>(std::llround(seconds / 60));
    char text[48];
    snprintf(text, sizeof text, "%lld:%02lld", minutes / 60, minutes % 60);
    return text;
}

constexpr axis cost_axis{axis_step, cost_tick};
constexpr axis time_axis{time_step, hours_tick};

// The step of a chart's axis and its top: the first whole number of steps
// at or above the largest value, and one step at least.
std::pair<double, double> top_of_scale(const std::vector<chart_item> &items, const axis &scale)
{
    double top = 0;
    for (const chart_item &i : items)
        top = std::max(top, i.value);
    double step = scale.step(top);
    return {step, std::max(step, std::ceil(top / step) * step)};
}

// Horizontal bars, one a row, the label on the left and the value at the
// bar's end, with an axis below.
void append_bars(std::string &out, const std::string &caption, const char *kind,
                 const std::vector<chart_item> &items, const axis &scale)
{
    const double left = 170, right = 520, row = 26, top_gap = 8;
    auto [step, scale_top] = top_of_scale(items, scale);
    double height = top_gap + row * static_cast<double>(items.size()) + 34;
    out += "<figure><figcaption>" + caption + "</figcaption>\n";
    out += "<svg viewBox=\"0 0 640 " + number(height) + "\" role=\"img\" aria-label=\"" + caption +
           "\">\n";
    for (double t = 0; t <= scale_top * (1 + 1e-9); t += step) {
        double x = left + (right - left) * t / scale_top;
        out += "<line class=\"grid\" x1=\"" + number(x) + "\" y1=\"" + number(top_gap) + "\" x2=\"" +
               number(x) + "\" y2=\"" + number(height - 26) + "\"/>";
        out += "<text class=\"tick\" x=\"" + number(x) + "\" y=\"" + number(height - 10) +
               "\" text-anchor=\"middle\">" + scale.tick(t) + "</text>\n";
    }
    for (size_t k = 0; k < items.size(); k++) {
        const chart_item &i = items[k];
        double y = top_gap + row * static_cast<double>(k);
        double w = scale_top > 0 ? (right - left) * std::max(0.0, i.value) / scale_top : 0;
        out += "<g><title>" + i.title + "</title>";
        out += "<text x=\"" + number(left - 8) + "\" y=\"" + number(y + 17) +
               "\" text-anchor=\"end\">" + i.label + "</text>";
        out += "<rect class=\"bar " + std::string(kind) + "\" data-key=\"" + i.key + "\" x=\"" +
               number(left) + "\" y=\"" + number(y + 4) + "\" width=\"" + number(w) +
               "\" height=\"18\"/>";
        out += "<text x=\"" + number(left + w + 6) + "\" y=\"" + number(y + 17) + "\">" +
               i.value_text + "</text></g>\n";
    }
    out += "<line class=\"axis\" x1=\"" + number(left) + "\" y1=\"" + number(top_gap) + "\" x2=\"" +
           number(left) + "\" y2=\"" + number(height - 26) + "\"/>\n";
    out += "</svg></figure>\n";
}

// Columns in order, the value above each and the label below, with an axis
// on the left.
void append_columns(std::string &out, const std::string &caption, const char *kind,
                    const std::vector<chart_item> &items, const axis &scale)
{
    const double left = 64, right = 790, plot_top = 30, plot_bottom = 250;
    auto [step, scale_top] = top_of_scale(items, scale);
    double n = std::max<double>(1, static_cast<double>(items.size()));
    double width = (right - left) / n;
    bool narrow = width < 46;
    double height = plot_bottom + (narrow ? 70 : 26);
    out += "<figure><figcaption>" + caption + "</figcaption>\n";
    out += "<svg viewBox=\"0 0 800 " + number(height) + "\" role=\"img\" aria-label=\"" + caption +
           "\">\n";
    for (double t = 0; t <= scale_top * (1 + 1e-9); t += step) {
        double y = plot_bottom - (plot_bottom - plot_top) * t / scale_top;
        out += "<line class=\"grid\" x1=\"" + number(left) + "\" y1=\"" + number(y) + "\" x2=\"" +
               number(right) + "\" y2=\"" + number(y) + "\"/>";
        out += "<text class=\"tick\" x=\"" + number(left - 6) + "\" y=\"" + number(y + 4) +
               "\" text-anchor=\"end\">" + scale.tick(t) + "</text>\n";
    }
    for (size_t k = 0; k < items.size(); k++) {
        const chart_item &i = items[k];
        double x = left + width * static_cast<double>(k);
        double h = scale_top > 0 ? (plot_bottom - plot_top) * std::max(0.0, i.value) / scale_top : 0;
        double mid = x + width / 2;
        out += "<g><title>" + i.title + "</title>";
        out += "<rect class=\"column " + std::string(kind) + "\" data-key=\"" + i.key + "\" x=\"" +
               number(x + width * 0.15) + "\" y=\"" + number(plot_bottom - h) + "\" width=\"" +
               number(width * 0.7) + "\" height=\"" + number(h) + "\"/>";
        if (narrow) {
            out += "<text x=\"" + number(mid + 4) + "\" y=\"" + number(plot_bottom - h - 4) +
                   "\" transform=\"rotate(-90 " + number(mid + 4) + " " + number(plot_bottom - h - 4) +
                   ")\">" + i.value_text + "</text>";
            out += "<text x=\"" + number(mid + 4) + "\" y=\"" + number(plot_bottom + 8) +
                   "\" text-anchor=\"end\" transform=\"rotate(-90 " + number(mid + 4) + " " +
                   number(plot_bottom + 8) + ")\">" + i.label + "</text></g>\n";
        } else {
            out += "<text x=\"" + number(mid) + "\" y=\"" + number(plot_bottom - h - 6) +
                   "\" text-anchor=\"middle\">" + i.value_text + "</text>";
            out += "<text x=\"" + number(mid) + "\" y=\"" + number(plot_bottom + 18) +
                   "\" text-anchor=\"middle\">" + i.label + "</text></g>\n";
        }
    }
    out += "<line class=\"axis\" x1=\"" + number(left) + "\" y1=\"" + number(plot_bottom) +
           "\" x2=\"" + number(right) + "\" y2=\"" + number(plot_bottom) + "\"/>\n";
    out += "</svg></figure>\n";
}

std::string escaped(std::string_view bytes)
{
    std::string out;
    append_html(out, bytes);
    return out;
}

// A name cut for a chart's label, with an ellipsis when cut.
std::string label_of(std::string_view name)
{
    constexpr size_t most = 22;
    if (name.size() <= most)
        return escaped(name);
    return escaped(name.substr(0, most - 1)) + "\xE2\x80\xA6";
}

std::string totals_title(const std::string &what, const call_totals &t)
{
    return what + ": " + count_text(t.calls) + (t.calls == 1 ? " call, " : " calls, ") +
           duration_text(t.seconds) + " online, cost " + t.cost.text() + ", " +
           count_text(t.downloads) + " down, " + count_text(t.uploads) + " up";
}

// The systems' bar charts: the first systems_charted, then the rest as one.
void append_system_charts(std::string &out, const summary &s)
{
    auto order = systems_in_order(s);
    std::vector<chart_item> cost, time;
    call_totals others;
    size_t rest = 0;
    for (size_t k = 0; k < order.size(); k++) {
        const auto &[name, t] = order[k];
        if (k >= systems_charted) {
            others.calls += t->calls;
            others.seconds += t->seconds;
            others.cost.add(t->cost);
            others.downloads += t->downloads;
            others.uploads += t->uploads;
            rest++;
            continue;
        }
        std::string title = totals_title(escaped(*name), *t);
        cost.push_back({label_of(*name), cost_value(t->cost), t->cost.text(), title, escaped(*name)});
        time.push_back({label_of(*name), static_cast<double>(t->seconds), duration_text(t->seconds),
                        title, escaped(*name)});
    }
    if (rest > 0) {
        std::string label = "others (" + std::to_string(rest) + ")";
        std::string title = totals_title(label, others);
        cost.push_back({label, cost_value(others.cost), others.cost.text(), title, "others"});
        time.push_back({label, static_cast<double>(others.seconds), duration_text(others.seconds),
                        title, "others"});
    }
    out += "<div class=\"charts\">\n";
    append_bars(out, "Cost by system", "cost", cost, cost_axis);
    append_bars(out, "Time online by system", "time", time, time_axis);
    out += "</div>\n";
}

// The months' column charts: every month of the range, or every year of
// it when it spans more than months_charted; dates that are no day last.
void append_month_charts(std::string &out, const summary &s, const std::vector<month_row> &rows)
{
    struct period {
        std::string name;
        call_totals totals;
    };
    std::vector<period> periods;
    size_t dated = 0;
    for (const month_row &m : rows)
        dated += m.month != "unknown";
    bool by_year = dated > months_charted;
    for (const month_row &m : rows) {
        std::string name = by_year && m.month != "unknown" ? m.month.substr(0, 4) : m.month;
        if (periods.empty() || periods.back().name != name)
            periods.push_back({name, {}});
        call_totals &t = periods.back().totals;
        t.calls += m.totals->calls;
        t.seconds += m.totals->seconds;
        t.cost.add(m.totals->cost);
        t.downloads += m.totals->downloads;
        t.uploads += m.totals->uploads;
    }
    (void)s;
    std::vector<chart_item> cost, time;
    for (const period &p : periods) {
        std::string title = totals_title(p.name, p.totals);
        cost.push_back({p.name, cost_value(p.totals.cost), p.totals.cost.text(), title, p.name});
        time.push_back({p.name, static_cast<double>(p.totals.seconds),
                        duration_text(p.totals.seconds), title, p.name});
    }
    const char *per = by_year ? "year" : "month";
    out += "<div class=\"charts\">\n";
    append_columns(out, std::string("Cost by ") + per, "cost", cost, cost_axis);
    append_columns(out, std::string("Time online by ") + per, "time", time, time_axis);
    out += "</div>\n";
}

void cell(std::string &out, const std::string &html, bool numeric = false,
          const std::string &value = {})
{
    out += numeric ? "<td class=\"n\"" : "<td";
    if (!value.empty())
        out += " data-value=\"" + value + "\"";
    out += ">" + html + "</td>";
}

void heading(std::string &out, std::initializer_list<std::pair<const char *, bool>> columns,
             bool sortable)
{
    out += "<thead><tr>";
    for (auto [name, numeric] : columns) {
        out += numeric ? "<th class=\"n\"" : "<th";
        if (sortable)
            out += " data-sort=\"\"";
        out += " scope=\"col\">";
        out += name;
        out += "</th>";
    }
    out += "</tr></thead>\n";
}

void append_tables(std::string &out, const summary &s, const std::vector<month_row> &months,
                   const run_facts &facts, const log_end &end)
{
    out += "<h3>By system, most expensive first</h3>\n<div class=\"scroll\"><table "
           "class=\"sortable\" id=\"systems\">";
    heading(out, {{"System", false}, {"Calls", true}, {"Online", true}, {"Average", true},
                  {"Cost", true}, {"Down", true}, {"Up", true}, {"Last call", false}},
            true);
    out += "<tbody>\n";
    for (const auto &[name, t] : systems_in_order(s)) {
        out += "<tr>";
        cell(out, escaped(*name));
        cell(out, count_text(t->calls), true, std::to_string(t->calls));
        cell(out, duration_text(t->seconds), true, seconds_text(t->seconds));
        if (t->known > 0) {
            total_seconds a = average_seconds(t->seconds, t->known);
            cell(out, duration_text(a), true, seconds_text(a));
        } else {
            cell(out, "-", true, "-1");
        }
        cell(out, t->cost.text(), true, t->cost.text());
        cell(out, count_text(t->downloads), true, std::to_string(t->downloads));
        cell(out, count_text(t->uploads), true, std::to_string(t->uploads));
        cell(out, t->last_day ? iso_day(*t->last_day) : "-");
        out += "</tr>\n";
    }
    out += "</tbody></table></div>\n";

    out += "<h3>By month</h3>\n<div class=\"scroll\"><table class=\"sortable\" id=\"months\">";
    heading(out, {{"Month", false}, {"Calls", true}, {"Online", true}, {"Cost", true},
                  {"Down", true}, {"Up", true}},
            true);
    out += "<tbody>\n";
    for (const month_row &m : months) {
        const call_totals &t = *m.totals;
        out += "<tr>";
        cell(out, m.month);
        cell(out, count_text(t.calls), true, std::to_string(t.calls));
        cell(out, duration_text(t.seconds), true, seconds_text(t.seconds));
        cell(out, t.cost.text(), true, t.cost.text());
        cell(out, count_text(t.downloads), true, std::to_string(t.downloads));
        cell(out, count_text(t.uploads), true, std::to_string(t.uploads));
        out += "</tr>\n";
    }
    out += "</tbody></table></div>\n";

    if (facts.tariff.empty()) {
        out += "<p class=\"note\">No tariff file was read: no call is priced.</p>\n";
    } else if (!s.unpriced.empty()) {
        out += "<h3>Numbers the tariff does not price</h3>\n<div class=\"scroll\"><table "
               "class=\"sortable\" id=\"unpriced\">";
        heading(out, {{"Number", false}, {"Calls", true}, {"Online", true}, {"Prefix", false}},
                true);
        out += "<tbody>\n";
        for (const auto &[phone, n] : s.unpriced) {
            out += "<tr>";
            cell(out, escaped(phone));
            cell(out, count_text(n.calls), true, std::to_string(n.calls));
            cell(out, duration_text(n.seconds), true, seconds_text(n.seconds));
            cell(out, escaped(n.prefix));
            out += "</tr>\n";
        }
        out += "</tbody></table></div>\n";
    }
    std::string note = log_end_note(end);
    if (!note.empty())
        out += "<p class=\"note\">" + note + "</p>\n";
}

template <class T>
void append_transfer_rows(std::string &out, const transfer_list<T> &list, const char *arrow,
                          size_t &shown)
{
    for (size_t i = 0; i < list.size() && shown < page_transfers; i++, shown++) {
        out += "<tr class=\"transfer\"><td></td><td colspan=\"12\">";
        out += arrow;
        out += ' ';
        append_html(out, list[i].file);
        out += " \xE2\x80\x94 ";
        append_html(out, list[i].protocol);
        out += ", " + std::to_string(list[i].cps) + " cps</td></tr>\n";
    }
}

class page : public summing_reader {
public:
    explicit page(std::unique_ptr<out_stream> s) : out_(std::move(s)) {}

    // The page shows a connection's first transfers, the downloads first.
    size_t wants_transfers() const override { return page_transfers; }

    void begin(const run_facts &facts) override { facts_ = facts; }

    // A connection's rows: the CSV's columns, then its transfers.
    void format(const call_record &r, std::string &text) const override
    {
        size_t at = text.size();
        text.append(length_size, '\0');
        text += "<tbody class=\"call\"><tr class=\"call\">";
        for_shared_fields(r, [&text](const export_field &f) {
            bool numeric = f.key == "seconds" || f.key == "price" || f.key == "tariff_line";
            text += numeric ? "<td class=\"n\">" : f.key == "system" ? "<td class=\"wrap\">" : "<td>";
            append_html(text, f.value);
            text += "</td>";
        });
        text += "<td class=\"n\">" + std::to_string(r.downloads) + "</td><td class=\"n\">" +
                std::to_string(r.uploads) + "</td><td class=\"wrap\">";
        append_html(text, r.c.bbs_settings);
        text += "</td></tr>\n";
        size_t shown = 0;
        append_transfer_rows(text, r.c.down, "\xE2\x86\x93", shown);
        append_transfer_rows(text, r.c.up, "\xE2\x86\x91", shown);
        size_t all = r.downloads + r.uploads;
        if (all > shown)
            text += "<tr class=\"transfer\"><td></td><td colspan=\"12\">and " +
                    std::to_string(all - shown) +
                    " more transfers, which the CSV (/C) and the JSON (/J) have</td></tr>\n";
        text += "</tbody>\n";
        auto size = static_cast<uint32_t>(text.size() - at - length_size);
        memcpy(&text[at], &size, length_size);
    }

    // The texts of the last batches are kept, as many as hold the last
    // page_connections connections; older ones go as later ones come.
    void take_text(std::string_view text) override
    {
        batch b;
        for (size_t at = 0; at + length_size <= text.size(); b.rows++) {
            uint32_t size;
            memcpy(&size, text.data() + at, length_size);
            at += length_size + size;
        }
        b.text.assign(text);
        rows_ += b.rows;
        written_ += b.rows;
        batches_.push_back(std::move(b));
        while (rows_ - batches_.front().rows >= page_connections) {
            rows_ -= batches_.front().rows;
            batches_.pop_front();
        }
    }

    void end(const log_end &end) override
    {
        std::string out;
        write_page(out, end);
        out_bytes(out_.get(), out);
    }

    int finish() override { return close_out(out_); }

private:
    void write_page(std::string &out, const log_end &end) const
    {
        const summary &s = summary_;
        auto first = summary_first(s), last = summary_last(s);
        std::string days = summary_days_text(first, last);
        std::string log = name_html(facts_.log);
        std::string tariff = facts_.tariff.empty() ? "no tariff file" : "tariff " + name_html(facts_.tariff);

        out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<meta name=\"color-scheme\" content=\"light dark\">\n"
               "<meta name=\"generator\" content=\"korven " KORVEN_VERSION "\">\n";
        out += "<title>Calls of " + log + ", " + days + "</title>\n";
        out += "<style>";
        out += style;
        out += "</style>\n</head>\n<body>\n<header>\n";
        out += "<h1>Calls of " + log + "</h1>\n";
        out += "<p class=\"sub\">" + days + " \xC2\xB7 " + tariff + "</p>\n";
        const call_totals &all = s.all;
        out += "<ul class=\"figures\">\n";
        auto figure = [&out](const char *key, const std::string &value, const char *label) {
            out += "<li><span class=\"value\" data-key=\"";
            out += key;
            out += "\">" + value + "</span><span class=\"label\">";
            out += label;
            out += "</span></li>\n";
        };
        figure("connections", count_text(all.calls), "connections");
        figure("systems", count_text(s.systems.size()), "systems");
        figure("seconds", duration_text(all.seconds), "time online");
        figure("cost", all.cost.text(), "cost");
        figure("downloads", count_text(all.downloads), "files down");
        figure("uploads", count_text(all.uploads), "files up");
        out += "</ul>\n";
        if (all.calls != all.known || s.not_priced > 0)
            out += "<p class=\"sub\">" + count_text(all.calls - all.known) +
                   " of unknown duration, " + count_text(s.not_priced) + " not priced</p>\n";
        out += "</header>\n<main>\n";

        std::vector<month_row> months = months_in_order(s, first, last);
        out += "<section>\n<h2>Systems</h2>\n";
        append_system_charts(out, s);
        out += "</section>\n<section>\n<h2>Months</h2>\n";
        append_month_charts(out, s, months);
        out += "</section>\n<section>\n<h2>Figures</h2>\n";
        append_tables(out, s, months, facts_, end);
        out += "</section>\n<section>\n<h2>Connections</h2>\n";
        uint64_t shown = std::min<uint64_t>(rows_, page_connections);
        if (written_ > shown)
            out += "<p class=\"note\">The last " + count_text(shown) + " of " +
                   count_text(written_) + " connections: " + count_text(written_ - shown) +
                   " earlier ones are left out, which the CSV (/C) and the JSON (/J) have.</p>\n";
        out += "<div class=\"scroll\"><table id=\"connections\">";
        heading(out, {{"Date", false}, {"Day", false}, {"Time", false}, {"Phone", false},
                      {"Prefix", false}, {"System", false}, {"Online", false}, {"Seconds", true},
                      {"Price", true}, {"Tariff line", true}, {"Down", true}, {"Up", true},
                      {"Settings", false}},
                false);
        if (shown == 0)
            out += "<tbody><tr><td colspan=\"13\">No connection.</td></tr></tbody>\n";
        uint64_t skip = rows_ - shown;
        for (const batch &b : batches_) {
            for (size_t at = 0; at + length_size <= b.text.size();) {
                uint32_t size;
                memcpy(&size, b.text.data() + at, length_size);
                if (skip > 0)
                    skip--;
                else
                    out.append(b.text, at + length_size, size);
                at += length_size + size;
            }
        }
        out += "</table></div>\n</section>\n</main>\n<script>";
        out += sorting;
        out += "</script>\n</body>\n</html>\n";
    }

    std::unique_ptr<out_stream> out_;
    run_facts facts_;
    // A batch's rows, each after its length.
    struct batch {
        std::string text;
        uint64_t rows = 0;
    };
    std::deque<batch> batches_;
    uint64_t rows_ = 0;    // in batches_
    uint64_t written_ = 0; // connections taken
};

} // namespace

void append_html(std::string &out, std::string_view bytes)
{
    // Most of a log is ASCII: then the bytes are their own UTF-8.
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        append_escaped(out, bytes);
        return;
    }
    std::string utf8;
    append_cp437_as_utf8(utf8, bytes);
    append_escaped(out, utf8);
}

std::unique_ptr<call_reader> open_page(run_facts &facts)
{
    return open_output(facts, "page", npage, "KORVEN.HTML", page_reader);
}

std::unique_ptr<call_reader> page_reader(std::unique_ptr<out_stream> s)
{
    return std::make_unique<page>(std::move(s));
}
