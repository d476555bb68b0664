// Output files: written to a temporary file beside their name and put in
// its place only when the whole run has gone well, every '\n' written as the
// run's line end, every write error turned into a failed run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <csignal>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/background_sync.h"
#include "bytes/opened_files.h"
#include "bytes/output_place.h"
#include "bytes/stream_writer.h"

// An output text file. Every '\n' written through out_text goes out as the
// line end of the run (CR LF or LF, output_rules::crlf); out_bytes writes
// bytes as they are.
struct out_stream {
    FILE *fp = nullptr;
    std::string name;   // as given
    std::string temp;   // the temporary file written, or empty when written in place
    std::string target; // the full path temp is to replace
    std::string copy_to; // or the open descriptor's name temp is copied into
    std::string temp_base{}, target_base{}; // their names in their folder
    std::shared_ptr<output_place> place{}; // that folder, held open
    bool crlf = false; // every '\n' written through out_text goes out as CR LF
    // Made durable (on the disk for good) before it takes its name: set for
    // what cannot be made again from the log, as the kept log and the trash.
    bool durable = false;
    uint64_t pushed = 0;  // bytes of temp the disk was asked to take
    size_t unpushed = 0;  // bytes written to temp since
    // The stream's buffer, or null for the C library's own: freed by
    // close_out after the close, and never before (a stream left open is
    // still flushed at the exit, through it).
    char *buffer = nullptr;
    // For a durable output: what it wrote is made durable as it goes, so
    // that its close waits for the last megabytes only.
    std::unique_ptr<background_sync> syncer{};
    uint64_t synced = 0; // bytes of temp pushed when the last push was asked
    bool write_failed = false; // a write past the stream's buffer failed
    // For a temporary file: the bytes handed to it, and the end of the room
    // the disk set aside for it ahead of them (none while room_ahead is
    // false, or after the system said it could not).
    uint64_t handed = 0;
    uint64_t room_end = 0;
    bool room_ahead = false;
    // For a durable output: its writes, made on a thread of their own (null
    // until the first, and where there are no threads). Last, so that it is
    // ended before the rest of the stream goes.
    bool writer_asked = false;
    std::shared_ptr<stream_writer> writer{};
};

// The place of one output's temporary file, as a signal handler reads it:
// its full path, its name in its folder, that folder held open, and whether
// it is in use.
struct temp_slot {
    char name[4096];
    char base[32];
    int folder = -1;
    volatile sig_atomic_t used = 0;
};

// Hands over the storage of the run's temporaries, a slot for each output
// the run may open: fixed for the life of the process (a signal handler
// reads it at any moment), its size counted when compiled from the outputs
// there are. Given before the first output is opened.
void use_temporary_slots(std::span<temp_slot> slots);

// What every output of a run obeys: the files no output may be (the run's
// inputs and outputs, and what its switches name), whether standard output
// carries the questions of /M (no output may go there then), and the run's
// line end, CR LF when the usage log's first line ends so. A value of the
// run, handed to each opening.
struct output_rules {
    opened_files *files = nullptr;
    bool dialogue = false;
    bool crlf = false;
};


void out_text(out_stream *s, std::string_view text);
void out_bytes(out_stream *s, std::string_view bytes);
void out_printf(out_stream *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Closes and releases s (null is fine). Returns 0, or 1 after "\nCannot write
// %s" when any write or the close failed; its temporary file is then gone.
int close_out(std::unique_ptr<out_stream> &s);

// Ends the run's outputs once all are closed: when keep is 1 each takes the
// place of its name; when 0 (the run failed) none does and the files the
// user had stay as they were. Returns 0, or 1 after "\nCannot write %s".
// Once every output has taken its name, the signals that end a run stay held
// (hold_signals) to the end of the process: the run has gone well, and no
// signal may make it look as if it had not.
int commit_outputs(int keep);

// Removes every temporary file of this run's outputs, for a run that cannot
// go on (memory ran out): the files the user had stay as they were.
void abandon_outputs();
