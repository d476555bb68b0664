// The scanner's state: everything the scanner remembers from one piece of
// the log to the next, in one record, so that it is reset, copied and
// compared as a whole and a member added later goes everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "usage_log/connect.h"

struct scanner_state {
    connect con;                  // the connection being read; emptied by connect_init
    int do_download = 0;          // the transfer announced last was a download
    int do_upload = 0;            // the transfer announced last was an upload
    int connect_to_interpret = 1; // 0 while a connection waits to be evaluated
    // 1 while the session has shown nothing worth keeping ("to purge"): no
    // connection, phone, settings, voice call or time online yet.
    int a_purger = 1;
    whole_token a_protocol; // protocol announced last
    whole_token a_file;     // file name announced last
    // 1 from a piece that closes a session without ending its line up to
    // that line's end: the rest of the line belongs to the session closed.
    int closing_line = 0;
    uint64_t con_line = 0; // with the check on, the line con opened on (as the observer numbers it)
    uint64_t hangup_line = 0; // and the line that gave con's hang-up, when it has one
    bool con_named = false;   // the check named con as never completed (its session closed)
    bool operator==(const scanner_state &) const = default;
};

// A file or protocol name no piece can give, since a piece is seen only up
// to its first NUL: it stands for one a stretch read on its own does not
// know.
inline bool is_unknown_name(std::string_view name)
{
    return name.size() == 1 && name[0] == '\0';
}

// Fills in the names of transfers a stretch did not know with those
// announced before it.
template <class T> void fill_in_names(transfer_list<T> &list, const scanner_state &before)
{
    for (size_t i = 0; i < list.size(); i++) {
        if (is_unknown_name(list[i].file))
            list[i].file = before.a_file;
        if (is_unknown_name(list[i].protocol))
            list[i].protocol = before.a_protocol;
    }
}

// Joins the state a stretch of the log was read into on its own (after,
// begun from an empty state) to the state before the stretch (before),
// which becomes the state after both: what the stretch could not know (the
// names of files and protocols announced before it, whether its session
// had shown anything worth keeping) is taken from before, and the lines it
// numbered from its own first are moved on by line_offset (0 when the
// check is off). Every member has its rule there: a member added without
// one does not compile.
void merge(scanner_state &before, scanner_state &&after, uint64_t line_offset);

// connect_init: empties every text field and both lists of s.con and
// clears the direction flags. The price stays as it was until the next
// lookup.
void connect_init(scanner_state &s);
