// The scan on several threads: chunks of the log go through three steps, the
// first and last on any worker, the middle one on the calling thread in the
// log's order:
//   read:   cut the chunk into pieces and read each piece's fields;
//   act:    act on the pieces, keeping the connections that end;
//   end:    complete those (durations, prices, listing lines), then record
//           them in order (statistics, listing written).
#include "usage_log/parallel_scan.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(KORVEN_THREADS)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "frame/command_line.h"
#include "frame/piece_reader.h"
#include "stats/stats.h"
#include "usage_log/completion.h"
#include "usage_log/scanner.h"
#include "usage_log/session.h"

namespace {

// One piece of a chunk: how many bytes of the chunk it took, and what it
// said, with its fields as places in the piece. A piece takes at most 90
// bytes (89 characters and a CR LF), so a byte holds each place: the events
// are small, which matters as they are written on one thread and read on
// another.
struct piece_event {
    uint8_t raw_size;
    uint8_t row;
    uint8_t at[3];
    uint8_t size[3];
    int16_t speed;
};

uint8_t place(std::string_view field, const char *piece)
{
    return field.empty() ? 0 : static_cast<uint8_t>(field.data() - piece);
}

piece_event event_of(size_t raw_size, const piece_fields &f, const char *piece)
{
    return {static_cast<uint8_t>(raw_size),
            static_cast<uint8_t>(f.row),
            {place(f.a, piece), place(f.b, piece), place(f.c, piece)},
            {static_cast<uint8_t>(f.a.size()), static_cast<uint8_t>(f.b.size()),
             static_cast<uint8_t>(f.c.size())},
            f.speed};
}

piece_fields fields_of(const piece_event &e, const char *piece)
{
    piece_fields f;
    f.row = e.row;
    f.a = std::string_view(piece + e.at[0], e.size[0]);
    f.b = std::string_view(piece + e.at[1], e.size[1]);
    f.c = std::string_view(piece + e.at[2], e.size[2]);
    f.speed = e.speed;
    return f;
}

struct chunk {
    explicit chunk(size_t room) : bytes(new char[room]) {}
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    std::vector<piece_event> events;
    ended_batch ended;
    bool read = false;  // the read step is over (set under the pool's lock)
    bool ended_done = false; // the completion of ended is over (likewise)
    bool failed = false; // a step ran out of memory on a worker: redo it here
};

// Cuts c into pieces and reads them. A CR LF piece is read in place: its CR
// stands in for the '\n' of its text while it is read, then is put back.
// No field read from a piece reaches its line end (each stops at a '\n'),
// so the fields are the same over the bytes as over the text.
void read_chunk(chunk &c)
{
    c.events.clear();
    char *data = c.bytes.get();
    size_t size = c.size, pos = 0;
    while (pos < size) {
        size_t text_size;
        bool crlf;
        size_t took = piece_bounds(data + pos, size - pos, text_size, crlf);
        char *last = data + pos + text_size - 1;
        if (crlf)
            *last = '\n';
        c.events.push_back(event_of(took, read_fields({data + pos, text_size}), data + pos));
        if (crlf)
            *last = '\r';
        pos += took;
    }
}

// Acts on c's pieces in order, as scan_usage_log does on each piece.
void act_on_chunk(chunk &c)
{
    const char *raw = c.bytes.get();
    deferred_completion = &c.ended;
    for (const piece_event &e : c.events) {
        if (do_purge && add_sess(sess1, std::string_view(raw, e.raw_size)) != 0) {
            report("\nError 11 : Not enough memory in allocating line in sess1");
            report("\n           Data might be truncated");
        }
        act_on(fields_of(e, raw));
        raw += e.raw_size;
    }
    deferred_completion = nullptr;
}

// Runs jobs on a fixed set of threads, first come first served; with no
// threads, a job runs at once on the thread that gives it.
class work_pool {
public:
    explicit work_pool(unsigned threads)
    {
#if defined(KORVEN_THREADS)
        try {
            for (unsigned i = 0; i < threads; i++)
                threads_.emplace_back([this] { work(); });
        } catch (const std::exception &) {
            // Fewer threads than asked (none, even) still do all the work.
        }
#else
        (void)threads;
#endif
    }

    ~work_pool()
    {
#if defined(KORVEN_THREADS)
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        work_cv_.notify_all();
        for (std::thread &t : threads_)
            t.join();
#endif
    }

    // Runs job, then sets done; a job that runs out of memory sets failed
    // too. Either flag is read through is_set or wait.
    void give(std::function<void()> job, bool &done, bool &failed)
    {
#if defined(KORVEN_THREADS)
        if (!threads_.empty()) {
            std::lock_guard<std::mutex> lock(m_);
            jobs_.push_back({std::move(job), &done, &failed});
            work_cv_.notify_one();
            return;
        }
#endif
        failed = !run(job);
        done = true;
    }

    bool is_set(const bool &flag)
    {
#if defined(KORVEN_THREADS)
        std::lock_guard<std::mutex> lock(m_);
#endif
        return flag;
    }

