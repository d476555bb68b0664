// The main loop: reads the usage log piece by piece, recognises each piece by
// the first key phrase it holds, fills the connection record and fires the
// end of each connection and of each Telix session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frame/per_thread.h"
#include "mylib.h"

extern per_thread int connect_to_interpret; // 0 while a connection waits to be evaluated
extern per_thread int a_purger;             // 1 while the session showed nothing worth keeping
extern per_thread std::string a_protocol;   // protocol announced last
extern per_thread std::string a_file;       // file name announced last
extern per_thread int a_speed;              // speed read last

extern std::unique_ptr<out_stream> telecom;      // call-cost listing
extern std::unique_ptr<out_stream> telixuse_new; // kept sessions
extern std::unique_ptr<out_stream> telix_trash;  // dropped sessions
extern std::unique_ptr<out_stream> stat_file;    // statistics

// Reads the whole log (inifile, or TELIX.USE) and writes the outputs the run
// settings ask for. Returns 0 when all went well, 1 when the log cannot be
// opened (nothing else is opened then), 2 when an output could not be opened
// or written or the log could not be read to its end.
int use_usage_file(const char *inifile);

// The row of the first key phrase that occurs anywhere in text, in the order
// they are tried: 0 for "Telix Usage Log Opened." up to 12 for "Telix Usage
// Log Closed"; 13 when the text holds none.
int key_phrase_row(std::string_view text);

// The row of "Telix Usage Log Closed", and the row of a piece that holds no
// key phrase.
constexpr int closing_row = 12;
constexpr int no_phrase_row = 13;

class piece_reader;

// Reads the log to its end on the streams already open: every piece into the
// session buffer (with the purge on) and through scan_piece, then the
// statistics. Returns 0, or 1 when reading failed before the end.
int scan_usage_log(piece_reader &reader);

// What one piece says: the row of its key phrase (as key_phrase_row gives
// it) and the fields that row reads, as views into the piece's text.
struct piece_fields {
    int row = no_phrase_row;
    std::string_view a; // date, time, phone, settings, protocol, file or clock
    std::string_view b; // clock of a "Connected with :" line
    std::string_view c; // name of a "Connected with :" line
    int16_t speed = 0;  // of a "Chars per second" line
};

// Recognises one piece and cuts out its fields; reads no state, so pieces can
// be read in any order, on any thread. A piece holding a NUL byte is seen up
// to that byte.
piece_fields read_fields(std::string_view text);

// Acts on what one piece said: the connection record, the session and the
// end of each connection. Pieces must come in the order of the log.
void act_on(const piece_fields &f);

// True when acting on f ends whatever connection is open and empties the
// record ("Exiting", or a time online that is not 00:00:00): after it, con,
// connect_to_interpret and the direction flags are the same whatever came
// before.
bool ends_every_connection(const piece_fields &f);

// Recognises one piece and acts on it: act_on(read_fields(text)).
void scan_piece(std::string_view text);

// Sets the scanner's state back to that of a new run.
void scanner_reset();
