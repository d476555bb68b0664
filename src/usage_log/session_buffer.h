// The session buffer: the bytes of the Telix session being read, kept as
// they stood in the log so the purge can write them back unchanged.
#pragma once

#include <string>
#include <string_view>

// The lines of the current session, byte for byte as they stood in the log,
// line ends included.
struct sess {
    std::string lines;
    bool operator==(const sess &) const = default;
};

// add_sess: appends the bytes of one piece. Returns 0, or 1 when memory ran out (the
// piece is then not stored).
int add_sess(sess &p, std::string_view raw);

// free_sess: empties the buffer; its memory is kept for the next session.
void free_sess(sess &p);
