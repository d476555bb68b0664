// The fates of the sessions of several logs, and the stretches each leaves
// to read.
#include "usage_log/log_history.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#include "bytes/file_identity.h"
#include "process/work_pool.h"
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

// The hash of what the copies of a closed session share however their line
// ends are: its size as reduced, its first and last lines.
uint64_t key_hash(const session_mark &m)
{
    uint64_t h = (m.digest.size + 1) * 0x9E3779B97F4A7C15ULL ^ m.first_line_hash;
    h = (h ^ h >> 29) * 0xBF58476D1CE4E5B9ULL ^ m.last_line_hash;
    h = (h ^ h >> 32) * 0x94D049BB133111EBULL;
    return h ^ h >> 31;
}

// Whether two closed sessions hold the same bytes (the same size and hash
// of them).
bool same_bytes(const session_mark &a, const session_mark &b)
{
    return a.to - a.from == b.to - b.from && a.raw_hash == b.raw_hash;
}

// The sessions of all the logs, each known by its number among them, in
// the order of the logs and of their sessions.
class numbered_sessions {
public:
    explicit numbered_sessions(std::vector<log_plan> &logs) : logs_(logs)
    {
        for (const log_plan &log : logs) {
            starts_.push_back(all_);
            all_ += log.cut.sessions.size();
        }
        if (all_ >= UINT32_MAX)
            throw std::bad_alloc(); // more sessions than the numbers tell
    }
    uint32_t all() const { return static_cast<uint32_t>(all_); }
    uint32_t log_of(uint32_t number) const
    {
        return static_cast<uint32_t>(std::upper_bound(starts_.begin(), starts_.end(), number) -
                                     starts_.begin() - 1);
    }
    size_t index_in_log(uint32_t number) const { return number - starts_[log_of(number)]; }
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
    // Session number repeats one that log holder holds, when it is of a
    // later log.
    void repeats(uint32_t number, uint32_t holder) const
    {
        const uint32_t l = log_of(number);
        if (l > holder) {
            logs_[l].fates[number - starts_[l]] = session_fate::repeats;
            logs_[l].holders[number - starts_[l]] = holder;
        }
    }

private:
    std::vector<log_plan> &logs_;
    std::vector<uint64_t> starts_; // the number of each log's first session
    uint64_t all_ = 0;
};

// A closed session by its number and the hash of its key. (Made without
// values, so that the room for a log's worth of them is first touched by
// the workers that fill it.)
struct keyed {
    uint64_t hash;
    uint32_t number;
};

// The r-th of ranges about equal ranges of the numbers below n.
std::pair<uint32_t, uint32_t> range_of(uint32_t n, size_t ranges, size_t r)
{
    return {static_cast<uint32_t>(uint64_t{n} * r / ranges),
            static_cast<uint32_t>(uint64_t{n} * (r + 1) / ranges)};
}

// Runs job(r) for each r below n on the pool's workers.
template <class Job>
void on_workers(work_pool &pool, size_t n, Job job)
{
    struct flags {
        bool done = false, failed = false;
    };
    std::vector<flags> jobs(n);
    for (size_t r = 0; r < n; r++)
        pool.give([&job, r] { job(r); }, jobs[r].done, jobs[r].failed);
    bool failed = false;
    for (flags &f : jobs) {
        pool.wait(f.done);
        failed = failed || f.failed;
    }
    if (failed)
        throw std::bad_alloc();
}

