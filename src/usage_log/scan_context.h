// What a scanner is given besides the log's pieces: where the connections
// that end go (the tariff that prices them and the outputs that take them),
// the range of days the outputs take, the purge's sink for the sessions it
// closes, and the check's observer of what only its state shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clock/day.h"
#include "usage_log/completion.h"
#include "usage_log/connect.h"

// Told of each session the scanner closes, at the piece that holds the
// closing phrase.
class session_sink {
public:
    virtual ~session_sink() = default;
    // a_purger: 1 when the session showed nothing worth keeping.
    virtual void session_closed(int a_purger) = 0;
};

// Told, with the check of the log on (/V), the facts only the scanner's
// state shows; line() numbers the piece acted on.
class scan_observer {
public:
    virtual ~scan_observer() = default;
    virtual uint64_t line() const = 0;
    // A time online or a hang-up (what) with no connection open.
    virtual void no_connection(std::string_view what) = 0;
    // A connection evaluated, opened on opened_line, its hang-up (if any)
    // on hangup_line; named when the check already named it as never
    // completed.
    virtual void connection_end(const connect &c, uint64_t opened_line, uint64_t hangup_line,
                                bool named) = 0;
    // A connection still open when its session closes (at_close) or when
    // Telix starts again.
    virtual void open_connection(const connect &c, uint64_t opened_line, bool at_close) = 0;
};

struct scan_context {
    const completion_context *completion = nullptr; // null: connections are only evaluated
    day_range days;                    // of the connections the outputs take
    session_sink *sessions = nullptr;  // null: sessions are only counted as closed
    scan_observer *check = nullptr;    // null without the check
};
