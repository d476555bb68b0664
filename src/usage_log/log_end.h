// How the log ended: inside a connection or a session, and where, for the
// outputs and checks that say so.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usage_log/connect.h"

// One kind of finding of a check (/V) and how many there were: its key in
// the JSON document, and whether it is a note rather than a warning (or
// neither).
struct check_count {
    std::string key;
    uint64_t count = 0;
    bool note = false;
    // Counted only: the lines behind notes of their kind, in neither sum.
    bool lines_only = false;
};

struct log_end {
    uint64_t size = 0;             // bytes read from the log
    bool read_failed = false;      // reading stopped before the end
    bool in_connection = false;    // a connection was open and never evaluated
    connect open_connection;       // its fields as read, when in_connection
    uint64_t open_connection_line = 0; // the line it opened on, with the check on
    bool open_connection_named = false; // the check named it as never completed already
    uint64_t session_from = 0;     // where the session not closed begins
    uint64_t line_ends = 0;        // line ends ('\n') in the log
    bool in_session() const { return session_from < size; } // bytes after the last close
    // With the check on: what it counted in the log and in the tariff file,
    // kind by kind, for the outputs that carry the counts.
    bool checked = false;
    std::vector<check_count> log_check, tariff_check;
    // With a range of days: the first and last day of the calls outside it.
    std::optional<std::chrono::year_month_day> outside_first, outside_last;
};
