// The fates of the sessions of several logs, and the stretches each leaves
// to read.
#include "usage_log/log_history.h"

#include <algorithm>
#include <cstring>
#include <new>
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

namespace {

// What two copies of a session share however their line ends are: their
// size as reduced, and their first and last lines.
struct session_key {
    uint64_t size = 0, first = 0, last = 0;
    bool operator==(const session_key &) const = default;
};

session_key key_of(const session_mark &m)
{
    return {m.digest.size, m.first_line_hash, m.last_line_hash};
}

// The closed sessions of the logs in groups of one key. A session is known
// by its number among all the logs' sessions, in order; a group by its
// last session, each session leading to the one before it in the group.
class closed_groups {
public:
    static constexpr uint32_t none = UINT32_MAX;

    explicit closed_groups(std::vector<log_plan> &logs) : logs_(logs)
    {
        uint64_t all = 0, closed = 0;
        for (const log_plan &log : logs) {
            starts_.push_back(all);
            all += log.cut.sessions.size();
            for (const session_mark &m : log.cut.sessions)
                closed += m.closed ? 1 : 0;
        }
        if (all >= none)
            throw std::bad_alloc(); // more sessions than the numbers tell
        // Slots found by the key, about two in three in use.
        const uint64_t slots = closed + closed / 2 + 16;
        std::vector<uint32_t> last(slots, none);
        before_.assign(all, none);
        for (size_t i = 0; i < logs.size(); i++)
            for (size_t k = 0; k < logs[i].cut.sessions.size(); k++) {
                const session_mark &m = logs[i].cut.sessions[k];
                if (!m.closed)
                    continue;
                const session_key key = key_of(m);
                const uint64_t h = (key.size * 0x9E3779B97F4A7C15ULL) ^ key.first ^ (key.last >> 3);
                // The hash's high bits pick the slot.
                auto at = static_cast<size_t>((static_cast<session_hashing::wide>(h) * slots) >> 64);
                while (last[at] != none && !(key_of(mark(last[at])) == key))
                    at = at + 1 == slots ? 0 : at + 1;
                const auto number = static_cast<uint32_t>(starts_[i] + k);
                if (last[at] == none)
                    groups_.push_back(static_cast<uint32_t>(at));
                else
                    before_[number] = last[at];
                last[at] = number;
            }
        // Each group known by its last session, from its slot.
        for (uint32_t &g : groups_)
            g = last[g];
    }

    const std::vector<uint32_t> &groups() const { return groups_; }
    uint32_t before(uint32_t number) const { return before_[number]; }
    uint32_t log_of(uint32_t number) const
    {
        return static_cast<uint32_t>(std::upper_bound(starts_.begin(), starts_.end(), number) -
                                     starts_.begin() - 1);
    }
    session_mark &mark(uint32_t number) const
    {
        const uint32_t l = log_of(number);
        return logs_[l].cut.sessions[number - starts_[l]];
    }
    bool ends_its_log(uint32_t number) const
    {
        const uint32_t l = log_of(number);
        return number - starts_[l] + 1 == logs_[l].cut.sessions.size();
    }

private:
    std::vector<log_plan> &logs_;
    std::vector<uint64_t> starts_; // the number of each log's first session
    std::vector<uint32_t> before_;
    std::vector<uint32_t> groups_;
};

// Whether two closed sessions hold the same bytes (the same size and hash
// of them).
bool same_bytes(const session_mark &a, const session_mark &b)
{
    return a.to - a.from == b.to - b.from && a.raw_hash == b.raw_hash;
}

// The first session of a group, when all of it holds the same bytes, as a
// group most often does; none when not.
uint32_t first_if_same_bytes(const closed_groups &groups, uint32_t last)
{
    uint32_t first = last;
    for (uint32_t at = groups.before(last); at != closed_groups::none; at = groups.before(at)) {
        if (!same_bytes(groups.mark(at), groups.mark(last)))
            return closed_groups::none;
        first = at;
    }
    return first;
}

// A group's sessions in runs of the same bytes, each run in order, the
// runs by their first.
std::vector<std::vector<uint32_t>> same_bytes_runs(const closed_groups &groups, uint32_t last)
{
    std::vector<uint32_t> members;
    for (uint32_t at = last; at != closed_groups::none; at = groups.before(at))
        members.push_back(at);
    std::sort(members.begin(), members.end(), [&](uint32_t x, uint32_t y) {
        const session_mark &a = groups.mark(x), &b = groups.mark(y);
        uint64_t sa = a.to - a.from, sb = b.to - b.from;
        if (sa != sb)
            return sa < sb;
        return a.raw_hash != b.raw_hash ? a.raw_hash < b.raw_hash : x < y;
    });
    std::vector<std::vector<uint32_t>> runs;
    for (size_t i = 0; i < members.size(); i++) {
        if (i == 0 || !same_bytes(groups.mark(members[i]), groups.mark(members[i - 1])))
            runs.emplace_back();
        runs.back().push_back(members[i]);
    }
    std::sort(runs.begin(), runs.end(),
              [](const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) { return a[0] < b[0]; });
    return runs;
}

// Of runs of the same bytes whose firsts are digested, the log that holds
// each first: runs of one digest are one session, held by the log of the
// earliest.
std::vector<uint32_t> holders_of(const closed_groups &groups,
                                 const std::vector<std::vector<uint32_t>> &runs)
{
    std::vector<size_t> by_digest(runs.size());
    for (size_t a = 0; a < runs.size(); a++)
        by_digest[a] = a;
    auto digest_less = [&](size_t x, size_t y) {
        const session_digest &a = groups.mark(runs[x][0]).digest, &b = groups.mark(runs[y][0]).digest;
        if (a.size != b.size)
            return a.size < b.size;
        return a.a != b.a ? a.a < b.a : a.b < b.b;
    };
    // Runs of one digest stay in order, the earliest first.
    std::stable_sort(by_digest.begin(), by_digest.end(), digest_less);
    std::vector<uint32_t> holder(runs.size());
    for (size_t i = 0; i < by_digest.size(); i++) {
        const size_t a = by_digest[i];
        const bool same_as_before =
            i > 0 && groups.mark(runs[by_digest[i - 1]][0]).digest == groups.mark(runs[a][0]).digest;
        holder[a] = same_as_before ? holder[by_digest[i - 1]] : groups.log_of(runs[a][0]);
    }
    return holder;
}

} // namespace

