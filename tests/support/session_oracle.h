// What the purge must do with a log, worked out apart from the scanner: the
// closed sessions as its pieces give them, and whether a kept log and a
// trash give back each of them whole, in log order, in exactly one of the
// two and nothing else.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/piece_reader.h"
#include "usage_log/phrase_table.h"

namespace oracle {

// True when the scanner ends a session at this piece: it holds the closing
// phrase and none of the phrases tried before it, up to its first NUL.
inline bool closes_session(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    constexpr int closed = static_cast<int>(row::log_closed);
    if (text.find(phrase_table[closed].phrase) == std::string_view::npos)
        return false;
    for (int r = 0; r < closed; r++)
        if (text.find(phrase_table[r].phrase) != std::string_view::npos)
            return false;
    return true;
}

// The closed sessions of a log, each up to and including the line that
// holds its closing piece, its line end too: the rest of that line, which a
// closing phrase does not close again, belongs to the session. block is the
// reader's block size: small blocks put its ends everywhere.
inline std::vector<std::string> closed_sessions(std::string log, size_t block = 1 << 18)
{
    std::vector<std::string> sessions;
    std::string current;
    bool rest_of_closing_line = false;
    FILE *in = fmemopen(log.data(), log.size(), "rb");
    if (in == nullptr)
        return sessions;
    piece_reader reader(in, block);
    piece p;
    while (reader.next(p)) {
        bool line_ends = p.raw.back() == '\n';
        if (rest_of_closing_line) {
            sessions.back().append(p.raw);
        } else {
            current.append(p.raw);
            if (closes_session(p.text)) {
                sessions.push_back(current);
                current.clear();
                rest_of_closing_line = true;
            }
        }
        if (line_ends)
            rest_of_closing_line = false;
    }
    fclose(in);
    return sessions;
}

// True when kept and trash are the sessions, each whole in exactly one of
// them, in log order, and nothing else.
inline bool partition_holds(const std::vector<std::string> &sessions, const std::string &kept,
                            const std::string &trash)
{
    size_t at_k = 0, at_t = 0;
    for (const std::string &s : sessions) {
        if (kept.compare(at_k, s.size(), s) == 0)
            at_k += s.size();
        else if (trash.compare(at_t, s.size(), s) == 0)
            at_t += s.size();
        else
            return false;
    }
    return at_k == kept.size() && at_t == trash.size();
}

} // namespace oracle
