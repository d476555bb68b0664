// The main loop: reads the usage log piece by piece, recognises each piece by
// the first key phrase it holds, fills the scanner's state and fires the end
// of each connection and of each Telix session.
#pragma once

#include <cstdint>
#include <string_view>

#include "usage_log/log_end.h"

// The row of the first key phrase that occurs anywhere in text, in the order
// they are tried: 0 for "Telix Usage Log Opened." up to 12 for "Telix Usage
// Log Closed"; 13 when the text holds none.
int key_phrase_row(std::string_view text);

// The rows of "Telix Usage Log Opened." and "Telix Usage Log Closed", and
// the row of a piece that holds no key phrase.
constexpr int opening_row = 0;
constexpr int closing_row = 12;
constexpr int no_phrase_row = 13;

class piece_reader;

// Reads the log to its end: every piece into the session buffer (with the
// purge on), to the check (with /V) and through the scanner,
// and says how the log ended. Returns 0, or 1 when reading failed before
// the end.
int scan_usage_log(piece_reader &reader, log_end &end);

// What one piece says: the row of its key phrase (as key_phrase_row gives
// it) and the fields that row reads, as views into the piece's text.
struct piece_fields {
    int row = no_phrase_row;
    bool line_ends = false; // the piece ends its line
    std::string_view a; // date, time, phone, settings, protocol, file, clock or speed
    std::string_view b; // clock of a "Connected with :" line
    std::string_view c; // name of a "Connected with :" line
};

// Recognises one piece and cuts out its fields; reads no state, so pieces can
// be read in any order, on any thread. A piece holding a NUL byte is seen up
// to that byte.
piece_fields read_fields(std::string_view text);

// True when the piece holds an entry Telix itself writes: a key phrase,
// or one that asks for nothing ("Telix Usage Log Created.", which begins
// every new log, or "++ Transfer aborted.", which ends a transfer that is
// then not counted). For the check: a line with none is a script's.
bool holds_entry(const piece_fields &f, std::string_view text);

// Acts on what one piece said: the scanner's state, the session and the end
// of each connection. Pieces must come in the order of the log. A session
// is decided at the piece that holds the closing phrase; when that piece
// does not end its line, the rest of the line goes with the session (see
// keep_in_session), and a closing phrase in it closes nothing.
void act_on(const piece_fields &f);

// True when acting on f ends whatever connection is open and empties the
// record ("Exiting", or a time online that is not 00:00:00): after it,
// scan.con, connect_to_interpret and the direction flags are the same
// whatever came before; and when f also ends its line, so is closing_line.
bool ends_every_connection(const piece_fields &f);

// Recognises one piece and acts on it: act_on(read_fields(text)).
void scan_piece(std::string_view text);

// Says how the log ended after size bytes and line_ends line ends, the last
// session closed ending at session_from, from the scanner's state.
void end_of_log(log_end &end, uint64_t size, uint64_t session_from, uint64_t line_ends,
                bool read_failed);
