// The first pass over a log: its sessions found where the scanner ends
// them, at the end of a line that holds a closing piece. Most lines hold
// no closing phrase at all: the phrase is looked for in the whole stretch
// at once, and only a line that holds it is cut into its pieces and
// recognised.
#include "usage_log/session_cut.h"

#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes/file_identity.h"
#include "bytes/piece_reader.h"
#include "process/work_pool.h"
#include "usage_log/recogniser.h"

namespace {

constexpr std::string_view closing_phrase = "Telix Usage Log Closed";

// Where the closing phrase begins in the n bytes at p, in order.
void phrase_hits(const char *p, size_t n, std::vector<size_t> &hits)
{
    const size_t size = closing_phrase.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Its first byte and its seventeenth ('C' of "Closed") where they
    // stand: only there is the whole phrase compared.
    static_assert(closing_phrase[16] == 'C');
    const __m128i first = _mm_set1_epi8('T'), at16 = _mm_set1_epi8('C');
    for (; i + 32 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, at16))));
        for (; mask != 0; mask &= mask - 1) {
            size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (at + size <= n && std::memcmp(p + at, closing_phrase.data(), size) == 0)
                hits.push_back(at);
        }
    }
#endif
    for (; i + size <= n; i++)
        if (p[i] == 'T' && std::memcmp(p + i, closing_phrase.data(), size) == 0)
            hits.push_back(i);
}

// Whether the piece of the line that begins at line holds the phrase at
// hit and is a closing piece, as the recogniser reads it. avail: the
// bytes from line to the end of what is held.
bool closes_at(char *line, size_t line_size, size_t avail, size_t hit)
{
    for (size_t at = 0; at < line_size;) {
        size_t text_size;
        bool crlf;
        size_t took = piece_bounds(line + at, avail - at, text_size, crlf);
        if (hit < at + took) {
            if (hit + closing_phrase.size() > at + took)
                return false;
            piece_cut c;
            return read_piece(line + at, avail - at, c).row == row::log_closed;
        }
        at += took;
    }
    return false;
}

// A stretch of a session found in a chunk: up to where it closes, or to
// the chunk's end.
struct cut_segment {
    uint64_t from = 0, to = 0;
    lines_fold fold;
    uint64_t line_ends = 0;
    uint64_t first_line_hash = 0;
    bool has_first = false;
    bool closes = false;
    bool ends_line = true;
};

// What ends a line, for the hashing of a block: whether a session ends
// with it, and whether it is a closing line (which, ending the file
// without a line end, is given one).
struct line_end {
    bool ends_session = false;
    bool closing = false;
};

// Hashes the lines of the n bytes at buf, which begin at offset in the
// file, into the stretches of sessions they hold, a stretch ending after
// each line that ends a session (as line_end_of says of the line from
// start to end in buf). The bytes end after a line end, or at the end of
// the file (file_end), whose last ^Z is no session's.
template <class LineEnd>
void hash_block(char *buf, size_t n, uint64_t offset, bool file_end, LineEnd line_end_of,
                std::vector<cut_segment> &out)
{
    cut_segment seg;
    seg.from = seg.to = offset;
    for (size_t start = 0; start < n;) {
        const void *found = std::memchr(buf + start, '\n', n - start);
        const bool ends = found != nullptr;
        size_t end = ends ? static_cast<size_t>(static_cast<const char *>(found) - buf) + 1 : n;
        const line_end e = line_end_of(start, end);
        size_t content = (ends ? end - 1 : end) - start;
        if (!ends && file_end && buf[n - 1] == '\x1a')
            content--;
        line_hasher h;
        put_without_cr(h, buf + start, content);
        if (ends || e.closing)
            h.put("\n", 1);
        uint64_t size = h.size();
        if (size > 0) {
            uint64_t line_hash = h.finish();
            if (!seg.has_first) {
                seg.first_line_hash = line_hash;
                seg.has_first = true;
            }
            seg.fold.add_line(line_hash, size);
        }
        seg.line_ends += ends ? 1 : 0;
        seg.to = offset + end;
        // A last ^Z alone after a line end, the end-of-file mark of DOS,
        // is no line.
        seg.ends_line = ends || (file_end && end == n && end - start == 1 && buf[start] == '\x1a');
        if (e.ends_session) {
            seg.closes = true;
            out.push_back(seg);
            seg = cut_segment();
            seg.from = seg.to = offset + end;
        }
        start = end;
    }
    if (seg.to > seg.from)
        out.push_back(seg);
}

