// What one line of the log says about its own soundness, read from its bytes
// alone: its stamp, a second stamp run into it, bytes no text line holds,
// and how many pieces it took. Pure functions, no state: lines can be read
// in any order, on any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "usage_log/phrase_table.h"

// A stamp as the log writes one, "YY-MM-DD  HH:MM:SS": 18 characters.
constexpr size_t stamp_size = 18;

// True when text holds a stamp at at (digits where the digits go, the
// dashes, the two blanks and the colons where they go).
bool is_stamp_at(std::string_view text, size_t at);

struct line_facts {
    bool stamped = false;      // begins with a stamp
    size_t second_stamp = 0;   // where a second stamp begins, 0 for none
    size_t characters = 0;     // before the line end ("\n" or "\r\n")
    bool nul = false;          // holds a NUL byte
    bool lone_cr = false;      // holds a CR that ends no line
    bool eof_mark = false;     // holds a ^Z (0x1A) that is not the log's last byte
};

// Reads one whole line, its line end included (the log's last line may have
// none: a ^Z that ends it is the end-of-file mark DOS editors write, and no
// finding).
line_facts read_line_facts(std::string_view line);

// The days of the last date read, kept: most lines share their date with
// the line before.
struct day_cache {
    uint64_t date = 0;  // its eight bytes
    bool known = false; // date holds a date read
    bool day = false;   // which reads as a day
    int64_t days = 0;   // from 1970
};

// The moment a stamp (at the start of line) names, in seconds from 1970;
// false when its date is no day or its time no time of day.
bool stamp_moment(std::string_view line, day_cache &cache, int64_t &moment);

// Where Telix writes an entry: right after the stamp and its two blanks
// (column 21), or after "++ " there for the indented entries.
constexpr size_t entry_column = stamp_size + 2;

// The row a stamped line is read as when its key phrase does not begin
// where Telix writes it, as in a line a script wrote
// ("94-03-05  22:10:30  QWKMAIL: Exiting mail door" is read as "Exiting");
// row::none when it does, or the line holds no phrase.
row misplaced_phrase_row(std::string_view line);

// What kind of line a line with no entry korven knows is, for the notes
// that group them: its text after the stamp up to its first digit (at most
// 64 bytes), "Dialing directory entry " for
// "94-03-05  22:10:30  Dialing directory entry 3 : Night Owl BBS".
std::string_view note_kind_of(std::string_view line);
