// The page's charts. Their labels are drawn at 12 CSS pixels; a label is
// shown only at the widths of the chart where it has room, which the
// chart's own rules tell from its container's width (container queries), so
// that no script is needed and no text is ever shrunk.
#include "outputs/page_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "bytes/cp437.h"

namespace {

// The room a character of a label takes at 12 pixels, with some to spare
// for the widest figures of the widest fonts.
constexpr double char_px = 8;

// Below this width a bar chart puts each name on a line of its own.
constexpr double bar_stack_px = 416;

// What the bar chart's columns take: the names' and the gaps.
constexpr double bar_name_px = 160, bar_gap_px = 8;

// The thinnings of a column chart's labels: every label, every second, ...
constexpr int label_levels[] = {1, 2, 3, 4, 6, 12, 24};

// The thinnings of the hours over the weekdays' grid.
constexpr int hour_levels[] = {1, 2, 3, 4, 6, 12};

std::string number(double v)
{
    char text[40];
    snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string percent(double part)
{
    return number(std::round(std::clamp(part, 0.0, 1.0) * 10000) / 100) + "%";
}

std::string px(double v)
{
    return number(std::ceil(v)) + "px";
}

// The characters of an HTML text as shown: a reference counts once.
size_t shown_characters(std::string_view html)
{
    size_t n = 0, amp, end;
    while ((amp = html.find('&')) != std::string_view::npos &&
           (end = html.find(';', amp)) != std::string_view::npos) {
        n += utf8_characters(html.substr(0, amp)) + 1;
        html.remove_prefix(end + 1);
    }
    return n + utf8_characters(html);
}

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

// The ticks of a chart's axis: at 0 and every step up to the top, the
// first whole number of steps at or above the largest value.
struct ticks {
    double top = 1;
    std::vector<std::pair<double, std::string>> at; // value, text
    size_t widest = 0;                              // characters
};

ticks ticks_of(const std::vector<chart_item> &items, const chart_axis &scale)
{
    double largest = 0;
    for (const chart_item &i : items)
        largest = std::max(largest, i.value);
    double step = scale.step(largest);
    ticks t;
    t.top = std::max(step, std::ceil(largest / step) * step);
    for (int k = 0; k * step <= t.top * (1 + 1e-9); k++) {
        std::string text = scale.tick(k * step);
        t.widest = std::max(t.widest, utf8_characters(text));
        t.at.emplace_back(k * step, text);
    }
    return t;
}

size_t widest_value(const std::vector<chart_item> &items)
{
    size_t widest = 1;
    for (const chart_item &i : items)
        widest = std::max(widest, utf8_characters(i.value_text));
    return widest;
}

// The rules that show, in each range of the chart's widths, the labels of
// one thinning: levels from the coarsest (below every other's width) to the
// finest, each with the width it needs; a label shown at a level has the
// class "s" and the level, and the level is --k on what scope names.
void level_rules(std::string &rules, const std::string &scope, const std::string &label,
                 const std::vector<std::pair<int, double>> &levels)
{
    for (size_t i = 0; i < levels.size(); i++) {
        std::string level = std::to_string(levels[i].first);
        std::string show = scope + "{--k:" + level + "}" + scope + " " + label + ".s" + level +
                           "{display:block}";
        std::string when;
        if (i > 0)
            when = "(min-width:" + px(levels[i].second) + ")";
        if (i + 1 < levels.size())
            when += (when.empty() ? "" : " and ") + std::string("(max-width:") +
                    number(std::ceil(levels[i + 1].second) - 0.02) + "px)";
        rules += when.empty() ? show + "\n" : "@container " + when + "{" + show + "}\n";
    }
}

// The rule that shows what selector names from a width of the chart on.
void rule_from(std::string &rules, double width, const std::string &selector,
               const std::string &what = "display:block")
{
    rules += "@container (min-width:" + px(width) + "){" + selector + "{" + what + "}}\n";
}

} // namespace

const chart_axis cost_axis{axis_step, cost_tick};
const chart_axis time_axis{time_step, hours_tick};

void append_bar_chart(std::string &out, std::string &rules, const std::string &id,
                      const std::string &caption, const char *kind,
                      const std::vector<chart_item> &items, const chart_axis &scale)
{
    ticks t = ticks_of(items, scale);
    out += "<figure class=\"chart bars\" id=\"" + id + "\"><figcaption>" + caption +
           "</figcaption>\n<div class=\"bl\">\n";
    for (const chart_item &i : items) {
        double w = t.top > 0 ? std::max(0.0, i.value) / t.top : 0;
        out += "<div class=\"br\" title=\"" + i.title + "\"><span class=\"bn\">" + i.label +
               "</span><span class=\"bt\"><span class=\"b " + kind + "\" data-key=\"" + i.key +
               "\" style=\"--w:" + percent(w) + "\"></span></span><span class=\"bv\">" +
               i.value_text + "</span></div>\n";
    }
    // The axis: its first and last tick always (one at each end of the
    // track), the others where they have room between them.
    out += "<div class=\"ba\"><span class=\"bn\"></span><span class=\"bt\">";
    for (size_t k = 0; k < t.at.size(); k++) {
        bool end = k == 0 || k + 1 == t.at.size();
        const char *place = k == 0 ? " first" : k + 1 == t.at.size() ? " last" : "";
        out += std::string("<span class=\"bk") + (end ? " end" : "") + place + "\" style=\"--t:" +
               percent(t.top > 0 ? t.at[k].first / t.top : 0) + "\">" + t.at[k].second + "</span>";
    }
    out += "</span><span></span></div>\n</div></figure>\n";
    // Every tick shows where the track holds them all side by side: the
    // track is the chart less the values (and, from bar_stack_px on, the
    // names and the gaps).
    double value_px = static_cast<double>(widest_value(items)) * char_px;
    double all_ticks = static_cast<double>(t.at.size()) * (static_cast<double>(t.widest) * char_px + 8);
    std::string every = "#" + id + " .bk";
    double narrow = all_ticks + value_px + bar_gap_px;
    if (narrow < bar_stack_px)
        rules += "@container (min-width:" + px(narrow) + ") and (max-width:" +
                 number(bar_stack_px - 0.02) + "px){" + every + "{display:block}}\n";
    rule_from(rules, std::max(bar_stack_px, all_ticks + value_px + bar_name_px + 2 * bar_gap_px),
              every);
}

void append_column_chart(std::string &out, std::string &rules, const std::string &id,
                         const std::string &caption, const char *kind,
                         const std::vector<chart_item> &items, const chart_axis &scale)
{
    ticks t = ticks_of(items, scale);
    size_t n = std::max<size_t>(1, items.size());
    double axis_px = static_cast<double>(t.widest) * char_px + 10;
    out += "<figure class=\"chart columns\" id=\"" + id + "\" style=\"--n:" + std::to_string(n) +
           "\"><figcaption>" + caption + "</figcaption>\n<div class=\"cc\">\n<div class=\"ya\" "
           "style=\"width:" + px(axis_px) + "\"><div class=\"yi\">";
    for (const auto &[value, text] : t.at)
        out += "<span class=\"yt\" style=\"--t:" + percent(t.top > 0 ? value / t.top : 0) + "\">" +
               text + "</span>";
    out += "</div></div>\n<div class=\"pl\"><div class=\"pa\">";
    for (const auto &[value, text] : t.at)
        if (value > 0)
            out += "<i class=\"gl\" style=\"--t:" + percent(value / t.top) + "\"></i>";
    out += "\n";
    for (const chart_item &i : items) {
        double h = t.top > 0 ? std::max(0.0, i.value) / t.top : 0;
        out += "<div class=\"col\" title=\"" + i.title + "\" style=\"--h:" + percent(h) +
               "\"><span class=\"b " + kind + "\" data-key=\"" + i.key +
               "\"></span><span class=\"cv\">" + i.value_text + "</span></div>\n";
    }
    out += "</div></div>\n<div class=\"xa\">";
    // A label at every k-th column for the thinnest k that gives it room,
    // over the k columns from its own: the first always (over as many as
    // there are), the others when all k are there.
    size_t widest_label = 1;
    for (const chart_item &i : items)
        widest_label = std::max(widest_label, shown_characters(i.label));
    for (size_t k = 0; k < items.size(); k++) {
        std::string levels;
        for (int level : label_levels) {
            auto l = static_cast<size_t>(level);
            if (k % l == 0 && (k == 0 || k + l <= n))
                levels += " s" + std::to_string(level);
        }
        out += "<span class=\"xl" + levels + "\" style=\"--i:" + std::to_string(k) + "\">" +
               items[k].label + "</span>";
    }
    out += "</div>\n</div></figure>\n";
    double label_px = static_cast<double>(widest_label) * char_px + 8;
    double count = static_cast<double>(n);
    std::vector<std::pair<int, double>> levels;
    for (auto level = std::rbegin(label_levels); level != std::rend(label_levels); ++level)
        levels.emplace_back(*level, count * label_px / *level + axis_px);
    level_rules(rules, "#" + id + " .cc", ".xl", levels);
    // The values where each column holds its own.
    double value_px = static_cast<double>(widest_value(items)) * char_px + 6;
    rule_from(rules, count * value_px + axis_px, "#" + id + " .cv");
}

void append_weekday_hours(std::string &out, std::string &rules, const std::string &id,
                          const std::string &caption, const heat_cell (&cells)[7][24],
                          const std::string &legend)
{
    static const char *const days[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    double most = 0;
    for (const auto &row : cells)
        for (const heat_cell &c : row)
            most = std::max(most, c.value);
    out += "<figure class=\"chart heat\" id=\"" + id + "\"><figcaption>" + caption +
           "</figcaption>\n<div class=\"hm\"><span class=\"hd\"></span>";
    for (int hour = 0; hour < 24; hour++) {
        std::string levels;
        for (int level : hour_levels)
            if (hour % level == 0)
                levels += " s" + std::to_string(level);
        out += "<span class=\"hl" + levels + "\" style=\"--c:" + std::to_string(hour + 2) + "\">" +
               std::to_string(hour) + "</span>";
    }
    out += "\n";
    for (int day = 0; day < 7; day++) {
        out += "<span class=\"hd\">" + std::string(days[day]) + "</span>";
        for (int hour = 0; hour < 24; hour++) {
            const heat_cell &c = cells[day][hour];
            double share = most > 0 ? c.value / most : 0;
            // A cell with calls is never as pale as one without.
            double shade = c.calls > 0 ? 0.12 + 0.88 * share : 0;
            out += "<span class=\"hc\" data-key=\"" + std::to_string(day) + "-" +
                   std::to_string(hour) + "\" data-calls=\"" + std::to_string(c.calls) +
                   "\" title=\"" + c.title + "\" style=\"--p:" + percent(shade) + "\"></span>";
        }
        out += "\n";
    }
    out += "</div>\n";
    // The legend: from no calls to the darkest cell.
    out += "<p class=\"legend\"><span class=\"lc\" style=\"--p:0%\"></span> none "
           "<span class=\"lc\" style=\"--p:12%\"></span> some "
           "<span class=\"lc\" style=\"--p:100%\"></span> " +
           legend + "</p>\n";
    // Every cell's figure, readable without a pointer.
    out += "<details><summary>The figures</summary>\n<div class=\"wide\"><table "
           "class=\"hours\"><thead><tr><th></th>";
    for (int hour = 0; hour < 24; hour++)
        out += "<th class=\"n\">" + std::to_string(hour) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (int day = 0; day < 7; day++) {
        out += "<tr><th>" + std::string(days[day]) + "</th>";
        for (int hour = 0; hour < 24; hour++)
            out += "<td class=\"n\">" + cells[day][hour].value_text + "</td>";
        out += "</tr>\n";
    }
    out += "</tbody></table></div></details>\n";
    out += "</figure>\n";
    // An hour's label needs two figures; a cell is a 24th of the chart
    // less the days' column and the gaps.
    constexpr double day_px = 40, gap_px = 2, hour_px = 2 * char_px + 4;
    std::vector<std::pair<int, double>> levels;
    for (auto level = std::rbegin(hour_levels); level != std::rend(hour_levels); ++level) {
        double cell_needed = (hour_px - (*level - 1) * gap_px) / *level;
        levels.emplace_back(*level, day_px + 25 * gap_px + 24 * cell_needed);
    }
    level_rules(rules, "#" + id + " .hm", ".hl", levels);
}

std::string css_percent(double share)
{
    return percent(share);
}

std::string_view chart_style()
{
    return R"css(
.chart { margin: 0; container-type: inline-size; min-width: 0; }
.chart figcaption { font-weight: 600; margin-bottom: .25rem; }
.chart .b.cost { background: var(--cost); }
.chart .b.time { background: var(--time); }
.bl { display: grid; grid-template-columns: fit-content(40%) minmax(0, 1fr) max-content;
  column-gap: .5rem; row-gap: .2rem; align-items: center; }
.br, .ba { display: contents; }
.bn { overflow-wrap: break-word; min-width: 0; font-size: 14px; line-height: 1.2; }
.bt { position: relative; height: 1.25rem; }
.bt .b { position: absolute; left: 0; top: .15rem; bottom: .15rem; width: var(--w); }
.bv { white-space: nowrap; font-size: 12px; font-variant-numeric: tabular-nums; }
.ba .bt { height: 1.5em; border-top: 1px solid var(--muted); }
.bk { display: none; position: absolute; top: .2em; left: var(--t); transform: translateX(-50%);
  font-size: 12px; color: var(--muted); white-space: nowrap; }
.bk.end { display: block; }
.bk.first { transform: none; }
.bk.last { transform: translateX(-100%); }
@container (max-width: 415.98px) {
  .bl { grid-template-columns: minmax(0, 1fr) max-content; }
  .bn { grid-column: 1 / -1; }
  .ba .bn { display: none; }
}
p.legend { margin: .3rem 0 0; font-size: 12px; color: var(--muted); }
.calendar { margin: 1.5rem 0 0; }
.calendar figcaption { font-weight: 600; margin-bottom: .25rem; }
.cy { display: flex; gap: .5rem; align-items: flex-start; margin: .25rem 0; }
.cyl { font-size: 12px; color: var(--muted); width: 2.5rem; padding-top: 14px; }
.cal { display: grid; grid-template-columns: repeat(54, 10px); grid-template-rows: 14px repeat(7, 10px);
  gap: 2px; }
.cm { grid-row: 1; font-size: 12px; line-height: 14px; color: var(--muted); white-space: nowrap; }
.cd { border-radius: 2px; background: color-mix(in srgb, var(--cost) var(--p, 0%), var(--band)); }
p.legend .lc { display: inline-block; width: .9rem; height: .9rem; vertical-align: middle;
  border: 1px solid var(--rule); background: color-mix(in srgb, var(--cost) var(--p), var(--paper)); }
table.hours { font-size: 12px; width: auto; }
table.hours th, table.hours td { padding: .1rem .25rem; }
.cc { display: grid; grid-template-columns: auto minmax(0, 1fr); }
.ya { grid-row: 1; grid-column: 1; height: 15rem; padding-top: 1.5em; }
.yi { position: relative; height: 100%; }
.yt { position: absolute; right: 6px; bottom: var(--t); transform: translateY(50%);
  font-size: 12px; color: var(--muted); white-space: nowrap; }
.pl { grid-row: 1; grid-column: 2; height: 15rem; padding-top: 1.5em; }
.pa { position: relative; height: 100%; display: flex; border-bottom: 1px solid var(--muted);
  border-left: 1px solid var(--muted); }
.gl { position: absolute; left: 0; right: 0; bottom: var(--t); border-top: 1px solid var(--rule); }
.col { position: relative; flex: 1 1 0; min-width: 0; }
.col .b { position: absolute; bottom: 0; left: 15%; width: 70%; height: var(--h); }
.cv { display: none; position: absolute; left: 0; right: 0; bottom: calc(var(--h) + 2px);
  text-align: center; white-space: nowrap; overflow: hidden; font-size: 12px; }
.xa { grid-row: 2; grid-column: 2; position: relative; height: 1.6em; margin-top: .3rem; }
.xl { display: none; position: absolute; top: 0; left: calc(100% * var(--i) / var(--n));
  width: calc(100% * min(var(--k), var(--n) - var(--i)) / var(--n)); overflow: hidden;
  white-space: nowrap; font-size: 12px; color: var(--muted); }
.hm { display: grid; grid-template-columns: 40px repeat(24, minmax(0, 1fr)); gap: 2px;
  align-items: center; }
.hd { font-size: 12px; color: var(--muted); }
.hl { display: none; grid-row: 1; grid-column: var(--c) / span var(--k); font-size: 12px;
  color: var(--muted); overflow: hidden; white-space: nowrap; }
.hc { height: 1.25rem; background: color-mix(in srgb, var(--cost) var(--p), var(--band));
  border-radius: 2px; }
)css";
}
