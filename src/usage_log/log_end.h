// How the log ended: inside a connection or a session, and where, for the
// outputs and checks that say so.
#pragma once

#include <cstdint>

#include "usage_log/connect.h"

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
};