    void wait(const bool &flag)
    {
#if defined(KORVEN_THREADS)
        std::unique_lock<std::mutex> lock(m_);
        done_cv_.wait(lock, [&flag] { return flag; });
#endif
    }

private:
    static bool run(const std::function<void()> &job)
    {
        try {
            job();
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

#if defined(KORVEN_THREADS)
    struct entry {
        std::function<void()> job;
        bool *done;
        bool *failed;
    };

    void work()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            work_cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            entry e = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            bool ok = run(e.job);
            lock.lock();
            *e.failed = !ok;
            *e.done = true;
            done_cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable work_cv_;
    std::condition_variable done_cv_;
    std::deque<entry> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
#endif
};

} // namespace

unsigned scan_workers()
{
#if defined(KORVEN_THREADS)
    unsigned n = std::thread::hardware_concurrency();
    if (n <= 1)
        return 0;
    // The calling thread's step is the slowest: past a few workers, more
    // only hold more chunks in memory.
    return n - 1 < 4 ? n - 1 : 4;
#else
    return 0;
#endif
}

namespace {

// The chunks between the calling thread and the recorder, which completes
// and records them in order and hands them back for reuse: at most slots of
// them exist at a time, which bounds the memory.
class chunk_line {
public:
    chunk_line(size_t slots, size_t room) : slots_(slots), room_(room) {}

    // A chunk to read into: a spare one, a new one while there are fewer
    // than slots, or else the next one the recorder hands back.
    std::unique_ptr<chunk> take()
    {
#if defined(KORVEN_THREADS)
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return !spare_.empty() || made_ < slots_; });
#endif
        if (spare_.empty()) {
            made_++;
            return std::make_unique<chunk>(room_);
        }
        std::unique_ptr<chunk> c = std::move(spare_.back());
        spare_.pop_back();
        return c;
    }

    void give_back(std::unique_ptr<chunk> c)
    {
#if defined(KORVEN_THREADS)
        std::lock_guard<std::mutex> lock(m_);
        spare_.push_back(std::move(c));
        cv_.notify_all();
#else
        spare_.push_back(std::move(c));
#endif
    }

    // Hands c, acted on, to the recorder; null says no more will come.
    void to_record(std::unique_ptr<chunk> c)
    {
#if defined(KORVEN_THREADS)
        std::lock_guard<std::mutex> lock(m_);
        if (c)
            ending_.push_back(std::move(c));
        else
            closed_ = true;
        cv_.notify_all();
#else
        if (c)
            ending_.push_back(std::move(c));
#endif
    }

    // The next chunk to record, or null once no more will come (or, when
    // waiting is false, when none is there now).
    std::unique_ptr<chunk> next_to_record(bool waiting = true)
    {
#if defined(KORVEN_THREADS)
        std::unique_lock<std::mutex> lock(m_);
        if (waiting)
            cv_.wait(lock, [this] { return !ending_.empty() || closed_; });
#else
        (void)waiting;
#endif
        if (ending_.empty())
            return nullptr;
        std::unique_ptr<chunk> c = std::move(ending_.front());
        ending_.pop_front();
        return c;
    }

private:
    const size_t slots_;
    const size_t room_;
    size_t made_ = 0;
    std::vector<std::unique_ptr<chunk>> spare_;
    std::deque<std::unique_ptr<chunk>> ending_;
    bool closed_ = false;
#if defined(KORVEN_THREADS)
    std::mutex m_;
    std::condition_variable cv_;
#endif
};

// Records the chunks handed to it, in order, until told no more will come
// (or, when waiting is false, until none is left).
void record_chunks(chunk_line &line, work_pool &pool, bool waiting = true)
{
    while (std::unique_ptr<chunk> c = line.next_to_record(waiting)) {
        pool.wait(c->ended_done);
        if (c->failed)
            complete_batch(c->ended);
        record_batch(c->ended);
        line.give_back(std::move(c));
    }
}

} // namespace

int scan_usage_log_parallel(piece_reader &reader, unsigned workers, size_t chunk_bytes)
{
    chunk_line line(2 * static_cast<size_t>(workers) + 3, chunk_bytes + 1);
    work_pool pool(workers);
    std::deque<std::unique_ptr<chunk>> reading;
    bool more = true;
    size_t reading_at_most = workers + 1;

#if defined(KORVEN_THREADS)
    // The statistics and the listing are written by a thread of their own,
    // or by this one when no thread can be had.
    std::thread recorder;
    if (workers > 0) {
        try {
            recorder = std::thread([&line, &pool] { record_chunks(line, pool); });
        } catch (const std::exception &) {
        }
    }
    const bool recording_here = !recorder.joinable();
#else
    const bool recording_here = true;
#endif

    while (more || !reading.empty()) {
        while (more && reading.size() < reading_at_most) {
            std::unique_ptr<chunk> c = line.take();
            c->size = reader.next_chunk(c->bytes.get(), chunk_bytes);
            if (c->size == 0) {
                more = false;
                line.give_back(std::move(c));
                break;
            }
            c->read = c->ended_done = c->failed = false;
            chunk *p = c.get();
            pool.give([p] { read_chunk(*p); }, p->read, p->failed);
            reading.push_back(std::move(c));
        }
        if (reading.empty())
            break;
        std::unique_ptr<chunk> c = std::move(reading.front());
        reading.pop_front();
        pool.wait(c->read);
        if (c->failed)
            read_chunk(*c);
        act_on_chunk(*c);
        if (c->ended.count > 0) {
            chunk *p = c.get();
            pool.give([p] { complete_batch(p->ended); }, p->ended_done, p->failed);
        } else {
            c->ended_done = true;
        }
        line.to_record(std::move(c));
        if (recording_here)
            record_chunks(line, pool, false);
    }
    line.to_record(nullptr);
#if defined(KORVEN_THREADS)
    if (recorder.joinable())
        recorder.join();
#endif
    record_chunks(line, pool, false);
    if (stat_file)
        disp_bbs(stat_file.get());
    return reader.failed() ? 1 : 0;
}
