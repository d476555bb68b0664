// Reading the log on several threads: worker threads cut and read the pieces
// of one stretch of the log (a chunk) each and run the scanner ahead where
// its state is known, the calling thread keeps the scanner's state and the
// sessions in the log's order, and the workers complete the connections for
// the outputs. What the outputs and the check are told, and the purge's
// files, are those of scan_usage_log, byte for byte.
#pragma once

#include <cstddef>

#include "usage_log/log_check.h"
#include "usage_log/log_end.h"
#include "usage_log/scanner.h"
#include "usage_log/session_purge.h"

class piece_reader;

// How use_usage_file scans the log: as the machine allows (the default), on
// one thread piece by piece, or chunk by chunk with the given workers. The
// tests try every way on the same logs.
enum class scan_way { machine, plain, chunked };
struct scan_choice {
    scan_way way = scan_way::machine;
    unsigned workers = 0;
    size_t chunk_bytes = 1 << 17;
};

// How many worker threads a scan is worth here: 0 when korven may run on a
// single processor or was built without threads; never more than
// most_scan_workers.
constexpr unsigned most_scan_workers = 8;
unsigned scan_workers();

// scan_usage_log with that many worker threads (0 does all the work on the
// calling thread, a chunk at a time), reading chunks of at most chunk_bytes.
// Not for the manual purge: its questions would wait on pieces read ahead.
// The check numbers the lines from its next one (1 for one log).
int scan_usage_log_parallel(piece_reader &reader, scanner &s, session_purge *purge,
                            log_check *check, unsigned workers, size_t chunk_bytes, log_end &end);
