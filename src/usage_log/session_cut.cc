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

// Adds the bytes at p to a line's hash, without their CRs.
void put_without_cr(line_hasher &h, const char *p, size_t n)
{
    while (n > 0) {
        const void *cr = std::memchr(p, '\r', n);
        size_t k = cr == nullptr ? n : static_cast<size_t>(static_cast<const char *>(cr) - p);
        h.put(p, k);
        if (cr == nullptr)
            return;
        p += k + 1;
        n -= k + 1;
    }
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

// Cuts the n bytes at buf, which begin at offset in the file, into the
// stretches of sessions they hold. They end after a line end, or at the
// end of the file (file_end), whose last ^Z is no session's.
void cut_chunk(char *buf, size_t n, uint64_t offset, bool file_end, std::vector<cut_segment> &out)
{
    std::vector<size_t> hits;
    phrase_hits(buf, n, hits);
    cut_segment seg;
    seg.from = seg.to = offset;
    size_t next_hit = 0;
    for (size_t start = 0; start < n;) {
        const void *found = std::memchr(buf + start, '\n', n - start);
        const bool ends = found != nullptr;
        size_t end = ends ? static_cast<size_t>(static_cast<const char *>(found) - buf) + 1 : n;
        bool closes = false;
        for (; next_hit < hits.size() && hits[next_hit] < end; next_hit++)
            if (!closes && hits[next_hit] >= start)
                closes = closes_at(buf + start, end - start, n - start, hits[next_hit] - start);
        size_t content = (ends ? end - 1 : end) - start;
        if (!ends && file_end && buf[n - 1] == '\x1a')
            content--;
        line_hasher h;
        put_without_cr(h, buf + start, content);
        if (ends || closes)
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
        seg.ends_line = ends;
        if (closes) {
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

// A chunk of the log being cut on a worker.
struct cut_job {
    std::vector<char> bytes;
    size_t size = 0;
    std::vector<cut_segment> segments;
    bool done = false, failed = false;
};

} // namespace

bool cut_sessions(FILE *fp, log_cut &cut, unsigned workers, size_t chunk_bytes)
{
    cut = log_cut();
    session_joiner joiner(cut);
    work_pool pool(workers);
    std::deque<std::unique_ptr<cut_job>> in_flight;
    const size_t most_in_flight = 2 * (workers + 1);
    std::vector<char> carry;
    uint64_t offset = 0;
    bool first = true, at_end = false;
    // Jobs joined are used again, their bytes' room with them.
    std::vector<std::unique_ptr<cut_job>> spare;
    auto join_oldest = [&]() {
        std::unique_ptr<cut_job> job = std::move(in_flight.front());
        in_flight.pop_front();
        pool.wait(job->done);
        if (job->failed)
            throw std::bad_alloc();
        for (const cut_segment &seg : job->segments)
            joiner.take(seg);
        job->segments.clear();
        job->done = job->failed = false;
        spare.push_back(std::move(job));
    };
    while (!at_end) {
        std::unique_ptr<cut_job> job;
        if (!spare.empty()) {
            job = std::move(spare.back());
            spare.pop_back();
        } else {
            job = std::make_unique<cut_job>();
        }
        if (job->bytes.size() < carry.size() + chunk_bytes)
            job->bytes.resize(carry.size() + chunk_bytes);
        std::memcpy(job->bytes.data(), carry.data(), carry.size());
        size_t have = carry.size();
        const size_t room = carry.size() + chunk_bytes;
        while (have < room) {
            size_t n = fread(job->bytes.data() + have, 1, room - have, fp);
            if (n == 0)
                break;
            have += n;
        }
        if (ferror(fp))
            return false;
        at_end = have < room;
        size_t take = have;
        if (!at_end) {
            // Up to its last line end; a stretch with none holds a line too
            // long to cut this way.
            while (take > 0 && job->bytes[take - 1] != '\n')
                take--;
            if (take == 0) {
                while (!in_flight.empty())
                    join_oldest();
                if (!seek_to(fp, 0))
                    return false;
                cut = log_cut();
                piece_reader reader(fp);
                return cut_sessions(reader, cut);
            }
        }
        if (first) {
            // As the reader tells it: by the first line end in its first
            // block.
            size_t look = take < input_block ? take : input_block;
            const void *nl = std::memchr(job->bytes.data(), '\n', look);
            const char *lf = static_cast<const char *>(nl);
            cut.crlf = lf != nullptr && lf > job->bytes.data() && lf[-1] == '\r';
            first = false;
        }
        carry.assign(job->bytes.begin() + static_cast<std::ptrdiff_t>(take),
                     job->bytes.begin() + static_cast<std::ptrdiff_t>(have));
        job->size = take;
        cut_job *p = job.get();
        const uint64_t at = offset;
        const bool file_end = at_end;
        pool.give([p, at, file_end] { cut_chunk(p->bytes.data(), p->size, at, file_end, p->segments); },
                  p->done, p->failed);
        offset += take;
        in_flight.push_back(std::move(job));
        if (in_flight.size() >= most_in_flight)
            join_oldest();
    }
    while (!in_flight.empty())
        join_oldest();
    joiner.finish();
    cut.size = offset;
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
        last_ends = ends;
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
