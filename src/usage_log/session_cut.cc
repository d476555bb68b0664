// The first pass over a log: its sessions found where the scanner ends
// them, at the end of a line that holds a closing piece. Most lines hold
// no closing phrase at all: the phrase is looked for in the whole stretch
// at once, and only a line that holds it is cut into its pieces and
// recognised. Of each session its bytes are hashed as they stand and its
// line ends and CRs counted, at about the speed the log is read; only its
// first and last lines are hashed as reduced.
#include "usage_log/session_cut.h"

#include <cstring>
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

// How many line ends and CRs the n bytes at p hold, added to lf and cr.
void count_line_bytes(const char *p, size_t n, uint64_t &lf, uint64_t &cr)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Each byte's count in a lane of its own, summed before a lane can
    // overflow.
    const __m128i nl = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        __m128i lfs = zero, crs = zero;
        for (int k = 0; k < 255 && i + 16 <= n; k++, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(v, nl));
            crs = _mm_sub_epi8(crs, _mm_cmpeq_epi8(v, ret));
        }
        __m128i a = _mm_sad_epu8(lfs, zero), b = _mm_sad_epu8(crs, zero);
        lf += static_cast<uint64_t>(_mm_cvtsi128_si32(a)) +
              static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(a, 8)));
        cr += static_cast<uint64_t>(_mm_cvtsi128_si32(b)) +
              static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(b, 8)));
    }
#endif
    for (; i < n; i++) {
        lf += p[i] == '\n' ? 1 : 0;
        cr += p[i] == '\r' ? 1 : 0;
    }
}

// The hash of the line from start to end in the n bytes at buf, as reduced
// (without its CRs, a last ^Z of the file left out, with a line end when
// it has one or closes its session), and its size so.
uint64_t reduced_line_hash(const char *buf, size_t n, size_t start, size_t end, bool file_end,
                           bool closing, uint64_t &size)
{
    const bool ends = buf[end - 1] == '\n';
    size_t content = (ends ? end - 1 : end) - start;
    if (!ends && file_end && end == n && buf[n - 1] == '\x1a')
        content--;
    line_hasher h;
    put_without_cr(h, buf + start, content);
    if (ends || closing)
        h.put("\n", 1);
    size = h.size();
    return h.finish();
}

// A stretch of a session found in a block: up to where it closes, or to
// the block's end. Its bytes stay where they are until the block is joined.
struct cut_segment {
    const char *bytes = nullptr;
    uint64_t from = 0, to = 0;
    uint64_t line_ends = 0;
    uint64_t reduced = 0; // its size as reduced
    uint64_t first_line_hash = 0, last_line_hash = 0;
    bool has_first = false;
    bool closes = false;
    bool ends_line = true;
};

// The start of the line that holds the byte at at, in buf.
size_t line_start_of(const char *buf, size_t at)
{
    while (at > 0 && buf[at - 1] != '\n')
        at--;
    return at;
}

