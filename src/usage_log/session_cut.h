// Cutting a log into its sessions, each up to the end of its closing line,
// as the purge cuts them, with what tells a copy of a session from another
// (its digest, its first line's hash): the first pass over each of several
// logs, which decides what of each is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bytes/session_hash.h"

#include "bytes/piece_reader.h"

struct session_mark {
    uint64_t from = 0, to = 0; // its bytes in the file
    uint64_t first_line = 1;   // the line it begins on
    uint64_t line_ends = 0;    // line ends in it
    session_digest digest;
    uint64_t first_line_hash = 0; // of its first line, reduced as the digest is
    bool closed = false;          // it ends with its closing line; else it is the log's tail
    // The last line it is on (its last byte's).
    uint64_t last_line() const
    {
        return line_ends == 0 ? first_line : first_line + line_ends - (ends_line ? 1 : 0);
    }
    bool ends_line = true; // its last byte ends a line
};

struct log_cut {
    std::vector<session_mark> sessions;
    uint64_t size = 0;
    bool crlf = false; // its first line ends in CR LF
};

// Cuts the log fp reads, from its start, into cut: a stretch of about
// chunk_bytes at a time, on that many worker threads (0: on this one). A
// log with a line longer than a stretch is read piece by piece instead.
// False when reading failed.
bool cut_sessions(FILE *fp, log_cut &cut, unsigned workers, size_t chunk_bytes = 1 << 18);

// The same, piece by piece as the scan reads them, from what reader reads.
bool cut_sessions(piece_reader &reader, log_cut &cut);

// Whether the stretches of the file fp reads still hash as the ranges say
// (each a session of the log as cut), read again a block at a time on
// that many workers. False when one does not, or cannot be read.
bool ranges_unchanged(FILE *fp, const std::vector<read_range> &ranges, unsigned workers,
                      size_t chunk_bytes = 1 << 18);
