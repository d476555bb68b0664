// The page's charts, built of HTML and CSS: bars, columns and a grid of
// weekdays by hours that fit any width from a phone's up without a script,
// each label drawn only where it has room (and every figure in the title of
// its bar, column or cell), so that no text of a chart overlaps another or
// a bar, or leaves its chart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One bar or column: its label, its length as a number, the value written
// beside it and the exact figures of its title (HTML, all but value).
struct chart_item {
    std::string label;
    double value;
    std::string value_text;
    std::string title;
    std::string key; // what the test and a script find it by
};

// An axis: the step between its ticks for values up to top, and the text of
// a tick.
struct chart_axis {
    double (*step)(double top);
    std::string (*tick)(double value);
};
extern const chart_axis cost_axis; // amounts of money
extern const chart_axis time_axis; // seconds, ticked as hours and minutes

// Each chart appends its HTML to out and the rules that show its labels
// where they have room to rules, which go in the page's style. id names
// the chart in the page; kind ("cost" or "time") colours its bars.

// Horizontal bars, one a row: the label, the bar, the value beside it.
void append_bar_chart(std::string &out, std::string &rules, const std::string &id,
                      const std::string &caption, const char *kind,
                      const std::vector<chart_item> &items, const chart_axis &scale);

// Columns in order, the value above each and the label below.
void append_column_chart(std::string &out, std::string &rules, const std::string &id,
                         const std::string &caption, const char *kind,
                         const std::vector<chart_item> &items, const chart_axis &scale);

// The calls by weekday (rows, Monday first) and hour of the start (24
// columns), each cell shaded by its calls, its figures in its title.
struct heat_cell {
    unsigned long long calls = 0;
    double value = 0;       // what the grid measures (calls, seconds, cost)
    std::string value_text; // the same as written
    std::string title;
};
// legend: what the darkest shade stands for ("12 calls"), said in the
// legend under the grid.
void append_weekday_hours(std::string &out, std::string &rules, const std::string &id,
                          const std::string &caption, const heat_cell (&cells)[7][24],
                          const std::string &legend);

// The charts' part of the page's style.
std::string_view chart_style();

// A share (0 to 1) as a CSS percentage, to two decimals: 0.125 gives 12.5%.
std::string css_percent(double share);
