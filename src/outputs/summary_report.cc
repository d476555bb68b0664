// The summary report.
#include "outputs/summary_report.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clock/day.h"
#include "outputs/export_fields.h"
#include "bytes/output_file.h"
#include "mylib.h"

namespace {

// Appends what printf makes of fmt, however long.
void append_format(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats in two passes, one to measure and one to write, so no length is guessed. When vsnprintf
// reports an error or an empty result, out stays as it was.
void append_format(std::string &out, const char *fmt, ...)
{
    va_list ap, again;
    va_start(ap, fmt);
    // The measuring pass uses up ap, so the writing pass needs a copy taken before it.
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        size_t at = out.size();
        // The extra byte is room for the NUL that vsnprintf always writes; the last resize drops
        // it again. Five characters onto a string of 10 make it 16, then 15.
        out.resize(at + static_cast<size_t>(n) + 1);
        vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

// Appends text left-aligned in width columns, cut to width when cut: as
// "%-W.Ws" does, but for any bytes, NUL included.
void append_left(std::string &out, std::string_view text, size_t width, bool cut)
{
    // Without cut a longer text stays whole and pushes the rest of its row to the right.
    if (cut && text.size() > width)
        text = text.substr(0, width);
    out.append(text);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

// The widest a report's line is.
constexpr size_t report_columns = 80;

// A table of the report: its columns take their widths from what they hold
// (at least as wide as the report has always had them), figures to the
// right; the first, of names, is cut to what the line leaves it, so that no
// line passes 80 columns and no figure is ever cut.
struct report_table {
    struct column {
        std::string heading;
        size_t least = 0; // the width the report has always given it
        size_t gap = 1;   // blanks before it
        bool left = false;
    };
    std::vector<column> columns;
    std::vector<std::vector<std::string>> rows;
    // A row that is a line of its own (its first cell), not cut in columns.
    std::vector<bool> whole;

    void add_line(std::string text)
    {
        whole.resize(rows.size(), false);
        rows.push_back(std::vector<std::string>(columns.size()));
        rows.back()[0] = std::move(text);
        whole.push_back(true);
    }
    bool is_whole(size_t r) const { return r < whole.size() && whole[r]; }

    void append_to(std::string &out) const
    {
        std::vector<size_t> width(columns.size());
        for (size_t c = 0; c < columns.size(); c++) {
            width[c] = std::max(columns[c].least, columns[c].heading.size());
            for (size_t r = 0; r < rows.size(); r++)
                if (!is_whole(r))
                    width[c] = std::max(width[c], rows[r][c].size());
        }
        // The names give way to the figures.
        size_t total = 0;
        for (size_t c = 0; c < columns.size(); c++)
            total += columns[c].gap + width[c];
        total -= columns[0].gap;
        if (total > report_columns && columns[0].left) {
            size_t over = total - report_columns;
            width[0] = width[0] > over + 8 ? width[0] - over : 8;
        }
        std::vector<std::string> names;
        for (const auto &row : rows)
            names.push_back(row[0]);
        names = cut_apart(names, width[0]);
        auto line = [&](const std::vector<std::string> &cells, bool heading, size_t r) {
            std::string text;
            for (size_t c = 0; c < columns.size(); c++) {
                if (c > 0)
                    text.append(columns[c].gap, ' ');
                std::string cell = c == 0 && !heading ? names[r] : cells[c];
                if (c == 0 && cell.size() > width[0])
                    cell.resize(width[0]);
                if (columns[c].left) {
                    text += cell;
                    if (c + 1 < columns.size())
                        text.append(width[c] - std::min(width[c], cell.size()), ' ');
                } else {
                    text.append(width[c] - std::min(width[c], cell.size()), ' ');
                    text += cell;
                }
            }
            out += text + "\n";
        };
        std::vector<std::string> headings;
        for (const column &c : columns)
            headings.push_back(c.heading);
        line(headings, true, 0);
        for (size_t r = 0; r < rows.size(); r++) {
            if (is_whole(r))
                out += rows[r][0] + "\n";
            else
                line(rows[r], false, r);
        }
    }

    // Names cut to width; where two would cut alike, each is cut where
    // they differ instead: its start, '~' where the cut is, and its end
    // ("Crystal Valley~BBS 21"), the report being in code page 437.
    static std::vector<std::string> cut_apart(const std::vector<std::string> &names, size_t width)
    {
        std::vector<std::string> cut(names.size());
        std::map<std::string, std::vector<size_t>> alike;
        for (size_t i = 0; i < names.size(); i++) {
            cut[i] = names[i].size() > width ? names[i].substr(0, width) : names[i];
            alike[cut[i]].push_back(i);
        }
        for (const auto &group : alike) {
            const std::vector<size_t> &which = group.second;
            if (which.size() < 2 || width < 8)
                continue;
            // The end kept: the last words of each name, as many as leave
            // half the width to its start; else the fewest last bytes that
            // tell the names apart.
            auto try_ends = [&](auto end_of) {
                std::set<std::string> seen;
                std::vector<std::string> tried;
                for (size_t i : which) {
                    const std::string &n = names[i];
                    if (n.size() <= width) {
                        tried.push_back(n);
                    } else {
                        size_t end = end_of(n);
                        if (end == 0 || end + 1 + width / 2 > width)
                            return false;
                        tried.push_back(n.substr(0, width - 1 - end) + "~" + n.substr(n.size() - end));
                    }
                    seen.insert(tried.back());
                }
                if (seen.size() != which.size())
                    return false;
                for (size_t k = 0; k < which.size(); k++)
                    cut[which[k]] = tried[k];
                return true;
            };
            bool done = false;
            for (size_t words = 4; words > 0 && !done; words--)
                done = try_ends([words](const std::string &n) {
                    size_t at = n.size();
                    for (size_t w = 0; w < words; w++) {
                        size_t blank = at > 0 ? n.rfind(' ', at - 1) : std::string::npos;
                        if (blank == std::string::npos)
                            return size_t{0};
                        at = blank;
                    }
                    return n.size() - at - 1;
                });
            for (size_t end = 1; end + 2 <= width && !done; end++)
                done = try_ends([end](const std::string &) { return end; });
        }
        return cut;
    }
};

std::string trimmed(std::string_view text)
{
    size_t from = text.find_first_not_of(' ');
    return from == std::string_view::npos ? std::string() : std::string(text.substr(from));
}

std::string day_or_dash(const std::optional<std::chrono::year_month_day> &day)
{
    return day ? iso_day(*day) : "-";
}

// Counts become strings so that every table can set its width with %s, for the headings and the
// figures alike.
std::string count(uint64_t n)
{
    return std::to_string(n);
}

// The heading of a cost: "Cost", and the money's name when the tariff
// gives one ("Cost EUR").
std::string cost_heading(const run_facts &facts)
{
    return facts.currency.empty() ? std::string("Cost") : "Cost " + facts.currency;
}

void append_totals(std::string &out, const summary &s, const run_facts &facts)
{
    const call_totals &all = s.all;
    // The figures right-aligned in a column as wide as the widest of them
    // (eight at least, as ever), after labels as wide as the widest.
    const std::string calls = count(all.calls), systems = count(s.systems.size()),
                      time = duration_text(all.seconds), cost = all.cost.text(),
                      down = count(all.downloads);
    const std::string cost_label = cost_heading(facts);
    int width = 8;
    for (const std::string *v : {&calls, &systems, &time, &cost, &down})
        width = std::max(width, static_cast<int>(v->size()));
    int label = std::max(15, static_cast<int>(cost_label.size()) + 1);
    append_format(out, "%-*s%*s   (%s of unknown duration, %s not priced)\n", label, "Connections",
                  width, calls.c_str(), count(all.calls - all.known).c_str(),
                  count(s.not_priced).c_str());
    append_format(out, "%-*s%*s\n", label, "Systems", width, systems.c_str());
    append_format(out, "%-*s%*s\n", label, "Time online", width, time.c_str());
    append_format(out, "%-*s%*s\n", label, cost_label.c_str(), width, cost.c_str());
    append_format(out, "%-*s%*s down, %s up\n", label, "Files", width, down.c_str(),
                  count(all.uploads).c_str());
    if (s.first_day)
        append_format(out, "%-*s%s\n", label, "Calls", summary_days_text(s.first_day, s.last_day).c_str());
}

// Text wrapped at 80 columns, at its blanks (a word longer than a line
// stands alone), each line ended.
std::string wrapped(const std::string &text)
{
    std::string out, line;
    size_t at = 0;
    while (at < text.size()) {
        size_t blank = text.find(' ', at);
        std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        at = blank == std::string::npos ? text.size() : blank + 1;
        if (!line.empty() && line.size() + 1 + word.size() > report_columns) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

// A cost as the report shows it: "not priced" when no tariff line priced
// any of the calls; marked "*" when some were not (how many is said below
// the table: 80 columns leave no room for it beside each cost).
std::string cost_cell(const call_totals &t)
{
    if (t.calls > 0 && t.not_priced == t.calls)
        return "not priced";
    if (t.not_priced > 0)
        return t.cost.text() + "*";
    return t.cost.text();
}

void append_systems(std::string &out, const summary &s, const run_facts &facts)
{
    out += "\nBy system, most expensive first\n";
    if (s.systems.empty()) {
        out += "none\n";
        return;
    }
    report_table table;
    std::string partly; // the systems some of whose calls are not priced
    table.columns = {{"System", 20, 0, true}, {"Calls", 5}, {"Online", 9}, {"Average", 9},
                     {cost_heading(facts), 8, 2}, {"Down", 5}, {"Up", 5}, {"Last call", 0, 2, true}};
    for (const auto &[name, t] : systems_in_order(s)) {
        std::string average = t->known > 0 ? duration_text(average_seconds(t->seconds, t->known)) : "-";
        table.rows.push_back({*name, count(t->calls), duration_text(t->seconds), average,
                              cost_cell(*t), count(t->downloads), count(t->uploads),
                              day_or_dash(t->last_day)});
        if (t->not_priced > 0 && t->not_priced < t->calls)
            partly += std::string(partly.empty() ? "" : ", ") + *name + " " + count(t->not_priced);
    }
    table.append_to(out);
    if (!partly.empty())
        out += wrapped("* Calls no tariff line priced, counted as 0.00: " + partly);
}

void append_years(std::string &out, const std::vector<month_row> &rows, const run_facts &facts)
{
    std::vector<year_row> years = years_of(rows);
    if (years.size() < 2)
        return;
    out += "\nBy year\n";
    report_table table;
    table.columns = {{"Year", 8, 0, true}, {"Calls", 6}, {"Online", 9}, {cost_heading(facts), 10, 2},
                     {"Down", 5}, {"Up", 5}};
    for (const year_row &y : years)
        table.rows.push_back({y.year, count(y.totals.calls), duration_text(y.totals.seconds),
                              y.totals.cost.text(), count(y.totals.downloads),
                              count(y.totals.uploads)});
    table.append_to(out);
}

void append_months(std::string &out, const std::vector<month_row> &rows, const run_facts &facts)
{
    out += "\nBy month\n";
    if (rows.empty()) {
        out += "none\n";
        return;
    }
    report_table table;
    table.columns = {{"Month", 8, 0, true}, {"Calls", 6}, {"Online", 9}, {cost_heading(facts), 10, 2},
                     {"Down", 5}, {"Up", 5}};
    // A run of three or more months without calls is one line.
    for (size_t i = 0; i < rows.size();) {
        size_t empty_to = i;
        while (empty_to < rows.size() && rows[empty_to].month != "unknown" &&
               rows[empty_to].totals->calls == 0)
            empty_to++;
        if (empty_to - i >= 3) {
            table.add_line(rows[i].month + " to " + rows[empty_to - 1].month + "  no calls");
            i = empty_to;
            continue;
        }
        const month_row &m = rows[i++];
        table.rows.push_back({m.month, count(m.totals->calls), duration_text(m.totals->seconds),
                              m.totals->cost.text(), count(m.totals->downloads),
                              count(m.totals->uploads)});
    }
    table.append_to(out);
}

void append_weekdays(std::string &out, const summary &s, const run_facts &facts)
{
    static const char *const names[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
    out += "\nBy weekday\n";
    report_table table;
    table.columns = {{"Weekday", 10, 0, true}, {"Calls", 6}, {"Online", 9}, {cost_heading(facts), 10, 2}};
    for (int day = 0; day < 7; day++) {
        call_totals t = weekday_totals(s, day);
        table.rows.push_back({names[day], count(t.calls), duration_text(t.seconds), t.cost.text()});
    }
    table.append_to(out);
    if (s.without_weekday_hour > 0)
        append_format(out, "%s %s whose date or start does not read %s in no weekday\n",
                      count(s.without_weekday_hour).c_str(),
                      s.without_weekday_hour == 1 ? "call" : "calls",
                      s.without_weekday_hour == 1 ? "is" : "are");
}

void append_prefixes(std::string &out, const summary &s, const run_facts &facts)
{
    out += "\nBy dialling prefix, most expensive first\n";
    report_table table;
    table.columns = {{"Prefix", 16, 0, true}, {"Calls", 6}, {"Online", 9}, {cost_heading(facts), 10, 2},
                     {"Unknown", 8}};
    for (const auto &[prefix, t] : prefixes_in_order(s)) {
        std::string shown = prefix->empty() ? std::string("(none)") : *prefix;
        table.rows.push_back({shown, count(t->calls), duration_text(t->seconds), t->cost.text(),
                              count(t->calls - t->known)});
    }
    table.append_to(out);
}

// The calls that stand out: the longest, and the most expensive.
void append_standing(std::string &out, const summary &s, const run_facts &facts)
{
    for (auto [title, list] :
         {std::pair{"Longest calls", &s.standing.longest},
          std::pair{"Most expensive calls", &s.standing.costliest}}) {
        if (list->empty())
            continue;
        out += std::string("\n") + title + "\n";
        report_table table;
        table.columns = {{"System", 20, 0, true}, {"Date", 10, 2, true}, {"Start", 8, 2, true},
                         {"Online", 9}, {cost_heading(facts), 8, 2}};
        for (const auto &[key, r] : *list) {
            export_facts f = facts_of(r);
            table.rows.push_back({std::string(system_of(r.c)), f.dated ? iso_day(f.day) : std::string(r.c.date.view()),
                                  std::string(r.c.time.view()), std::string(r.c.online.view()),
                                  trimmed(r.price_text.view())});
        }
        table.append_to(out);
    }
}

void append_unpriced(std::string &out, const summary &s, const run_facts &facts)
{
    // Without a tariff no number could be priced, so one sentence stands in for a table of them
    // all.
    if (facts.tariff.empty()) {
        out += "\nNo tariff file was read: no call is priced.\n";
        return;
    }
    if (s.unpriced.empty())
        return;
    out += "\nNumbers the tariff does not price\n";
    const char *row = " %5s %9s%s\n";
    append_left(out, "Number", 29, false);
    append_format(out, row, "Calls", "Online", "  Prefix");
    for (const auto &[phone, n] : s.unpriced) {
        // Not cut, as the whole number is what a reader needs to find it in the tariff.
        append_left(out, phone, 29, false);
        // The two spaces belong to the prefix, so a row without one ends at its seconds. The
        // joined string is a temporary that lives until the call returns, which is long enough for
        // its c_str().
        append_format(out, row, count(n.calls).c_str(), duration_text(n.seconds).c_str(),
                      n.prefix.empty() ? "" : ("  " + n.prefix).c_str());
    }
}

// The note on an unfinished log, cut to fit 80 columns after its comma.
void append_log_end(std::string &out, const log_end &end)
{
    std::string note = log_end_note(end);
    if (note.empty())
        return;
    // A note of up to 79 bytes stays on one line, and so does a longer one without ", and ".
    size_t comma = note.size() > 79 ? note.find(", and ") : std::string::npos;
    // Replaces the comma and its space, so the second line starts with "and" and not with a blank.
    if (comma != std::string::npos)
        note.replace(comma, 2, ",\n");
    out += "\n" + note + "\n";
}

// Gathers its sums through summing_output and writes nothing until end, which needs the facts that
// begin stored. finish comes last, as it closes the stream.
class summary_report : public summing_output {
public:
    explicit summary_report(std::unique_ptr<out_stream> s) : out_(std::move(s)) {}

    void begin(const run_facts &facts) override { facts_ = facts; }


    void end(const log_end &end) override
    {
        out_text(out_.get(), summary_report_text(summary_, facts_, end));
    }

    int finish() override { return close_out(out_); }

private:
    std::unique_ptr<out_stream> out_;
    run_facts facts_;
};

} // namespace

std::string summary_report_text(const summary &s, const run_facts &facts, const log_end &end)
{
    std::string out;
    auto first = summary_first(s, facts), last = summary_last(s, facts);
    std::string logs = facts.log + more_logs_text(facts.logs.size());
    std::string title = "korven summary of " + logs + ", " + summary_days_text(first, last) + ", ";
    title += facts.tariff.empty() ? std::string("no tariff file") : "tariff " + facts.tariff;
    out += wrapped(title);
    // With several logs, their names, wrapped at 80 columns.
    std::string names;
    for (size_t i = 0; i < facts.logs.size(); i++)
        names += (i == 0 ? "" : ", ") + facts.logs[i].name;
    if (!names.empty())
        out += wrapped(names);
    out += "\n";
    append_totals(out, s, facts);
    if (s.all.calls == 0) {
        // Nothing to put in the tables: said once, with the range asked for
        // and the days the log's calls run over.
        out += '\n';
        out += wrapped(no_connections_text(facts, end));
    } else {
        append_systems(out, s, facts);
        std::vector<month_row> months = months_in_order(s, first, last);
        append_years(out, months, facts);
        append_months(out, months, facts);
        append_weekdays(out, s, facts);
        append_prefixes(out, s, facts);
        append_standing(out, s, facts);
    }
    append_unpriced(out, s, facts);
    append_log_end(out, end);
    return out;
}

std::unique_ptr<call_output> summary_report_output(std::unique_ptr<out_stream> s)
{
    return std::make_unique<summary_report>(std::move(s));
}
