// The check's notes, shared by the check and its observer: the kinds of
// finding, a note of a line by its kind, and a system's name as a message
// shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "usage_log/connect.h"

// The kinds of finding, in the order the count at the end names them.
enum class finding : uint8_t {
    unclosed_session,       // a session opened and never closed
    uncompleted_connection, // a connection still open at the end of the log, of its session, or of its Telix
    unknown_duration,       // a connection whose duration is "error"
    no_connection,          // a time online or a hang-up with no connection open
    two_stamps,             // two lines run together
    long_line,              // a line longer than one piece
    clock_backwards,        // the clock runs back within a session
    unknown_entry,          // a stamped line with no entry Telix writes: a note, not a warning
    no_stamp,               // a line without a stamp
    over_a_day,             // a duration over 24 hours
    stray_bytes,            // NUL, a lone CR, a ^Z before the end
    misplaced_phrase,       // a key phrase inside the text of a line Telix did not write
};
constexpr size_t finding_kinds = 12;

// One thing noted about a line: a finding, or a mark the check needs to
// decide one in the log's order (where sessions open and close, the first
// stamp of a stretch).
struct check_note {
    uint64_t line;      // within its stretch from 0, or in the log from 1 (see check_stretch)
    uint8_t kind;       // a finding, or one of the marks
    uint64_t other = 0; // a line the finding names (numbered as line), or a number
    int64_t moment = 0; // a stamp's moment
    std::string text;   // what the message adds (a name, a clock)
    std::string detail;
    // A second line the finding names, numbered as line: the end of a
    // connection that comes before its start.
    bool names_end = false;
    uint64_t end_line = 0;
};

namespace check_notes {

// A connection longer than this is a finding.
constexpr long long seconds_per_day = 24 * 3600;

constexpr uint8_t kind_of(finding f)
{
    return static_cast<uint8_t>(f);
}

// A system's name for a message: without the blank that follows "Connected
// with :", and with '?' for each control byte, which a damaged log may hold
// and a terminal would act on.
inline std::string name_of(const connect &c)
{
    std::string_view name = c.bbs_name;
    if (!name.empty() && name[0] == ' ')
        name.remove_prefix(1);
    std::string shown(name);
    for (char &ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == '\x7f')
            ch = '?';
    return shown;
}

inline check_note note(uint64_t line, uint8_t kind, uint64_t other = 0, std::string text = {},
                std::string detail = {})
{
    return check_note{line, kind, other, 0, std::move(text), std::move(detail)};
}

inline check_note note(uint64_t line, finding f, uint64_t other = 0, std::string text = {},
                std::string detail = {})
{
    return note(line, kind_of(f), other, std::move(text), std::move(detail));
}

} // namespace check_notes