// Cuts a block into its sessions, each ending after a line that holds a
// closing piece.
void cut_chunk(char *buf, size_t n, uint64_t offset, bool file_end, std::vector<cut_segment> &out)
{
    std::vector<size_t> hits;
    phrase_hits(buf, n, hits);
    size_t next_hit = 0;
    hash_block(
        buf, n, offset, file_end,
        [&](size_t start, size_t end) {
            bool closes = false;
            for (; next_hit < hits.size() && hits[next_hit] < end; next_hit++)
                if (!closes && hits[next_hit] >= start)
                    closes = closes_at(buf + start, end - start, n - start, hits[next_hit] - start);
            return line_end{closes, closes};
        },
        out);
}

// The sessions the stretches make, joined in order.
class session_joiner {
public:
    explicit session_joiner(log_cut &cut) : cut_(cut) {}

    void take(const cut_segment &seg)
    {
        if (!m_.has_first && seg.has_first) {
            m_.mark.first_line_hash = seg.first_line_hash;
            m_.has_first = true;
        }
        m_.fold.join(seg.fold);
        m_.mark.line_ends += seg.line_ends;
        m_.mark.to = seg.to;
        m_.mark.ends_line = seg.ends_line;
        if (seg.closes)
            end(true);
    }

    void finish()
    {
        if (m_.mark.to > m_.mark.from)
            end(false);
    }

private:
    void end(bool closed)
    {
        m_.mark.closed = closed;
        m_.mark.digest = m_.fold.digest();
        cut_.sessions.push_back(m_.mark);
        session_mark next;
        next.from = next.to = m_.mark.to;
        next.first_line = m_.mark.first_line + m_.mark.line_ends;
        m_ = open_session();
        m_.mark = next;
    }

    struct open_session {
        session_mark mark;
        lines_fold fold;
        bool has_first = false;
    };
    log_cut &cut_;
    open_session m_;
};

// A block of the log being hashed on a worker: the lines that begin in
// its stretch of the file, read by the worker itself.
struct cut_job {
    std::vector<char> bytes;
    char *data = nullptr; // the first of its lines, in bytes
    size_t size = 0;      // its lines' bytes
    uint64_t offset = 0;  // where data stands in the file
    bool file_end = false;
    // 1 when a line of it is too long to hold, 2 when reading failed.
    int trouble = 0;
    std::vector<cut_segment> segments;
    bool done = false, failed = false;
};

// A line longer than this many blocks (16 MB in blocks of 256 KB) is not
// held whole by a worker: the log is then read piece by piece.
constexpr uint64_t longest_held_line = 64;

// Reads the lines of a block: those that begin from start up to start +
// block, of the stretch from from to end of the file.
void read_block(FILE *fp, cut_job &job, uint64_t from, uint64_t start, uint64_t block,
                uint64_t end, bool to_file_end)
{
    job.trouble = 0;
    job.size = 0;
    const uint64_t low = start == from ? from : start - 1;
    const uint64_t own_end = start + block < end ? start + block : end;
    uint64_t high = own_end + (own_end < end ? 1 << 16 : 0);
    if (high > end)
        high = end;
    job.bytes.resize(static_cast<size_t>(high - low));
    size_t got = read_at(fp, job.bytes.data(), job.bytes.size(), low);
    if (got != job.bytes.size()) {
        job.trouble = 2;
        return;
    }
    char *base = job.bytes.data();
    // Its first line: at start when a line ends just before it.
    uint64_t first = start;
    if (start != from && base[0] != '\n') {
        const void *nl = std::memchr(base + 1, '\n', static_cast<size_t>(own_end - start));
        if (nl == nullptr)
            return; // a line from before runs through the whole block
        first = low + static_cast<uint64_t>(static_cast<const char *>(nl) - base) + 1;
    }
    // Its last line: the one that holds the block's last byte.
    uint64_t last_end = end;
    if (own_end < end) {
        uint64_t look = own_end - 1;
        for (;;) {
            const void *nl = std::memchr(base + (look - low), '\n', static_cast<size_t>(high - look));
            if (nl != nullptr) {
                last_end = low + static_cast<uint64_t>(static_cast<const char *>(nl) - base) + 1;
                break;
            }
            if (high == end) {
                last_end = end;
                break;
            }
            if (high - own_end > longest_held_line * block) {
                job.trouble = 1;
                return;
            }
            look = high;
            uint64_t more = high - low;
            uint64_t new_high = high + more < end ? high + more : end;
            size_t old = job.bytes.size();
            job.bytes.resize(static_cast<size_t>(new_high - low));
            base = job.bytes.data();
            if (read_at(fp, base + old, job.bytes.size() - old, high) != job.bytes.size() - old) {
                job.trouble = 2;
                return;
            }
            high = new_high;
        }
    }
    if (first >= last_end)
        return;
    job.data = base + (first - low);
    job.size = static_cast<size_t>(last_end - first);
    job.offset = first;
    job.file_end = last_end == end && to_file_end;
}

