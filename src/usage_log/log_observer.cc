// The open observers of the log, and the gathering of pieces into lines.
#include "usage_log/log_observer.h"

#include <string>

std::vector<log_observer *> log_observers;

namespace {

uint64_t line_number = 1;
std::string partial_line; // the pieces of the line not yet ended

} // namespace

void observe_piece(std::string_view raw, log_event what, bool connection_open)
{
    if (what != log_event::none)
        for (log_observer *o : log_observers)
            o->event(line_number, what, connection_open);
    if (raw.empty() || raw.back() != '\n') {
        partial_line.append(raw);
        return;
    }
    std::string_view whole = raw;
    if (!partial_line.empty()) {
        partial_line.append(raw);
        whole = partial_line;
    }
    for (log_observer *o : log_observers)
        o->line(line_number, whole);
    line_number++;
    partial_line.clear();
}

void observe_end(const log_end &e)
{
    if (!partial_line.empty())
        for (log_observer *o : log_observers)
            o->line(line_number, partial_line);
    for (log_observer *o : log_observers)
        o->end(e);
    line_number = 1;
    partial_line.clear();
}
