// The entries of the usage log korven acts on: one row each, in the order
// they are tried (the first whose phrase occurs anywhere in a piece decides
// what the piece is), with the tokens its fields are cut into by their
// definition, from the start of the piece. The recogniser, the cutting of
// the fields, the check and the tests' slow reader all read this table; a
// new entry is a row here and its action in the scanner (scanner::act_on,
// on the row's name).
#pragma once

#include <cstddef>
#include <string_view>

#include "bytes/tokenizer.h"

// The rows, by name.
enum class row : int {
    log_opened,       // a new Telix session; a connection still open was cut off
    elapsed,          // the time online, which ends the connection
    connected,        // a connection begins: its date, clock and name
    at_phone,         // the number dialled
    settings,         // the line settings
    download_using,   // a download announced, by its protocol
    upload_using,     // an upload announced, by its protocol
    file_name,        // the file of the transfer announced
    chars_per_second, // a transfer made, at its speed
    exiting,          // Telix ends: so does the connection
    voice,            // a voice call: the session is worth keeping
    hangup,           // the hang-up's clock, for a duration the log does not give
    log_closed,       // the session closes
    none,             // a piece with none of the phrases
};

// How many rows have a phrase.
inline constexpr int row_count = static_cast<int>(row::none);

// Where a token goes: dropped, or into one of a piece's three fields.
enum class field_slot : unsigned char { none, a, b, c };

// One token of a row, cut with the tokenizer: the delimiters that end it
// and where it goes.
struct token_step {
    const delim_set *delims;
    field_slot into;
};

inline constexpr delim_set blank_delims(" \t\n");
inline constexpr delim_set elapsed_delims(" Elapsed time on line\n");
inline constexpr delim_set colon_tab_nl(":\t\n");
inline constexpr delim_set tab_nl("\t\n");
inline constexpr delim_set phone_label_delims(":#\t\n");
inline constexpr delim_set phone_delims(" :#\t\n");
inline constexpr delim_set settings_delims(" +:");
inline constexpr delim_set settings_value_delims(" :\t\n");
inline constexpr delim_set file_delims(" ++:\t\n");
inline constexpr delim_set speed_delims(" ++ Chars per second:");

struct phrase_row {
    std::string_view name;   // the row's name, for the tests
    std::string_view phrase; // the key phrase, byte for byte
    // The tokens, from the start of the piece: the first two are the
    // stamp's date and clock (when the row has fields at all).
    size_t steps;
    token_step step[5];
    // Where Telix writes the entry after its stamp, the phrase's own words
    // are the steps after the stamp's two up to this many: the fields can
    // be cut from right after the phrase instead, when the bytes before the
    // phrase's end are all skipped or cut off by those steps whatever
    // follows. -1: never. That needs the phrase at the entry's column (not
    // after "++ ") when at_column, and, when word_end is set, the byte after
    // the phrase to end the phrase's last word (a delimiter of both sets).
    int phrase_steps;
    bool at_column;
    bool word_end_checked; // word_end is set
    const delim_set *word_end;
    const delim_set *word_end_skipped;
};

inline constexpr phrase_row phrase_table[] = {
    {"log_opened", "Telix Usage Log Opened.", 0, {}, -1, false, false, nullptr, nullptr},
    {"elapsed", "Elapsed time online ", 3,
     {{&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&elapsed_delims, field_slot::a}},
     0, true, false, nullptr, nullptr},
    {"connected", "Connected with :", 4,
     {{&blank_delims, field_slot::a}, {&blank_delims, field_slot::b},
      {&colon_tab_nl, field_slot::none}, {&tab_nl, field_slot::c}},
     1, false, false, nullptr, nullptr},
    {"at_phone", "At phone #", 5,
     {{&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&blank_delims, field_slot::none}, {&phone_label_delims, field_slot::none},
      {&phone_delims, field_slot::a}},
     2, false, false, nullptr, nullptr},
    {"settings", "Settings", 4,
     {{&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&settings_delims, field_slot::none}, {&settings_value_delims, field_slot::a}},
     1, false, true, &settings_delims, &settings_value_delims},
    {"download_using", "Download using", 5,
     {{&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&blank_delims, field_slot::a}},
     2, true, true, &blank_delims, &blank_delims},
    {"upload_using", "Upload using", 5,
     {{&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&blank_delims, field_slot::a}},
     2, true, true, &blank_delims, &blank_delims},
    {"file_name", "++ File :", 5,
     {{&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&file_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&blank_delims, field_slot::a}},
     2, true, true, &blank_delims, &blank_delims},
    // The line end can end the speed: it is only ever read as a number,
    // which stops before it.
    {"chars_per_second", "Chars per second", 3,
     {{&blank_delims, field_slot::none}, {&blank_delims, field_slot::none},
      {&speed_delims, field_slot::a}},
     0, false, false, nullptr, nullptr},
    // The date is kept too: a duration runs from date to date.
    {"exiting", "Exiting", 2, {{&blank_delims, field_slot::b}, {&blank_delims, field_slot::a}},
     -1, false, false, nullptr, nullptr},
    {"voice", "Voice", 0, {}, -1, false, false, nullptr, nullptr},
    {"hangup", "Hangup command selected.", 2,
     {{&blank_delims, field_slot::b}, {&blank_delims, field_slot::a}}, -1, false, false, nullptr,
     nullptr},
    {"log_closed", "Telix Usage Log Closed", 0, {}, -1, false, false, nullptr, nullptr},
};
static_assert(std::size(phrase_table) == row_count);

// Entries Telix writes that ask for nothing of the scanner: "Telix Usage
// Log Created." begins every new log, "++ Transfer aborted." ends a
// transfer that is then not counted. For the check: a stamped line with
// neither these nor a key phrase is a script's.
inline constexpr std::string_view entries_without_action[] = {"Telix Usage Log Created.",
                                                              "++ Transfer aborted."};

// The row of the given name (as phrase_table names it), row::none for none.
constexpr row row_named(std::string_view name)
{
    for (int r = 0; r < row_count; r++)
        if (phrase_table[r].name == name)
            return static_cast<row>(r);
    return row::none;
}
