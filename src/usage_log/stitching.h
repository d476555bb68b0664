// The stitching of the scan on several threads: on the calling thread, in
// the log's order, the run's own scanner acts on each chunk's pieces up to
// where a worker ran ahead, with the purge and the check, then takes over
// the state the run ahead ended on, filling in what the run ahead could not
// know. This is the one place where a stretch's result meets what came
// before it.
#pragma once

#include <cstdint>

#include "usage_log/log_check.h"
#include "usage_log/scanner.h"
#include "usage_log/session_purge.h"
#include "usage_log/stretch_scan.h"

class stitching {
public:
    // s is the run's scanner; purge and check are null when off.
    stitching(scanner &s, session_purge *purge, bool checking)
        : s_(s), purge_(purge), checking_(checking)
    {
    }

    // Acts on c's pieces in order, as the plain scan does on each piece, up
    // to those a worker ran ahead over, then takes what that run found.
    void act_on_chunk(chunk &c);

    // Where the session not yet closed begins in the log.
    uint64_t session_from() const { return session_from_; }

private:
    void take_ahead(chunk &c);

    scanner &s_;
    session_purge *purge_;
    bool checking_;
    uint64_t session_from_ = 0;
};