bool decide_history(std::vector<log_plan> &logs, const same_start_fn &same_start,
                    const digest_fn &digest_of)
{
    for (log_plan &log : logs) {
        log.fates.assign(log.cut.sessions.size(), session_fate::kept);
        log.holders.assign(log.cut.sessions.size(), 0);
    }
    // Closed sessions: those of one key hold the same bytes, most often
    // (a backup holds the log's own bytes); where the bytes of some differ,
    // the first of each run of the same bytes is digested, so that a copy
    // with other line ends is known.
    const closed_groups groups(logs);
    std::vector<uint32_t> to_digest;
    for (uint32_t last : groups.groups()) {
        if (groups.before(last) == closed_groups::none ||
            first_if_same_bytes(groups, last) != closed_groups::none)
            continue;
        for (const std::vector<uint32_t> &run : same_bytes_runs(groups, last))
            if (!groups.mark(run[0]).digested)
                to_digest.push_back(run[0]);
    }
    std::sort(to_digest.begin(), to_digest.end());
    for (uint32_t number : to_digest) {
        session_mark &m = groups.mark(number);
        if (!digest_of(groups.log_of(number), m, groups.ends_its_log(number), m.digest))
            return false;
        m.digested = true;
    }
    auto repeats = [&](uint32_t number, uint32_t holder) {
        const uint32_t l = groups.log_of(number);
        if (l > holder) {
            const size_t k = static_cast<size_t>(&groups.mark(number) - logs[l].cut.sessions.data());
            logs[l].fates[k] = session_fate::repeats;
            logs[l].holders[k] = holder;
        }
    };
    for (uint32_t last : groups.groups()) {
        if (groups.before(last) == closed_groups::none)
            continue;
        if (uint32_t first = first_if_same_bytes(groups, last); first != closed_groups::none) {
            for (uint32_t at = last; at != first; at = groups.before(at))
                repeats(at, groups.log_of(first));
            continue;
        }
        const std::vector<std::vector<uint32_t>> runs = same_bytes_runs(groups, last);
        const std::vector<uint32_t> holder = holders_of(groups, runs);
        for (size_t a = 0; a < runs.size(); a++)
            for (uint32_t number : runs[a])
                repeats(number, holder[a]);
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
        return true;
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
    return true;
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
        r.raw_hash = m.raw_hash;
        if (r.file_end && m.closed && !m.ends_line && another_follows)
            r.extra = log.cut.crlf ? "\r\n" : "\n";
        ranges.push_back(std::move(r));
    }
    return ranges;
}

uint64_t bytes_to_read(const log_plan &log)
{
    uint64_t n = 0;
    for (size_t k = 0; k < log.cut.sessions.size(); k++)
        if (!is_left_out(log.fates[k]))
            n += log.cut.sessions[k].to - log.cut.sessions[k].from;
    return n;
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
