// Cutting a log into its sessions, each up to the end of its closing line,
// as the purge cuts them, with what tells a copy of a session from another
// (its size as reduced, its first and last lines' hashes, the hash of its
// bytes): the first pass over each of several logs, which decides what of
// each is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bytes/session_hash.h"

#include "bytes/piece_reader.h"

struct session_mark {
    uint64_t from = 0, to = 0; // its bytes in the file
    uint64_t first_line = 1;   // the line it begins on
    uint64_t line_ends = 0;    // line ends in it
    // Its size as reduced always; its digest once digested (read again
    // only where two sessions could be copies whose bytes differ).
    session_digest digest;
    uint64_t first_line_hash = 0; // of its first line, reduced as the digest is
    uint64_t last_line_hash = 0;  // of its closing line, when closed
    uint64_t raw_hash = 0;        // of its bytes as they stand (raw_hasher)
    bool closed = false;          // it ends with its closing line; else it is the log's tail
    bool ends_line = true;        // its last byte ends a line
    bool digested = false;
    // The last line it is on (its last byte's).
    uint64_t last_line() const
    {
        return line_ends == 0 ? first_line : first_line + line_ends - (ends_line ? 1 : 0);
    }
};

// The sessions of a log in order, held in the runs they were cut in: the
// run a block's worker cut is taken whole, not copied, its lines counted
// from the block's first line until it is settled. Once every run is
// settled and the list indexed, a session is found by its number.
class session_list {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    session_mark &operator[](size_t k) { return runs_[run_of_[k]].marks[k - runs_[run_of_[k]].first]; }
    const session_mark &operator[](size_t k) const
    {
        return runs_[run_of_[k]].marks[k - runs_[run_of_[k]].first];
    }
    const session_mark &back() const { return runs_.back().marks.back(); }

    // The sessions in order.
    class walk {
    public:
        walk(const session_list *list, size_t k) : list_(list), k_(k) {}
        const session_mark &operator*() const { return (*list_)[k_]; }
        walk &operator++()
        {
            k_++;
            return *this;
        }
        bool operator!=(const walk &o) const { return k_ != o.k_; }

    private:
        const session_list *list_;
        size_t k_;
    };
    walk begin() const { return {this, 0}; }
    walk end() const { return {this, size_}; }

    void push_back(const session_mark &m)
    {
        if (runs_.empty() || runs_.back().line_base != 0)
            runs_.push_back({{}, size_, 0});
        runs_.back().marks.push_back(m);
        size_++;
    }
    // A run whose lines are counted from line_base + 1.
    void take_run(std::vector<session_mark> &&marks, uint64_t line_base)
    {
        const size_t n = marks.size();
        runs_.push_back({std::move(marks), size_, line_base});
        size_ += n;
    }
    size_t runs() const { return runs_.size(); }
    // Counts the lines of run r from the log's first (on any thread).
    void settle_run(size_t r)
    {
        for (session_mark &m : runs_[r].marks)
            m.first_line += runs_[r].line_base;
        runs_[r].line_base = 0;
    }
    void index()
    {
        run_of_.resize(size_);
        for (size_t r = 0; r < runs_.size(); r++)
            for (size_t k = 0; k < runs_[r].marks.size(); k++)
                run_of_[runs_[r].first + k] = static_cast<uint32_t>(r);
    }

private:
    struct run {
        std::vector<session_mark> marks;
        size_t first = 0;       // the number of its first session
        uint64_t line_base = 0; // added to its lines' numbers when settled
    };
    std::vector<run> runs_;
    std::vector<uint32_t> run_of_; // each session's run, once indexed
    size_t size_ = 0;
};

struct log_cut {
    session_list sessions;
    uint64_t size = 0;
    bool crlf = false; // its first line ends in CR LF
};

// Cuts the log fp reads, from its start, into cut: a stretch of about
// chunk_bytes at a time, on that many worker threads (0: on this one). A
// log with a line longer than a stretch is read piece by piece instead.
// False when reading failed.
bool cut_sessions(FILE *fp, log_cut &cut, unsigned workers, size_t chunk_bytes = 1 << 18);

// The same, piece by piece as the scan reads them, from what reader reads
// (the digests made on the way).
bool cut_sessions(piece_reader &reader, log_cut &cut);

// The digest of a session of the log fp reads, its bytes read again; false
// when they cannot be read.
bool digest_session(FILE *fp, const session_mark &m, bool file_end, session_digest &digest);

// Whether the stretches of the file fp reads still hold the bytes they
// held when the log was cut (each hashed again as it stands). False when
// one does not, or cannot be read.
bool ranges_unchanged(FILE *fp, const std::vector<read_range> &ranges);
