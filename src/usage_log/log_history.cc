// The fates of the sessions of several logs, and the stretches each leaves
// to read.
#include "usage_log/log_history.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "bytes/file_identity.h"
#include "usage_log/check_line.h"

namespace {

bool is_left_out(session_fate f)
{
    return f != session_fate::kept;
}

// Reads the next bytes of a stretch, as reduced, into buf; how many.
size_t read_reduced(FILE *fp, char *buf, size_t room)
{
    size_t got = 0;
    while (got < room) {
        size_t n = fread(buf + got, 1, room - got, fp);
        if (n == 0)
            break;
        size_t kept = got;
        for (size_t k = got; k < got + n; k++)
            if (buf[k] != '\r')
                buf[kept++] = buf[k];
        got = kept;
    }
    return got;
}

} // namespace

uint64_t log_plan::left_out() const
{
    uint64_t n = 0;
    for (session_fate f : fates)
        n += is_left_out(f) ? 1 : 0;
    return n;
}

void decide_history(std::vector<log_plan> &logs, const same_start_fn &same_start)
{
    for (log_plan &log : logs) {
        log.fates.assign(log.cut.sessions.size(), session_fate::kept);
        log.holders.assign(log.cut.sessions.size(), 0);
    }
    // Closed sessions: the first log that holds each, in slots found by
    // the digest (a power of two of them, at most half in use).
    size_t closed = 0;
    for (const log_plan &log : logs)
        closed += log.cut.sessions.size();
    size_t slots = 16;
    while (slots < 2 * closed)
        slots *= 2;
    struct slot {
        session_digest digest;
        uint32_t log = 0;
        bool used = false;
    };
    std::vector<slot> first_holder(slots);
    auto slot_of = [&](const session_digest &d) -> slot & {
        size_t at = static_cast<size_t>(d.a ^ d.b >> 7) & (slots - 1);
        while (first_holder[at].used && !(first_holder[at].digest == d))
            at = (at + 1) & (slots - 1);
        return first_holder[at];
    };
    for (size_t i = 0; i < logs.size(); i++) {
        log_plan &log = logs[i];
        for (size_t k = 0; k < log.cut.sessions.size(); k++) {
            const session_mark &m = log.cut.sessions[k];
            if (!m.closed)
                continue;
            slot &s = slot_of(m.digest);
            if (s.used && s.log < i) {
                log.fates[k] = session_fate::repeats;
                log.holders[k] = s.log;
            } else if (!s.used) {
                s = {m.digest, static_cast<uint32_t>(i), true};
            }
        }
    }
    // Tails: the sessions that begin with the same first line as one.
    auto tail_of = [](const log_plan &log) -> const session_mark * {
        if (log.cut.sessions.empty())
            return nullptr;
        const session_mark &m = log.cut.sessions.back();
        return !m.closed && m.digest.size > 0 ? &m : nullptr;
    };
    std::unordered_set<uint64_t> tail_starts;
    for (const log_plan &log : logs)
        if (const session_mark *t = tail_of(log))
            tail_starts.insert(t->first_line_hash);
    if (tail_starts.empty())
        return;
    std::unordered_map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> starting;
    for (size_t j = 0; j < logs.size(); j++)
        for (size_t k = 0; k < logs[j].cut.sessions.size(); k++) {
            uint64_t h = logs[j].cut.sessions[k].first_line_hash;
            if (tail_starts.count(h) != 0)
                starting[h].push_back({static_cast<uint32_t>(j), static_cast<uint32_t>(k)});
        }
    for (size_t i = 0; i < logs.size(); i++) {
        const session_mark *t = tail_of(logs[i]);
        if (t == nullptr)
            continue;
        for (auto [j, k] : starting[t->first_line_hash]) {
            if (j == i)
                continue;
            const session_mark &s = logs[j].cut.sessions[k];
            session_fate fate = session_fate::kept;
            if (s.digest.size > t->digest.size)
                fate = session_fate::held_further;
            else if (s.digest.size == t->digest.size && (s.closed || j < i))
                fate = s.closed ? session_fate::held_further : session_fate::held_as_well;
            if (fate == session_fate::kept || !same_start(i, *t, j, s, t->digest.size))
                continue;
            logs[i].fates.back() = fate;
            logs[i].holders.back() = j;
            break;
        }
    }
}

