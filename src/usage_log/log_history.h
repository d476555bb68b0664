// Several logs read as one history, each session once: which sessions of
// each log are read, and which are left out because another log holds
// them (a backup repeats what the log before it holds; a copy taken inside
// a session holds less of it than another).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bytes/piece_reader.h"
#include "usage_log/session_cut.h"

enum class session_fate : uint8_t {
    kept,
    repeats,      // a closed session an earlier log holds
    held_further, // a tail another log holds more of
    held_as_well, // a tail an earlier log holds whole
};

struct log_plan {
    std::string name; // as the user gave it
    log_cut cut;
    // For each session, what becomes of it, and for one left out, the log
    // that holds it.
    std::vector<session_fate> fates;
    std::vector<uint32_t> holders;

    uint64_t left_out() const;
};

// Whether the first size bytes, as reduced, of session a of log la and of
// session b of log lb are the same (read again from the files).
using same_start_fn = std::function<bool(size_t la, const session_mark &a, size_t lb,
                                         const session_mark &b, uint64_t size)>;
// The digest of session m of log l (read again from its file, which m
// ends when file_end); false when it cannot be read.
using digest_fn =
    std::function<bool(size_t l, const session_mark &m, bool file_end, session_digest &digest)>;

// Decides the fate of every session of the logs, in the order given: a
// closed session equal to one of an earlier log repeats it; a tail that is
// the start of a session (or a longer tail) of another log, or equal to a
// tail of an earlier log, is held there. Repeats inside one log are kept.
// Two closed sessions are equal when their sizes as reduced and their
// first and last lines are, and then their bytes, or else their digests
// (made by digest_of for those sessions only, in the order of the logs).
// The sessions are grouped on that many workers. False when a digest could
// not be made.
bool decide_history(std::vector<log_plan> &logs, const same_start_fn &same_start,
                    const digest_fn &digest_of, unsigned workers = 0);

// A run of lines of one log left out, for the note that says so: one for
// each run of sessions left out for the same reason and the same log.
struct left_out_run {
    uint64_t first_line = 0, last_line = 0;
    session_fate fate = session_fate::kept;
    uint32_t holder = 0;
};
std::vector<left_out_run> left_out_runs(const log_plan &log);

// The stretches of a log to read: its sessions kept. When another log
// follows, a kept closing line that ends the file without a line end gets
// the log's own.
std::vector<read_range> ranges_to_read(const log_plan &log, bool another_follows);
// The bytes of those stretches.
uint64_t bytes_to_read(const log_plan &log);

// Whether the first size bytes, as reduced (without their CRs), of the
// stretch of a from a_from and of b from b_from are the same.
bool same_reduced_start(FILE *a, uint64_t a_from, FILE *b, uint64_t b_from, uint64_t size);

// A stamp found in a log's lines read: its moment, its text
// ("93-11-02 21:04:17") and the line of the file it is on.
struct found_stamp {
    bool found = false;
    int64_t moment = 0;
    std::string text;
    uint64_t line = 0;
};
// The first stamp of what is read of a log, and its last (looked for in
// the first and last 64 KB read).
found_stamp first_stamp_read(FILE *fp, const log_plan &log);
found_stamp last_stamp_read(FILE *fp, const log_plan &log);
