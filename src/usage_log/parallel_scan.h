// Reading the log on several threads: worker threads cut and read the pieces
// of one stretch of the log (a chunk) each, the calling thread keeps the
// connection record and the sessions in the log's order, and the workers then
// price and list the connections that ended in the chunk. The outputs are
// those of scan_usage_log, byte for byte.
#pragma once

#include <cstddef>

class piece_reader;

// How many worker threads a scan is worth on this machine: 0 when it has a
// single processor or korven was built without threads.
unsigned scan_workers();

// scan_usage_log with that many worker threads (0 does all the work on the
// calling thread, a chunk at a time), reading chunks of at most chunk_bytes.
// Not for the manual purge: its questions would wait on pieces read ahead.
int scan_usage_log_parallel(piece_reader &reader, unsigned workers, size_t chunk_bytes);
