// The first pass over a log: its pieces cut as the scan cuts them, a
// session ended where the scanner ends one.
#include "usage_log/session_cut.h"

#include <string_view>

#include "bytes/piece_reader.h"
#include "usage_log/recogniser.h"

namespace {

uint64_t line_hash(session_hasher &h, bool file_end)
{
    session_digest d = h.finish(false, file_end);
    return d.a ^ d.b;
}

} // namespace

bool cut_sessions(piece_reader &reader, log_cut &cut)
{
    static constexpr std::string_view closing_phrase = "Telix Usage Log Closed";
    cut.crlf = reader.first_line_crlf();
    session_hasher whole, first;
    bool first_done = false;
    session_mark m;
    uint64_t at = 0;
    // From a piece that closes the session to its line's end, as the
    // scanner's closing_line: a closing phrase there closes nothing.
    bool closing_line = false;
    bool last_ends = true;
    size_t avail;
    for (char *start; (start = reader.window(avail)), avail > 0;) {
        size_t text_size;
        bool crlf;
        size_t took = piece_bounds(start, avail, text_size, crlf);
        std::string_view raw(start, took);
        const bool ends = raw.back() == '\n';
        last_ends = ends;
        // Only a piece that holds the phrase can be the closing one; the
        // recogniser decides, as for the scan (an earlier phrase wins).
        if (!closing_line && raw.find(closing_phrase) != std::string_view::npos) {
            piece_cut c;
            closing_line = read_piece(start, avail, c).row == row::log_closed;
        }
        whole.add(raw);
        if (!first_done) {
            first.add(raw);
            if (ends) {
                first_done = true;
                m.first_line_hash = line_hash(first, false);
            }
        }
        reader.skip(took);
        at += took;
        if (ends)
            m.line_ends++;
        if (closing_line && ends) {
            m.to = at;
            m.closed = true;
            m.ends_line = true;
            m.digest = whole.finish(true, false);
            cut.sessions.push_back(m);
            uint64_t next_line = m.first_line + m.line_ends;
            m = session_mark();
            m.from = at;
            m.first_line = next_line;
            closing_line = false;
            first_done = false;
        }
    }
    if (at > m.from) {
        m.to = at;
        m.closed = closing_line;
        m.ends_line = last_ends;
        m.digest = whole.finish(closing_line, true);
        if (!first_done)
            m.first_line_hash = line_hash(first, true);
        cut.sessions.push_back(m);
    }
    cut.size = at;
    return !reader.failed();
}