// Hashes the stretch of the file fp reads from from up to until (or its
// end), a block of about block_bytes at a time, each read and hashed by
// hash(job) on that many workers; hands the stretches of sessions found to
// take, in order. Tells crlf, when asked, as the reader tells it. 1 when
// a line is too long to hash this way, 2 when reading failed.
template <class Hash, class Take>
int hash_in_blocks(FILE *fp, uint64_t from, uint64_t until, bool to_file_end, unsigned workers,
                   size_t block_bytes, Hash hash, Take take, bool *crlf = nullptr)
{
    const uint64_t end = until == UINT64_MAX ? file_size_of(fp) : until;
    if (crlf != nullptr) {
        // By the first line end in the reader's first block.
        std::vector<char> head(static_cast<size_t>(end - from < input_block ? end - from : input_block));
        *crlf = false;
        if (!head.empty()) {
            if (read_at(fp, head.data(), head.size(), from) != head.size())
                return 2;
            const char *lf = static_cast<const char *>(std::memchr(head.data(), '\n', head.size()));
            *crlf = lf != nullptr && lf > head.data() && lf[-1] == '\r';
        }
    }
    work_pool pool(workers);
    std::deque<std::unique_ptr<cut_job>> in_flight;
    const size_t most_in_flight = 2 * (workers + 1);
    // Jobs joined are used again, their bytes' room with them.
    std::vector<std::unique_ptr<cut_job>> spare;
    int trouble = 0;
    auto join_oldest = [&]() {
        std::unique_ptr<cut_job> job = std::move(in_flight.front());
        in_flight.pop_front();
        pool.wait(job->done);
        if (job->failed)
            throw std::bad_alloc();
        if (trouble == 0)
            trouble = job->trouble;
        if (trouble == 0)
            for (const cut_segment &seg : job->segments)
                take(seg);
        job->segments.clear();
        job->done = job->failed = false;
        spare.push_back(std::move(job));
    };
    for (uint64_t start = from; start < end && trouble == 0; start += block_bytes) {
        std::unique_ptr<cut_job> job;
        if (!spare.empty()) {
            job = std::move(spare.back());
            spare.pop_back();
        } else {
            job = std::make_unique<cut_job>();
        }
        cut_job *p = job.get();
        pool.give(
            [p, fp, from, start, block_bytes, end, to_file_end, &hash] {
                read_block(fp, *p, from, start, block_bytes, end, to_file_end);
                if (p->trouble == 0 && p->size > 0)
                    hash(*p);
            },
            p->done, p->failed);
        in_flight.push_back(std::move(job));
        if (in_flight.size() >= most_in_flight)
            join_oldest();
    }
    while (!in_flight.empty())
        join_oldest();
    return trouble;
}

} // namespace

bool cut_sessions(FILE *fp, log_cut &cut, unsigned workers, size_t chunk_bytes)
{
    cut = log_cut();
    session_joiner joiner(cut);
    uint64_t size = 0;
    int done = hash_in_blocks(
        fp, 0, UINT64_MAX, true, workers, chunk_bytes,
        [](cut_job &job) { cut_chunk(job.data, job.size, job.offset, job.file_end, job.segments); },
        [&](const cut_segment &seg) {
            joiner.take(seg);
            size = seg.to;
        },
        &cut.crlf);
    if (done == 2)
        return false;
    if (done == 1) {
        // A line longer than a block: piece by piece.
        if (!seek_to(fp, 0))
            return false;
        cut = log_cut();
        piece_reader reader(fp);
        return cut_sessions(reader, cut);
    }
    joiner.finish();
    cut.size = size;
    return true;
}

