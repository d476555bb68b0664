// The scan on one thread: every piece of the log, in order, into the purge,
// to the check and through the scanner.
#pragma once

#include "usage_log/log_end.h"
#include "usage_log/scanner.h"

class piece_reader;
class session_purge;
class log_check;

// Reads the log to its end with s: every piece into the purge (when given),
// to the check (when given) and through the scanner, and says how the log
// ended. Returns 0, or 1 when reading failed before the end.
class session_purge;
class log_check;
int scan_usage_log(piece_reader &reader, scanner &s, session_purge *purge, log_check *check,
                   log_end &end);