// Cuts a block into the stretches of sessions it holds, each ending after
// a line that holds a closing piece: the n bytes at buf, whole lines that
// begin at offset in the file, and end it when file_end (whose last ^Z is
// no session's). The sessions from their start to their close go to whole
// (each first_line counted from the block's first line, 0), the stretch
// before them and the one after them to ends.
void cut_chunk(const char *buf, size_t n, uint64_t offset, bool file_end,
               std::vector<cut_segment> &ends_out, std::vector<session_mark> &whole)
{
    // Where sessions end: after each line that holds a closing piece. A
    // line's bounds are found once, however many phrases it holds.
    std::vector<size_t> hits;
    phrase_hits(buf, n, hits);
    std::vector<size_t> ends, closing_starts;
    size_t line_from = 0, line_to = 0;
    bool line_closes = false;
    for (size_t hit : hits) {
        if (hit >= line_to) {
            line_from = line_start_of(buf, hit);
            if (line_from < line_to)
                line_from = line_to;
            const void *nl = std::memchr(buf + hit, '\n', n - hit);
            line_to = nl == nullptr ? n : static_cast<size_t>(static_cast<const char *>(nl) - buf) + 1;
            line_closes = false;
        }
        if (line_closes)
            continue;
        // closes_at reads the line's pieces, which a piece's bounds may
        // need a byte past its end for.
        line_closes = closes_at(const_cast<char *>(buf) + line_from, line_to - line_from,
                                n - line_from, hit - line_from);
        if (line_closes) {
            ends.push_back(line_to);
            closing_starts.push_back(line_from);
        }
    }
    // No more whole sessions than closing lines, nor room for more.
    whole.reserve(whole.size() + ends.size());
    size_t from = 0;
    uint64_t lines_before = 0;
    for (size_t e = 0; from < n; e++) {
        const bool closes = e < ends.size();
        const size_t to = closes ? ends[e] : n;
        cut_segment seg;
        seg.bytes = buf + from;
        seg.from = offset + from;
        seg.to = offset + to;
        seg.closes = closes;
        uint64_t crs = 0;
        count_line_bytes(buf + from, to - from, seg.line_ends, crs);
        // Its first line, and its last: the closing one when it closes.
        const void *nl = std::memchr(buf + from, '\n', to - from);
        const size_t first_end =
            nl == nullptr ? to : static_cast<size_t>(static_cast<const char *>(nl) - buf) + 1;
        uint64_t size;
        seg.first_line_hash = reduced_line_hash(buf, n, from, first_end, file_end,
                                                closes && first_end == to, size);
        seg.has_first = size > 0;
        size_t last_from = closes ? closing_starts[e] : line_start_of(buf, to - 1);
        if (last_from < from)
            last_from = from;
        if (closes)
            seg.last_line_hash = reduced_line_hash(buf, n, last_from, to, file_end, true, size);
        const bool ends = buf[to - 1] == '\n';
        // A last ^Z alone after a line end, the end-of-file mark of DOS, is
        // no line.
        seg.ends_line = ends || (file_end && to == n && to - last_from == 1 && buf[last_from] == '\x1a');
        const bool eof_mark = !ends && file_end && to == n && buf[n - 1] == '\x1a';
        seg.reduced = (to - from) - crs - (eof_mark ? 1 : 0) + (closes && !ends ? 1 : 0);
        // A session from its start to its close is made here; one begun
        // in a block before, or going on in the next, as they are joined.
        if (closes && e > 0) {
            session_mark m;
            m.from = seg.from;
            m.to = seg.to;
            m.first_line = lines_before;
            m.line_ends = seg.line_ends;
            m.digest.size = seg.reduced;
            m.first_line_hash = seg.first_line_hash;
            m.last_line_hash = seg.last_line_hash;
            raw_hasher h;
            h.add(buf + from, to - from);
            m.raw_hash = h.finish();
            m.closed = true;
            m.ends_line = seg.ends_line;
            whole.push_back(m);
        } else {
            ends_out.push_back(seg);
        }
        lines_before += seg.line_ends;
        from = to;
    }
}

// The sessions the blocks make, joined in order.
class session_joiner {
public:
    explicit session_joiner(log_cut &cut) : cut_(cut) {}

    // What a block cut: the stretch before its whole sessions, these (taken
    // whole, their lines counted from the block's first), and the stretch
    // after them.
    void take(const std::vector<cut_segment> &ends, std::vector<session_mark> &whole)
    {
        if (ends.empty())
            return;
        const uint64_t first_line = m_.mark.first_line + m_.mark.line_ends;
        take(ends[0]);
        if (!whole.empty()) {
            const session_mark last = whole.back();
            cut_.sessions.take_run(std::move(whole), first_line);
            whole = std::vector<session_mark>();
            m_.mark.from = m_.mark.to = last.to;
            m_.mark.first_line = first_line + last.first_line + last.line_ends;
        }
        if (ends.size() > 1)
            take(ends[1]);
    }

    void finish()
    {
        if (m_.mark.to > m_.mark.from)
            end(false);
    }