std::vector<left_out_run> left_out_runs(const log_plan &log)
{
    std::vector<left_out_run> runs;
    const std::vector<session_mark> &sessions = log.cut.sessions;
    for (size_t k = 0; k < sessions.size(); k++) {
        if (!is_left_out(log.fates[k]))
            continue;
        const session_mark &m = sessions[k];
        if (!runs.empty() && k > 0 && log.fates[k - 1] == log.fates[k] &&
            log.holders[k - 1] == log.holders[k] && runs.back().fate == log.fates[k]) {
            runs.back().last_line = m.last_line();
            continue;
        }
        runs.push_back({m.first_line, m.last_line(), log.fates[k], log.holders[k]});
    }
    return runs;
}

std::vector<read_range> ranges_to_read(const log_plan &log, bool another_follows)
{
    std::vector<read_range> ranges;
    const std::vector<session_mark> &sessions = log.cut.sessions;
    for (size_t k = 0; k < sessions.size(); k++) {
        if (is_left_out(log.fates[k]))
            continue;
        const session_mark &m = sessions[k];
        read_range r;
        r.from = m.from;
        r.to = m.to;
        r.closed = m.closed;
        r.file_end = k + 1 == sessions.size();
        r.digest = m.digest;
        if (r.file_end && m.closed && !m.ends_line && another_follows)
            r.extra = log.cut.crlf ? "\r\n" : "\n";
        ranges.push_back(std::move(r));
    }
    return ranges;
}

bool same_reduced_start(FILE *a, uint64_t a_from, FILE *b, uint64_t b_from, uint64_t size)
{
    if (!seek_to(a, a_from) || !seek_to(b, b_from))
        return false;
    constexpr size_t block = 1 << 16;
    std::vector<char> x(block), y(block);
    while (size > 0) {
        size_t want = size < block ? static_cast<size_t>(size) : block;
        size_t n = read_reduced(a, x.data(), want);
        size_t m = read_reduced(b, y.data(), want);
        if (n != want || m != want || memcmp(x.data(), y.data(), want) != 0)
            return false;
        size -= want;
    }
    return true;
}

namespace {

constexpr size_t stamp_look = 1 << 16;

// The stamp of one line, when it has one.
bool stamp_of(std::string_view line, day_cache &days, found_stamp &s)
{
    if (line.size() < stamp_size || !read_line_facts(line).stamped ||
        !stamp_moment(line, days, s.moment))
        return false;
    s.found = true;
    s.text = std::string(line.substr(0, 8)) + " " + std::string(line.substr(10, 8));
    return true;
}

// The bytes of a stretch of a file, at most room of them from at.
std::string bytes_at(FILE *fp, uint64_t at, uint64_t size)
{
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!seek_to(fp, at))
        return {};
    bytes.resize(fread(bytes.data(), 1, bytes.size(), fp));
    return bytes;
}

} // namespace

found_stamp first_stamp_read(FILE *fp, const log_plan &log)
{
    found_stamp s;
    day_cache days;
    uint64_t looked = 0;
    const std::vector<session_mark> &sessions = log.cut.sessions;
    for (size_t k = 0; k < sessions.size() && looked < stamp_look; k++) {
        if (is_left_out(log.fates[k]))
            continue;
        const session_mark &m = sessions[k];
        uint64_t size = m.to - m.from < stamp_look - looked ? m.to - m.from : stamp_look - looked;
        std::string bytes = bytes_at(fp, m.from, size);
        looked += size;
        uint64_t line = m.first_line;
        for (size_t at = 0; at < bytes.size(); line++) {
            size_t end = bytes.find('\n', at);
            end = end == std::string::npos ? bytes.size() : end + 1;
            if (stamp_of(std::string_view(bytes).substr(at, end - at), days, s)) {
                s.line = line;
                return s;
            }
            at = end;
        }
    }
    return s;
}

found_stamp last_stamp_read(FILE *fp, const log_plan &log)
{
    found_stamp s;
    day_cache days;
    const std::vector<session_mark> &sessions = log.cut.sessions;
    for (size_t k = sessions.size(); k-- > 0;) {
        if (is_left_out(log.fates[k]))
            continue;
        const session_mark &m = sessions[k];
        uint64_t size = m.to - m.from < stamp_look ? m.to - m.from : stamp_look;
        std::string bytes = bytes_at(fp, m.to - size, size);
        // Its lines from the last: a line cut by the start of what was read
        // is not looked at.
        size_t end = bytes.size();
        while (end > 0) {
            size_t nl = end >= 2 ? bytes.rfind('\n', end - 2) : std::string::npos;
            size_t from = nl == std::string::npos ? 0 : nl + 1;
            if ((from > 0 || size == m.to - m.from) &&
                stamp_of(std::string_view(bytes).substr(from, end - from), days, s))
                return s;
            end = from;
        }
        return s;
    }
    return s;
}
