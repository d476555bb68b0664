// The summary report.
#include "outputs/summary_report.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "clock/day.h"
#include "bytes/output_file.h"
#include "mylib.h"

namespace {

// Appends what printf makes of fmt, however long.
void append_format(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string &out, const char *fmt, ...)
{
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        size_t at = out.size();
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
    if (cut && text.size() > width)
        text = text.substr(0, width);
    out.append(text);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

std::string day_or_dash(const std::optional<std::chrono::year_month_day> &day)
{
    return day ? iso_day(*day) : "-";
}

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
    append_format(out, "%-15s%8s   (%s of unknown duration, %s not priced)\n", "Connections",
                  count(all.calls).c_str(), count(all.calls - all.known).c_str(),
                  count(s.not_priced).c_str());
    append_format(out, "%-15s%8s\n", "Systems", count(s.systems.size()).c_str());
    append_format(out, "%-15s%8s\n", "Time online", duration_text(all.seconds).c_str());
    append_format(out, "%-15s%8s\n", cost_heading(facts).c_str(), all.cost.text().c_str());
    append_format(out, "%-15s%8s down, %s up\n", "Files", count(all.downloads).c_str(),
                  count(all.uploads).c_str());
    if (s.first_day)
        append_format(out, "%-15s%s\n", "Calls", summary_days_text(s.first_day, s.last_day).c_str());
}

void append_systems(std::string &out, const summary &s, const run_facts &facts)
{
    out += "\nBy system, most expensive first\n";
    if (s.systems.empty()) {
        out += "none\n";
        return;
    }
    const char *row = " %5s %9s %9s %9s %5s %5s  %s\n";
    append_left(out, "System", 20, true);
    append_format(out, row, "Calls", "Online", "Average", cost_heading(facts).c_str(), "Down", "Up",
                  "Last call");
    for (const auto &[name, t] : systems_in_order(s)) {
        std::string average = t->known > 0 ? duration_text(average_seconds(t->seconds, t->known)) : "-";
        append_left(out, *name, 20, true);
        append_format(out, row, count(t->calls).c_str(),
                      duration_text(t->seconds).c_str(), average.c_str(), t->cost.text().c_str(),
                      count(t->downloads).c_str(), count(t->uploads).c_str(),
                      day_or_dash(t->last_day).c_str());
    }
}

void append_months(std::string &out, const std::vector<month_row> &rows, const run_facts &facts)
{
    out += "\nBy month\n";
    if (rows.empty()) {
        out += "none\n";
        return;
    }
    const char *row = "%-8s %6s %9s %11s %5s %5s\n";
    append_format(out, row, "Month", "Calls", "Online", cost_heading(facts).c_str(), "Down", "Up");
    for (const month_row &m : rows)
        append_format(out, row, m.month.c_str(), count(m.totals->calls).c_str(),
                      duration_text(m.totals->seconds).c_str(), m.totals->cost.text().c_str(),
                      count(m.totals->downloads).c_str(), count(m.totals->uploads).c_str());
}

void append_weekdays(std::string &out, const summary &s, const run_facts &facts)
{
    static const char *const names[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
    out += "\nBy weekday\n";
    const char *row = "%-10s %6s %9s %11s\n";
    append_format(out, row, "Weekday", "Calls", "Online", cost_heading(facts).c_str());
    for (int day = 0; day < 7; day++) {
        call_totals t = weekday_totals(s, day);
        append_format(out, row, names[day], count(t.calls).c_str(), duration_text(t.seconds).c_str(),
                      t.cost.text().c_str());
    }
    if (s.without_weekday_hour > 0)
        append_format(out, "%s %s whose date or start does not read %s in no weekday\n",
                      count(s.without_weekday_hour).c_str(),
                      s.without_weekday_hour == 1 ? "call" : "calls",
                      s.without_weekday_hour == 1 ? "is" : "are");
}

void append_prefixes(std::string &out, const summary &s, const run_facts &facts)
{
    out += "\nBy dialling prefix, most expensive first\n";
    const char *row = "%-16s %6s %9s %11s %8s\n";
    append_format(out, row, "Prefix", "Calls", "Online", cost_heading(facts).c_str(), "Unknown");
    for (const auto &[prefix, t] : prefixes_in_order(s)) {
        std::string shown = prefix->empty() ? std::string("(none)") : *prefix;
        append_left(out, shown, 16, true);
        append_format(out, " %6s %9s %11s %8s\n", count(t->calls).c_str(),
                      duration_text(t->seconds).c_str(), t->cost.text().c_str(),
                      count(t->calls - t->known).c_str());
    }
}

void append_unpriced(std::string &out, const summary &s, const run_facts &facts)
{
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
        append_left(out, phone, 29, false);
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
    size_t comma = note.size() > 79 ? note.find(", and ") : std::string::npos;
    if (comma != std::string::npos)
        note.replace(comma, 2, ",\n");
    out += "\n" + note + "\n";
}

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
    std::string logs = facts.log;
    if (!facts.logs.empty()) {
        size_t more = facts.logs.size() - 1;
        logs += " and " + std::to_string(more) + " more log" + (more == 1 ? "" : "s");
    }
    out += "korven summary of " + logs + ", " + summary_days_text(first, last) + ", ";
    out += facts.tariff.empty() ? std::string("no tariff file") : "tariff " + facts.tariff;
    out += "\n";
    // With several logs, their names, wrapped at 80 columns.
    std::string line;
    for (size_t i = 0; i < facts.logs.size(); i++) {
        std::string name = facts.logs[i].name + (i + 1 < facts.logs.size() ? "," : "");
        if (!line.empty() && line.size() + 1 + name.size() > 80) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + name;
    }
    if (!line.empty())
        out += line + "\n";
    out += "\n";
    append_totals(out, s, facts);
    if (s.all.calls == 0) {
        // Nothing to put in the tables: said once, with the range asked for.
        out += '\n';
        out += no_connections_text(facts);
        out += '\n';
    } else {
        append_systems(out, s, facts);
        append_months(out, months_in_order(s, first, last), facts);
        append_weekdays(out, s, facts);
        append_prefixes(out, s, facts);
    }
    append_unpriced(out, s, facts);
    append_log_end(out, end);
    return out;
}

std::unique_ptr<call_output> summary_report_output(std::unique_ptr<out_stream> s)
{
    return std::make_unique<summary_report>(std::move(s));
}