    uint64_t size() const { return m_.mark.to; }
    session_list &sessions() { return cut_.sessions; }

private:
    void take(const cut_segment &seg)
    {
        if (!m_.has_first && seg.has_first) {
            m_.mark.first_line_hash = seg.first_line_hash;
            m_.has_first = true;
        }
        m_.raw.add(seg.bytes, static_cast<size_t>(seg.to - seg.from));
        m_.mark.line_ends += seg.line_ends;
        m_.mark.digest.size += seg.reduced;
        m_.mark.to = seg.to;
        m_.mark.ends_line = seg.ends_line;
        if (seg.closes) {
            m_.mark.last_line_hash = seg.last_line_hash;
            end(true);
        }
    }

    void end(bool closed)
    {
        m_.mark.closed = closed;
        m_.mark.raw_hash = m_.raw.finish();
        cut_.sessions.push_back(m_.mark);
        session_mark next;
        next.from = next.to = m_.mark.to;
        next.first_line = m_.mark.first_line + m_.mark.line_ends;
        m_ = open_session();
        m_.mark = next;
    }

    struct open_session {
        session_mark mark;
        raw_hasher raw;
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
    std::vector<cut_segment> ends;
    std::vector<session_mark> whole;
    bool done = false, failed = false;
};

// A line longer than this many blocks (16 MB in blocks of 256 KB) is not
// held whole by a worker: the log is then read piece by piece.
constexpr uint64_t longest_held_line = 64;

// Reads the lines of a block: those that begin from start up to start +
// block, of the file of end bytes.
void read_block(FILE *fp, cut_job &job, uint64_t start, uint64_t block, uint64_t end)
{
    job.trouble = 0;
    job.size = 0;
    const uint64_t low = start == 0 ? 0 : start - 1;
    const uint64_t own_end = start + block < end ? start + block : end;
    uint64_t high = own_end + (own_end < end ? 1 << 12 : 0);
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
    if (start != 0 && base[0] != '\n') {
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
    job.file_end = last_end == end;
}

// Cuts the file fp reads, a block of about block_bytes at a time, each
// read and cut on that many workers, and joins what they cut, in order.
// Tells crlf as the reader tells it. 1 when a line is too long to cut this
// way, 2 when reading failed.
int cut_in_blocks(FILE *fp, unsigned workers, size_t block_bytes, session_joiner &joiner, bool &crlf)
{
    const uint64_t end = file_size_of(fp);
    {
        // By the first line end in the reader's first block.
        std::vector<char> head(static_cast<size_t>(end < input_block ? end : input_block));
        crlf = false;
        if (!head.empty()) {
            if (read_at(fp, head.data(), head.size(), 0) != head.size())
                return 2;
            const char *lf = static_cast<const char *>(std::memchr(head.data(), '\n', head.size()));
            crlf = lf != nullptr && lf > head.data() && lf[-1] == '\r';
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
            joiner.take(job->ends, job->whole);
        job->ends.clear();
        job->whole.clear();
        job->done = job->failed = false;
        spare.push_back(std::move(job));
    };
    for (uint64_t start = 0; start < end && trouble == 0; start += block_bytes) {
        std::unique_ptr<cut_job> job;
        if (!spare.empty()) {
            job = std::move(spare.back());
            spare.pop_back();
        } else {
            job = std::make_unique<cut_job>();
        }
        cut_job *p = job.get();
        pool.give(
            [p, fp, start, block_bytes, end] {
                read_block(fp, *p, start, block_bytes, end);
                if (p->trouble == 0 && p->size > 0)
                    cut_chunk(p->data, p->size, p->offset, p->file_end, p->ends, p->whole);
            },
            p->done, p->failed);
        in_flight.push_back(std::move(job));
        if (in_flight.size() >= most_in_flight)
            join_oldest();
    }
    while (!in_flight.empty())
        join_oldest();
    if (trouble != 0)
        return trouble;
    // The lines of the runs the workers cut counted from the log's first,
    // a few runs a job.
    session_list &list = joiner.sessions();
    constexpr size_t per_job = 64;
    const size_t runs = list.runs();
    struct settled {
        bool done = false, failed = false;
    };
    std::vector<settled> jobs((runs + per_job - 1) / per_job);
    for (size_t j = 0; j < jobs.size(); j++)
        pool.give(
            [&list, j, runs] {
                for (size_t r = j * per_job; r < (j + 1) * per_job && r < runs; r++)
                    list.settle_run(r);
            },
            jobs[j].done, jobs[j].failed);
    for (settled &job : jobs) {
        pool.wait(job.done);
        if (job.failed)
            throw std::bad_alloc();
    }
    return 0;
}

} // namespace

bool cut_sessions(FILE *fp, log_cut &cut, unsigned workers, size_t chunk_bytes)
{
    cut = log_cut();
    session_joiner joiner(cut);
    int done = cut_in_blocks(fp, workers, chunk_bytes, joiner, cut.crlf);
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
    cut.size = joiner.size();
    cut.sessions.index();
    return true;
}

namespace {

// Feeds the bytes of the file fp reads from from up to to to add, a block
// at a time; false when fewer can be read.
template <class Add>
bool read_stretch(FILE *fp, uint64_t from, uint64_t to, std::vector<char> &block, Add add)
{
    if (!seek_to(fp, from))
        return false;
    for (uint64_t left = to - from; left > 0;) {
        size_t want = left < block.size() ? static_cast<size_t>(left) : block.size();
        size_t n = fread(block.data(), 1, want, fp);
        if (n == 0)
            return false;
        add(block.data(), n);
        left -= n;
    }
    return true;
}

} // namespace

bool digest_session(FILE *fp, const session_mark &m, bool file_end, session_digest &digest)
{
    std::vector<char> block(1 << 16);
    session_hasher h;
    if (!read_stretch(fp, m.from, m.to, block,
                      [&](const char *p, size_t n) { h.add(std::string_view(p, n)); }))
        return false;
    digest = h.finish(m.closed, file_end);
    return true;
}

bool ranges_unchanged(FILE *fp, const std::vector<read_range> &ranges)
{
    std::vector<char> block(input_block);
    for (size_t i = 0; i < ranges.size();) {
        // A run of stretches that follow on in the file, read a block at a
        // time and hashed stretch by stretch.
        size_t j = i + 1;
        while (j < ranges.size() && ranges[j].from == ranges[j - 1].to)
            j++;
        size_t at = i;
        raw_hasher h;
        uint64_t file_at = ranges[i].from;
        bool same = read_stretch(fp, ranges[i].from, ranges[j - 1].to, block,
                                 [&](const char *p, size_t n) {
                                     while (n > 0 && at < j) {
                                         uint64_t left = ranges[at].to - file_at;
                                         size_t k = left < n ? static_cast<size_t>(left) : n;
                                         h.add(p, k);
                                         p += k;
                                         n -= k;
                                         file_at += k;
                                         if (file_at == ranges[at].to) {
                                             if (h.finish() != ranges[at].raw_hash)
                                                 at = j + 1; // differs: the rest is not looked at
                                             else
                                                 at++;
                                         }
                                     }
                                 });
        if (!same || at != j)
            return false;
        i = j;
    }
    return true;
}

bool cut_sessions(piece_reader &reader, log_cut &cut)
{
    cut.crlf = reader.first_line_crlf();
    session_hasher whole;
    raw_hasher raw_bytes;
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
        raw_bytes.add(raw.data(), raw.size());
        reader.skip(took);
        at += took;
        if (ends)
            m.line_ends++;
        if (closing_line && ends) {
            m.to = at;
            m.closed = true;
            m.ends_line = true;
            m.digest = whole.finish(true, false, &m.first_line_hash, &m.last_line_hash);
            m.digested = true;
            m.raw_hash = raw_bytes.finish();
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
        m.digest = whole.finish(closing_line, true, &m.first_line_hash, &m.last_line_hash);
        if (!closing_line)
            m.last_line_hash = 0;
        m.digested = true;
        m.raw_hash = raw_bytes.finish();
        cut.sessions.push_back(m);
    }
    cut.size = at;
    cut.sessions.index();
    return !reader.failed();
}
