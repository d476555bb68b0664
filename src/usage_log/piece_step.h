// The step each piece takes on the run's own scanner, in the log's order,
// whichever way the log is read (on one thread, or stitched after the
// workers): its bytes into the purge's session, then the scanner's act.
#pragma once

#include <string_view>

#include "usage_log/scanner.h"
#include "usage_log/session_purge.h"

// Takes one piece (its fields f, its bytes raw); purge is null when off.
// True when the session closes with it: it holds the closing phrase, or
// goes on the line that did.
[[gnu::always_inline]] inline bool take_piece(scanner &s, session_purge *purge,
                                              const piece_fields &f, std::string_view raw)
{
    bool closing_line = s.state().closing_line != 0;
    if (purge != nullptr)
        purge->keep_in_session(raw, closing_line);
    bool closing = f.row == row::log_closed || closing_line;
    s.act_on(f);
    return closing;
}
