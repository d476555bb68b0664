// The main loop: reads the usage log piece by piece, recognises each piece by
// the first key phrase it holds, fills the scanner's state and fires the end
// of each connection and of each Telix session.
#pragma once

#include <cstdint>
#include <string_view>

#include "usage_log/completion.h"
#include "usage_log/log_end.h"
#include "usage_log/phrase_table.h"
#include "usage_log/scan_context.h"
#include "usage_log/scanner_state.h"

// The row of phrase_table whose key phrase is the first of the table that
// occurs anywhere in text; no_row when the text holds none.
int key_phrase_row(std::string_view text);

// The rows of "Telix Usage Log Opened." and "Telix Usage Log Closed", and
// the row of a piece that holds no key phrase.
constexpr int opening_row = log_opened;
constexpr int closing_row = log_closed;
constexpr int no_phrase_row = no_row;

class piece_reader;

// What one piece says: the row of its key phrase (as key_phrase_row gives
// it) and the fields that row reads, as views into the piece's text. For
// example, "93-11-02  21:05:02  Connected with : Night Owl BBS\n" says row
// connected, a "93-11-02" (the date), b "21:05:02" (the clock) and
// c " Night Owl BBS" (the name, its leading blank kept).
struct piece_fields {
    int row = no_phrase_row;
    bool line_ends = false; // the piece ends its line
    std::string_view a; // date, time, phone, settings, protocol, file, clock or speed
    std::string_view b; // clock of a "Connected with :" line; date of an exit or a hang-up
    std::string_view c; // name of a "Connected with :" line
};

// Recognises one piece and cuts out its fields; reads no state, so pieces can
// be read in any order, on any thread. A piece holding a NUL byte is seen up
// to that byte.
piece_fields read_fields(std::string_view text);

// Cuts the piece that begins at start, where avail bytes are left (as
// piece_bounds does), and reads its fields where they lie. Says how many bytes the piece took and how many of them are its text
// (a CR LF end counts as its '\n'). The bytes are as they were after it.
struct piece_cut {
    size_t took = 0;
    size_t text_size = 0;
};
piece_fields read_piece(char *start, size_t avail, piece_cut &cut);

// True when the piece holds an entry Telix itself writes: a key phrase,
// or one that asks for nothing ("Telix Usage Log Created.", which begins
// every new log, or "++ Transfer aborted.", which ends a transfer that is
// then not counted). For the check: a line with none is a script's.
bool holds_entry(const piece_fields &f, std::string_view text);

// True when acting on f ends whatever connection is open and empties the
// record ("Exiting", or a time online that is not 00:00:00): after it,
// the connection, connect_to_interpret and the direction flags are the same
// whatever came before; and when f also ends its line, so is closing_line.
bool ends_every_connection(const piece_fields &f);

// The scanner: one scanner_state, acted on piece by piece in the log's
// order, with what its context says to tell of what it finds. A copy is a
// scanner of its own, on the same context, so that a worker of the scan on
// several threads holds one by value. For example:
//     scanner s(context);
//     s.scan_piece("94-05-01  10:01:00  Connected with : Night Owl BBS\n");
//     s.state().con.bbs_name == " Night Owl BBS"
class scanner {
public:
    explicit scanner(const scan_context &context) : context_(context) {}

    // Acts on what one piece said: the state, the session and the end of
    // each connection. A session is decided at the piece that holds the
    // closing phrase; when that piece does not end its line, the rest of
    // the line goes with the session (state().closing_line), and a closing
    // phrase in it closes nothing.
    void act_on(const piece_fields &f);
    // The same, in line in the scan's own loop (defined there alone).
    void act_here(const piece_fields &f);

    // Recognises one piece and acts on it: act_on(read_fields(text)).
    void scan_piece(std::string_view text) { act_on(read_fields(text)); }

    scanner_state &state() { return state_; }
    const scanner_state &state() const { return state_; }
    const scan_context &context() const { return context_; }
    void set_check(scan_observer *check) { context_.check = check; }
    void set_sessions(session_sink *sessions) { context_.sessions = sessions; }

    // Where the connections that end are kept until they are handed over:
    // into b (null: the scanner's own batch).
    void keep_ended_in(ended_batch *b) { kept_ = b; }
    ended_batch &ended() { return kept_ != nullptr ? *kept_ : own_; }

    // Completes the connections kept and hands them to the outputs, in
    // order, when at least at_least (and one) are kept.
    void hand_over(size_t at_least = 1);

    // interpret_one_connect: evaluates the open connection, if any, and
    // marks it evaluated: its record is kept for the outputs, unless none
    // is open or it lies outside the range of days asked for (/F, /L).
    // The caller empties the connection next (connect_init).
    void interpret_one_connect();

private:
    void on_elapsed(std::string_view time);
    void on_connected(const piece_fields &f);
    void on_chars_per_second(std::string_view number);
    void keep_ended(ended_batch &b);

    scan_context context_;
    scanner_state state_;
    ended_batch own_;
    ended_batch *kept_ = nullptr;
};

// Reads the log to its end with s: every piece into the purge (when given),
// to the check (when given) and through the scanner, and says how the log
// ended. Returns 0, or 1 when reading failed before the end.
class session_purge;
class log_check;
int scan_usage_log(piece_reader &reader, scanner &s, session_purge *purge, log_check *check,
                   log_end &end);

// Says how the log ended after size bytes and line_ends line ends, the last
// session closed ending at session_from, from the scanner's state.
void end_of_log(log_end &end, const scanner_state &s, uint64_t size, uint64_t session_from,
                uint64_t line_ends, bool read_failed);