// The closed sessions in parts by the high bits of their keys' hashes,
// each part in order and small enough to be grouped in the processor's
// cache: the sessions hashed a range of them a job, then each range's put
// in its place. part_start: where each part begins, and the end.
std::unique_ptr<keyed[]> in_parts(const numbered_sessions &all, unsigned bits, work_pool &pool,
                                  size_t ranges, std::vector<size_t> &part_start)
{
    const size_t parts = size_t{1} << bits;
    auto part_of = [bits](uint64_t h) {
        return bits == 0 ? size_t{0} : static_cast<size_t>(h >> (64 - bits));
    };
    const uint32_t n = all.all();
    // How many of each range go to each part.
    std::vector<size_t> count(ranges * parts, 0);
    on_workers(pool, ranges, [&](size_t r) {
        for (auto [k, end] = range_of(n, ranges, r); k < end; k++)
            if (const session_mark &m = all.mark(k); m.closed)
                count[r * parts + part_of(key_hash(m))]++;
    });
    // Where each range's sessions of each part go, in order.
    part_start.assign(parts + 1, 0);
    size_t at = 0;
    for (size_t p = 0; p < parts; p++) {
        part_start[p] = at;
        for (size_t r = 0; r < ranges; r++) {
            const size_t c = count[r * parts + p];
            count[r * parts + p] = at;
            at += c;
        }
    }
    part_start[parts] = at;
    std::unique_ptr<keyed[]> out(new keyed[at]);
    on_workers(pool, ranges, [&](size_t r) {
        for (auto [k, end] = range_of(n, ranges, r); k < end; k++)
            if (const session_mark &m = all.mark(k); m.closed) {
                const uint64_t h = key_hash(m);
                out[count[r * parts + part_of(h)]++] = {h, k};
            }
    });
    return out;
}

// Groups the n sessions of one part: sessions whose keys hash alike are of
// one group. A group whose sessions all hold the same bytes is one session,
// held by the log of its first; the numbers of every other group, in
// order, go to mixed. (Two of a group are only taken for one session when
// their bytes, or their digests, are the same, which sessions of two keys
// never are.)
void group_part(const numbered_sessions &all, const keyed *part, size_t n,
                std::vector<std::vector<uint32_t>> &mixed)
{
    constexpr uint32_t none = UINT32_MAX;
    size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    // Each group's last session, in slots found by the hash; each session
    // leads to the one before it in its group.
    std::vector<uint32_t> last(slots, none), before(n, none), group_slots;
    for (size_t i = 0; i < n; i++) {
        size_t at = static_cast<size_t>(part[i].hash) & (slots - 1);
        while (last[at] != none && part[last[at]].hash != part[i].hash)
            at = (at + 1) & (slots - 1);
        if (last[at] == none)
            group_slots.push_back(static_cast<uint32_t>(at));
        else
            before[i] = last[at];
        last[at] = static_cast<uint32_t>(i);
    }
    std::vector<uint32_t> members; // from the last to the first
    for (uint32_t slot : group_slots) {
        if (before[last[slot]] == none)
            continue;
        members.clear();
        for (uint32_t at = last[slot]; at != none; at = before[at])
            members.push_back(part[at].number);
        const session_mark &first = all.mark(members.back());
        bool same = true;
        for (size_t k = 0; k + 1 < members.size() && same; k++)
            same = same_bytes(all.mark(members[k]), first);
        if (!same) {
            mixed.emplace_back(members.rbegin(), members.rend());
            continue;
        }
        const uint32_t holder = all.log_of(members.back());
        for (size_t k = 0; k + 1 < members.size(); k++)
            all.repeats(members[k], holder);
    }
}

