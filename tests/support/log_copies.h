// Copies of a log held in memory, as the tests of several logs make them: a
// log's bytes as a transfer that changed its line ends leaves them, and the
// fates of logs given as their bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bytes/session_hash.h"
#include "usage_log/log_history.h"

inline std::string without_cr(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

// Decides the fates of the sessions of plans, cut from logs, reading the
// logs' bytes from memory, on that many workers.
inline bool decide_in_memory(std::vector<log_plan> &plans, const std::vector<std::string> &logs,
                             unsigned workers)
{
    return decide_history(
        plans,
        [&](size_t la, const session_mark &a, size_t lb, const session_mark &b, uint64_t size) {
            std::string x = without_cr(std::string_view(logs[la]).substr(a.from, a.to - a.from));
            std::string y = without_cr(std::string_view(logs[lb]).substr(b.from, b.to - b.from));
            return x.size() >= size && y.size() >= size && x.compare(0, size, y, 0, size) == 0;
        },
        [&](size_t l, const session_mark &m, bool file_end, session_digest &d) {
            session_hasher h;
            h.add(std::string_view(logs[l]).substr(m.from, m.to - m.from));
            d = h.finish(m.closed, file_end);
            return true;
        },
        workers);
}
