// Observers of the log itself, for checks that speak of its lines: each is
// told, in log order whichever way the log is scanned, every line with its
// number and bytes, each session's opening and closing and each completion
// point. With no observer open, the scan tells nothing and pays nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "usage_log/log_end.h"

// What a piece of the log marks.
enum class log_event {
    none,
    session_opened,   // "Telix Usage Log Opened."
    session_closed,   // "Telix Usage Log Closed"
    completion_point, // "Exiting", or a time online that is not 00:00:00
};

class log_observer {
public:
    virtual ~log_observer() = default;

    // What a piece of line number (from 1) marks; connection_open says
    // whether a connection was open just before it. Told before the line.
    virtual void event(uint64_t, log_event, bool) {}

    // Each line of the log, numbered from 1, with its bytes as they stood,
    // its line end included (the last line may have none).
    virtual void line(uint64_t, std::string_view) {}

    // After the last line.
    virtual void end(const log_end &) {}
};

// The observers open in this run; the run owns them.
extern std::vector<log_observer *> log_observers;

// Tells the observers about the next piece of the log, in log order: raw is
// its bytes, what it marks, and whether a connection was open before it.
// Pieces are gathered into lines here.
void observe_piece(std::string_view raw, log_event what, bool connection_open);

// Tells the observers the log has ended: its last line, if it had no line
// end, and then how it ended. Numbering starts again at 1 after it.
void observe_end(const log_end &e);