// A group's sessions in runs of the same bytes, each run in order, the
// runs by their first.
std::vector<std::vector<uint32_t>> same_bytes_runs(const numbered_sessions &all,
                                                   std::vector<uint32_t> members)
{
    std::sort(members.begin(), members.end(), [&](uint32_t x, uint32_t y) {
        const session_mark &a = all.mark(x), &b = all.mark(y);
        uint64_t sa = a.to - a.from, sb = b.to - b.from;
        if (sa != sb)
            return sa < sb;
        return a.raw_hash != b.raw_hash ? a.raw_hash < b.raw_hash : x < y;
    });
    std::vector<std::vector<uint32_t>> runs;
    for (size_t i = 0; i < members.size(); i++) {
        if (i == 0 || !same_bytes(all.mark(members[i]), all.mark(members[i - 1])))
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
std::vector<uint32_t> holders_of(const numbered_sessions &all,
                                 const std::vector<std::vector<uint32_t>> &runs)
{
    std::vector<size_t> by_digest(runs.size());
    for (size_t a = 0; a < runs.size(); a++)
        by_digest[a] = a;
    auto digest_less = [&](size_t x, size_t y) {
        const session_digest &a = all.mark(runs[x][0]).digest, &b = all.mark(runs[y][0]).digest;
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
            i > 0 && all.mark(runs[by_digest[i - 1]][0]).digest == all.mark(runs[a][0]).digest;
        holder[a] = same_as_before ? holder[by_digest[i - 1]] : all.log_of(runs[a][0]);
    }
    return holder;
}

} // namespace

bool decide_history(std::vector<log_plan> &logs, const same_start_fn &same_start,
                    const digest_fn &digest_of, unsigned workers)
{
    for (log_plan &log : logs) {
        log.fates.assign(log.cut.sessions.size(), session_fate::kept);
        log.holders.assign(log.cut.sessions.size(), 0);
    }
    // Closed sessions: those of one key hold the same bytes, most often (a
    // backup holds the log's own bytes), and are decided a part at a time
    // on the workers; where the bytes of some differ, the first of each
    // run of the same bytes is digested, so that a copy with other line
    // ends is known.
    const numbered_sessions all(logs);
    // About 8,192 sessions a part.
    unsigned bits = 0;
    while (bits < 12 && (all.all() >> bits) > 8192)
        bits++;
    const size_t parts = size_t{1} << bits;
    std::vector<std::vector<std::vector<uint32_t>>> mixed(parts);
    {
        // No more workers than parts, less this thread's.
        if (workers > parts - 1)
            workers = static_cast<unsigned>(parts - 1);
        work_pool pool(workers);
        std::vector<size_t> part_start;
        const std::unique_ptr<keyed[]> keys = in_parts(all, bits, pool, workers + 1, part_start);
        on_workers(pool, parts, [&](size_t p) {
            group_part(all, keys.get() + part_start[p], part_start[p + 1] - part_start[p], mixed[p]);
        });
    }
    std::vector<std::vector<std::vector<uint32_t>>> runs;
    std::vector<uint32_t> to_digest;
    for (const std::vector<std::vector<uint32_t>> &groups : mixed)
        for (const std::vector<uint32_t> &group : groups) {
            runs.push_back(same_bytes_runs(all, group));
            for (const std::vector<uint32_t> &run : runs.back())
                if (!all.mark(run[0]).digested)
                    to_digest.push_back(run[0]);
        }
    std::sort(to_digest.begin(), to_digest.end());
    for (uint32_t number : to_digest) {
        session_mark &m = all.mark(number);
        if (!digest_of(all.log_of(number), m, all.ends_its_log(number), m.digest))
            return false;
        m.digested = true;
    }
    for (const std::vector<std::vector<uint32_t>> &group : runs) {
        const std::vector<uint32_t> holder = holders_of(all, group);
        for (size_t a = 0; a < group.size(); a++)
            for (uint32_t number : group[a])
                all.repeats(number, holder[a]);
    }
    // Tails: the sessions that begin with the same first line as one.
    auto tail_of = [](const log_plan &log) -> const session_mark * {
        if (log.cut.sessions.empty())
            return nullptr;
        const session_mark &m = log.cut.sessions.back();
        return !m.closed && m.digest.size > 0 ? &m : nullptr;
    };
    // The tails are few (one a log at most): their first lines' hashes in
    // order, looked up for every session.
    std::vector<uint64_t> tail_starts;
    for (const log_plan &log : logs)
        if (const session_mark *t = tail_of(log))
            tail_starts.push_back(t->first_line_hash);
    if (tail_starts.empty())
        return true;
    std::sort(tail_starts.begin(), tail_starts.end());
    // The sessions that begin so, looked for a range of them a job.
    const size_t ranges = workers + 1;
    std::vector<std::vector<uint32_t>> found(ranges);
    {
        work_pool pool(workers);
        on_workers(pool, ranges, [&](size_t r) {
            for (auto [k, end] = range_of(all.all(), ranges, r); k < end; k++)
                if (std::binary_search(tail_starts.begin(), tail_starts.end(),
                                       all.mark(k).first_line_hash))
                    found[r].push_back(k);
        });
    }
    std::unordered_map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> starting;
    for (const std::vector<uint32_t> &numbers : found)
        for (uint32_t number : numbers)
            starting[all.mark(number).first_line_hash].push_back(
                {all.log_of(number), static_cast<uint32_t>(all.index_in_log(number))});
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
    const session_list &sessions = log.cut.sessions;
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
    const session_list &sessions = log.cut.sessions;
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
    const session_list &sessions = log.cut.sessions;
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
    const session_list &sessions = log.cut.sessions;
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
