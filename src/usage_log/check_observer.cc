// What the scanner tells the check, through its observer: each finding
// noted where the check stands, in the stretch being read.
#include "usage_log/log_check.h"

#include "clock/clock.h"
#include "usage_log/check_notes.h"
#include "usage_log/duration.h"

using namespace check_notes;

void check_observer::no_connection(std::string_view what)
{
    check_position &p = at;
    auto &to = p.relative ? p.stretch->relative_facts : p.stretch->facts;
    to.push_back(note(p.line, finding::no_connection, 0, std::string(what)));
}

void check_observer::connection_end(const connect &c, uint64_t opened_line, uint64_t hangup_line,
                                    bool named)
{
    check_position &p = at;
    // Most connections have their duration from the log, which is all
    // there is to look at.
    if (has_clock(c.online) && read_seconds(c.online) <= seconds_per_day)
        return;
    std::string why;
    duration_end end;
    std::string online = completed_online(c, why, end);
    finding f;
    if (!has_clock(online)) {
        // Named as never completed already: its duration could be no other.
        if (named)
            return;
        f = finding::unknown_duration;
    } else if (read_seconds(online) > seconds_per_day) {
        f = finding::over_a_day;
        why = online;
    } else {
        return;
    }
    check_note n = note(p.line, f, opened_line, name_of(c), why);
    // An end that comes before the start is named with its line.
    if (f == finding::unknown_duration && (end == duration_end::hangup || end == duration_end::exit)) {
        bool hung_up = end == duration_end::hangup;
        std::string_view date = hung_up ? c.hangup_date : c.exit_date;
        std::string_view clock = hung_up ? c.hangup : c.exit;
        n.detail = std::string(hung_up ? "its hang-up at " : "its exit at ");
        n.detail.append(date).append(" ").append(clock);
        n.names_end = true;
        n.end_line = hung_up ? hangup_line : p.line;
    }
    auto &to = p.relative ? p.stretch->relative_facts : p.stretch->facts;
    to.push_back(std::move(n));
}

void check_observer::open_connection(const connect &c, uint64_t opened_line, bool at_close)
{
    check_position &p = at;
    auto &to = p.relative ? p.stretch->relative_facts : p.stretch->facts;
    to.push_back(note(p.line, finding::uncompleted_connection, opened_line, name_of(c),
                      at_close ? "its session closes" : "Telix starts again"));
}