bool ranges_unchanged(FILE *fp, const std::vector<read_range> &ranges, unsigned workers,
                      size_t chunk_bytes)
{
    for (size_t i = 0; i < ranges.size();) {
        // A run of stretches that follow on in the file, read at once.
        size_t j = i + 1;
        while (j < ranges.size() && ranges[j].from == ranges[j - 1].to)
            j++;
        if (!seek_to(fp, ranges[i].from))
            return false;
        const bool file_end = ranges[j - 1].file_end;
        size_t at = i; // the stretch whose end comes next
        lines_fold fold;
        bool same = true;
        int done = hash_in_blocks(
            fp, ranges[i].from, ranges[j - 1].to, file_end, workers, chunk_bytes,
            [&ranges, i, j](cut_job &job) {
                // The stretches' ends in this block, in order.
                size_t k = i;
                while (k < j && ranges[k].to <= job.offset)
                    k++;
                const char *buf = job.data;
                hash_block(
                    job.data, job.size, job.offset, job.file_end,
                    [&](size_t, size_t end) {
                        uint64_t at_end = job.offset + end;
                        while (k < j && ranges[k].to < at_end)
                            k++;
                        bool ends = k < j && ranges[k].to == at_end;
                        bool closing = ends && ranges[k].closed && buf[end - 1] != '\n';
                        return line_end{ends, closing};
                    },
                    job.segments);
            },
            [&](const cut_segment &seg) {
                fold.join(seg.fold);
                if (seg.closes) {
                    same = same && at < j && fold.digest() == ranges[at].digest;
                    at++;
                    fold = lines_fold();
                }
            });
        if (done == 2)
            return false;
        if (done == 1) {
            // A line longer than a block: the stretches one by one.
            if (!seek_to(fp, ranges[i].from))
                return false;
            std::vector<char> block(1 << 16);
            for (size_t k = i; k < j; k++) {
                session_hasher h;
                for (uint64_t left = ranges[k].to - ranges[k].from; left > 0;) {
                    size_t n = fread(block.data(), 1, left < block.size() ? left : block.size(), fp);
                    if (n == 0)
                        return false;
                    h.add(std::string_view(block.data(), n));
                    left -= n;
                }
                if (!(h.finish(ranges[k].closed, ranges[k].file_end) == ranges[k].digest))
                    return false;
            }
        } else if (!same || at != j) {
            return false;
        }
        i = j;
    }
    return true;
}

bool cut_sessions(piece_reader &reader, log_cut &cut)
{
    cut.crlf = reader.first_line_crlf();
    session_hasher whole;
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
        // A ^Z alone after a line end, the end-of-file mark of DOS when it
        // is the last byte, is no line.
        last_ends = ends || (raw == "\x1a" && last_ends);
        // Only a piece that holds the phrase can be the closing one; the
        // recogniser decides, as for the scan (an earlier phrase wins).
        if (!closing_line && raw.find(closing_phrase) != std::string_view::npos) {
            piece_cut c;
            closing_line = read_piece(start, avail, c).row == row::log_closed;
        }
        whole.add(raw);
        reader.skip(took);
        at += took;
        if (ends)
            m.line_ends++;
        if (closing_line && ends) {
            m.to = at;
            m.closed = true;
            m.ends_line = true;
            m.digest = whole.finish(true, false, &m.first_line_hash);
            cut.sessions.push_back(m);
            uint64_t next_line = m.first_line + m.line_ends;
            m = session_mark();
            m.from = at;
            m.first_line = next_line;
            closing_line = false;
        }
    }
    if (at > m.from) {
        m.to = at;
        m.closed = closing_line;
        m.ends_line = last_ends;
        m.digest = whole.finish(closing_line, true, &m.first_line_hash);
        cut.sessions.push_back(m);
    }
    cut.size = at;
    return !reader.failed();
}
