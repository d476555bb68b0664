// The scan on several threads. The calling thread reads the log a chunk at
// a time (each chunk ends after a line end, or between two pieces of a
// longer line, so it is cut into the very pieces the plain scan cuts), and
// each chunk goes through these steps:
//   read:   on a worker, cut the chunk into pieces and read each piece's
//           fields (read_fields reads no state), then run the scanner ahead
//           over the chunk from its first piece that ends every connection,
//           on the worker's own scanner state, completing the connections
//           that end there;
//   act:    on the calling thread, in the log's order, act on the pieces
//           before that one, with the session buffer and the purge, and
//           take over the state the run ahead ended on;
//   end:    on a worker, complete the connections that ended while acting
//           (durations, prices, what each reader formats);
//   record: on the recording threads, one for each reader, in the log's
//           order, hand them to the readers (the statistics, the listing's
//           writes, the exports).
//
// Who touches what. The calling thread alone reads the log, owns the run's
// scanner state (scan, a thread-local), the session buffer and the purge's
// outputs. A worker touches only the chunk it was given and its own
// thread's scanner state and check position; besides, it reads what no
// thread writes during the scan: the tariff table, the run settings and the
// list of open readers, whose format() reads nothing but its record. A
// reader's take() and take_text() are called by its recording thread alone,
// which so owns what the reader sums and the stream it writes; the first
// recording thread also owns the check's findings. Chunks pass from one
// thread to the next through locked queues, and a chunk's flags (read,
// ended_done, failed) are read and written under the pool's lock.
//
// Why the run ahead is right. A piece that ends every connection
// (ends_every_connection: "Exiting", or a time online that is not
// 00:00:00) evaluates the open connection, if any, and empties con and the
// direction flags; when it also ends its line, no closing line goes on
// past it. So just after it, con, connect_to_interpret, do_download,
// do_upload and closing_line are the same whatever came before. What is
// not known there:
//   - a_file and a_protocol, the names announced last, which later
//     transfers take: the worker starts them as unknown_text (no piece can
//     give it, as a piece is seen up to its first NUL); the calling thread
//     keeps its own value of each the run ahead did not set, and writes its
//     own names into the transfers that took an unknown one;
//   - a_purger, whether the session showed something worth keeping: it
//     only ever goes from 1 to 0 within a session and back to 1 when the
//     session closes. The worker starts it at 1, so at the stretch's first
//     close its value is 0 exactly when something worth keeping came in the
//     stretch; the session is worth keeping when that or the calling
//     thread's value is 0, which for 0 and 1 is the AND of the two. After a
//     close both threads start from 1, so later closes are exact;
//   - the session's bytes: the worker keeps none (it decides no session:
//     scanning_ahead), and the calling thread adds the chunk's bytes to its
//     own buffer between the closes the run ahead noted, and sends the rest
//     of each closing line where its session went (closed_to, which is the
//     calling thread's alone).
// The check of the log (/V) reads each chunk's lines on its worker, notes
// what the scanner's state shows on whichever thread acts on a piece
// (relative to the chunk when a worker runs ahead, as the chunk's first line
// is not known there), and puts its findings out on the recording thread,
// in the log's order.
//
// Order of starting. The pool's workers start first; then the recording
// threads, which wait for chunks; then the calling thread reads and acts.
// The recording must exist before the first chunk is handed to it because
// the handing back of chunks for reuse is what bounds the memory: with no
// recording thread running, the calling thread records what waits itself.
#include "usage_log/parallel_scan.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

#if defined(KORVEN_THREADS)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "bytes/piece_reader.h"
#include "process/processors.h"
#include "usage_log/call_reader.h"
#include "usage_log/completion.h"
#include "settings/settings.h"
#include "usage_log/log_check.h"
#include "usage_log/scanner.h"
#include "usage_log/scanner_state.h"
#include "usage_log/session.h"

namespace {

// A file or protocol name no piece can give, since a piece is seen only up
// to its first NUL: it stands for one a run ahead does not know.
const std::string unknown_text(1, '\0');

// One piece of a chunk: how many bytes of the chunk it took, and what it
// said, with its fields as places in the piece. A piece takes at most 90
// bytes (88 characters and a CR LF, which reads as its 89th), so a byte holds
// each place: the events are small, which matters as they are written on
// one thread and read on another.
struct piece_event {
    uint8_t raw_size;
    uint8_t row;
    uint8_t line_ends;
    uint8_t at[3];
    uint8_t size[3];
};

uint8_t place(std::string_view field, const char *piece)
{
    return field.empty() ? 0 : static_cast<uint8_t>(field.data() - piece);
}

piece_event event_of(size_t raw_size, const piece_fields &f, const char *piece)
{
    return {static_cast<uint8_t>(raw_size),
            static_cast<uint8_t>(f.row),
            static_cast<uint8_t>(f.line_ends),
            {place(f.a, piece), place(f.b, piece), place(f.c, piece)},
            {static_cast<uint8_t>(f.a.size()), static_cast<uint8_t>(f.b.size()),
             static_cast<uint8_t>(f.c.size())}};
}

piece_fields fields_of(const piece_event &e, const char *piece)
{
    piece_fields f;
    f.row = e.row;
    f.line_ends = e.line_ends != 0;
    f.a = std::string_view(piece + e.at[0], e.size[0]);
    f.b = std::string_view(piece + e.at[1], e.size[1]);
    f.c = std::string_view(piece + e.at[2], e.size[2]);
    return f;
}

// What a worker found running the scanner ahead over the last part of a
// chunk, from just after its first piece that ends every connection.
struct run_ahead {
    size_t first_event = 0; // the first piece run ahead
    size_t first_byte = 0;  // where it begins in the chunk
    uint64_t first_line = 0; // its line, counting from the chunk's first as 0 (with the check on)
    // Connections that ended there: first those whose transfers took a name
    // not known there (when they are kept), completed once the calling
    // thread has filled the names in, then the others, completed at once.
    ended_batch unnamed;
    ended_batch ended;
    // The sessions closed there: where each closing piece ends, where the
    // rest of its line ends (in this chunk), and a_purger as the close found
    // it, counting from 1 where the stretch begins.
    struct close {
        size_t end;
        size_t line_end;
        int purger;
    };
    std::vector<close> closes;
    // The state at the end of the chunk, with the unknowns as they stayed.
    scanner_state state;
};

struct chunk {
    explicit chunk(size_t room) : bytes(new char[room]) {}
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    uint64_t offset = 0; // where the chunk begins in the log
    std::vector<piece_event> events;
    bool ahead_run = false; // a worker ran the scanner ahead over part of it
    run_ahead ahead;
    ended_batch ended; // connections that ended before that part
    bool read = false;  // the read step is over (set under the pool's lock)
    bool ended_done = false; // the completion of ended is over (likewise)
    bool failed = false; // a step ran out of memory on a worker: redo it here
    // With the check on: what it noted, whether the chunk begins a line
    // (else it goes on with the last line of the chunk before), and the
    // line its first byte is in.
    check_stretch check;
    bool starts_line = true;
    uint64_t first_line = 1;
    uint64_t line_ends = 0; // in the chunk
};

// Cuts c into pieces and reads them. A CR LF piece is read in place: its CR
// stands in for the '\n' of its text while it is read, then is put back.
// No field read from a piece reaches its line end (each stops at a '\n')
// but a speed, which is read as a number that stops before it, so the
// fields say the same over the bytes as over the text. Notes where a run
// ahead could begin.
void read_chunk(chunk &c)
{
    c.events.clear();
    c.line_ends = 0;
    c.ahead_run = false;
    c.ahead.first_event = 0;
    char *data = c.bytes.get();
    size_t size = c.size, pos = 0;
    const bool checking = do_check != 0;
    check_stretch &check = c.check;
    check.clear();
    // The line being read, for the check; the first goes on from the chunk
    // before unless the chunk begins a line.
    line_part part;
    bool in_head = !c.starts_line;
    while (pos < size) {
        size_t text_size;
        bool crlf;
        size_t took = piece_bounds(data + pos, size - pos, text_size, crlf);
        char *last = data + pos + text_size - 1;
        if (crlf)
            *last = '\n';
        piece_fields f = read_fields({data + pos, text_size});
        if (crlf)
            *last = '\r';
        c.events.push_back(event_of(took, f, data + pos));
        pos += took;
        c.line_ends += f.line_ends ? 1 : 0;
        if (checking) {
            part.pieces++;
            part.known = part.known || holds_entry(f, {data + pos - took, text_size});
            part.opens = part.opens || f.row == opening_row;
            part.closes = part.closes || f.row == closing_row;
            if (f.line_ends) {
                part.size = pos - part.from;
                if (in_head)
                    check.set_head(part, true);
                else
                    check.line({data + part.from, part.size}, part.pieces, part.known, part.opens,
                               part.closes);
                in_head = false;
                part = line_part();
                part.from = pos;
            }
        }
        // After such a piece that also ends its line, the state is known
        // whatever came before.
        if (c.ahead.first_event == 0 && ends_every_connection(f) && f.line_ends) {
            c.ahead.first_event = c.events.size();
            c.ahead.first_byte = pos;
            c.ahead.first_line = check.lines;
        }
    }
    if (checking && part.pieces > 0) {
        part.size = size - part.from;
        if (in_head) {
            check.set_head(part, false);
        } else {
            check.has_tail = true;
            check.tail = part;
        }
    }
}

// Sets a worker's scanner state to what it is just after a piece that ends
// every connection, with what is not known there marked unknown, and puts
// it back to plain when the run is over.
class ahead_state {
public:
    explicit ahead_state(ended_batch &ended)
    {
        scanner_reset();
        scan.a_file = unknown_text;
        scan.a_protocol = unknown_text;
        scanning_ahead = true;
        deferred_completion = &ended;
    }
    ~ahead_state()
    {
        scanning_ahead = false;
        deferred_completion = nullptr;
    }
};

// True when a transfer of r took a name the run ahead did not know.
bool has_unknown_name(const call_record &r)
{
    auto unknown = [](const auto &list) {
        for (size_t i = 0; i < list.size(); i++)
            if (list[i].file == unknown_text || list[i].protocol == unknown_text)
                return true;
        return false;
    };
    return unknown(r.c.down) || unknown(r.c.up);
}

// Moves the connections of r.ended up to the last whose transfers took an
// unknown name into r.unnamed, keeping their order. Only the first few of
// a stretch can have one: once a file and a protocol are announced there,
// every later transfer is named.
void set_unnamed_apart(run_ahead &r)
{
    ended_batch &from = r.ended, &to = r.unnamed;
    to.count = 0;
    size_t last = 0;
    for (size_t i = 0; i < from.count; i++)
        if (has_unknown_name(from.items[i]))
            last = i + 1;
    if (last == 0)
        return;
    if (to.items.size() < last)
        to.items.resize(last);
    for (size_t i = 0; i < last; i++)
        std::swap(to.items[i], from.items[i]);
    std::rotate(from.items.begin(), from.items.begin() + static_cast<std::ptrdiff_t>(last),
                from.items.begin() + static_cast<std::ptrdiff_t>(from.count));
    to.count = last;
    from.count -= last;
}

// Runs the scanner over c from its first event after one that ends every
// connection, on this thread's own state, and completes the connections
// that end there.
void scan_ahead(chunk &c)
{
    run_ahead &r = c.ahead;
    r.ended.count = 0;
    r.closes.clear();
    ahead_state state(r.ended);
    const char *raw = c.bytes.get() + r.first_byte;
    size_t at = r.first_byte;
    const bool checking = do_check != 0;
    if (checking)
        check_at = {&c.check, true, r.first_line};
    for (size_t i = r.first_event; i < c.events.size(); i++) {
        const piece_event &e = c.events[i];
        at += e.raw_size;
        // The stretch begins after a line end, so the rest of a closing
        // line there follows a close noted there.
        if (scan.closing_line != 0)
            r.closes.back().line_end = at;
        else if (e.row == closing_row)
            r.closes.push_back({at, at, scan.a_purger});
        act_on(fields_of(e, raw));
        raw += e.raw_size;
        if (checking && e.line_ends)
            check_at.line++;
    }
    check_at = check_position();
    std::swap(r.state, scan);
    set_unnamed_apart(r);
    complete_batch(r.ended);
    c.ahead_run = true;
}

// Fills in the names of transfers the run ahead did not know with the
// calling thread's.
template <class T>
void fill_in_names(transfer_list<T> &list)
{
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i].file == unknown_text)
            list[i].file = scan.a_file;
        if (list[i].protocol == unknown_text)
            list[i].protocol = scan.a_protocol;
    }
}

// Where the session not yet closed begins in the log.
uint64_t session_from = 0;

// Takes the state a run ahead ended on, as if this thread had acted on its
// pieces: the sessions it closed are decided and sent here.
void take_ahead(chunk &c)
{
    run_ahead &r = c.ahead;
    const char *bytes = c.bytes.get();
    size_t from = r.first_byte;
    for (const run_ahead::close &k : r.closes) {
        keep_in_session(std::string_view(bytes + from, k.end - from));
        scan.a_purger = scan.a_purger & k.purger;
        interpret_session();
        initialize_session();
        file_sess_rest(std::string_view(bytes + k.end, k.line_end - k.end));
        from = k.line_end;
        session_from = c.offset + k.line_end;
    }
    keep_in_session(std::string_view(bytes + from, c.size - from));

    scanner_state &s = r.state;
    fill_in_names(s.con.down);
    fill_in_names(s.con.up);
    for (size_t i = 0; i < r.unnamed.count; i++) {
        fill_in_names(r.unnamed.items[i].c.down);
        fill_in_names(r.unnamed.items[i].c.up);
    }
    s.a_purger = scan.a_purger & s.a_purger;
    // A connection opened in the run ahead, and open still, opened on a
    // line counted from the chunk's first.
    if (do_check && s.connect_to_interpret == 0)
        s.con_line += c.first_line;
    // And a hang-up it read, which a connection may take.
    if (do_check && !s.con.hangup.empty())
        s.hangup_line += c.first_line;
    if (s.a_file == unknown_text)
        s.a_file = scan.a_file;
    if (s.a_protocol == unknown_text)
        s.a_protocol = scan.a_protocol;
    // The session's bytes and where the last session went are this
    // thread's own.
    std::swap(s.sess1, scan.sess1);
    s.closed_to = scan.closed_to;
    std::swap(s, scan);
}

// Acts on c's pieces in order, as scan_usage_log does on each piece, up to
// those a worker ran ahead over, then takes what that run found.
void act_on_chunk(chunk &c)
{
    const char *raw = c.bytes.get();
    size_t stop = c.ahead_run ? c.ahead.first_event : c.events.size();
    const bool checking = do_check != 0;
    if (checking)
        check_at = {&c.check, false, c.first_line};
    deferred_completion = &c.ended;
    for (size_t i = 0; i < stop; i++) {
        const piece_event &e = c.events[i];
        std::string_view bytes(raw, e.raw_size);
        keep_in_session(bytes);
        piece_fields f = fields_of(e, raw);
        bool closing = e.row == closing_row || scan.closing_line != 0;
        act_on(f);
        raw += e.raw_size;
        if (closing)
            session_from = c.offset + static_cast<size_t>(raw - c.bytes.get());
        if (checking && e.line_ends)
            check_at.line++;
    }
    deferred_completion = nullptr;
    check_at = check_position();
    if (c.ahead_run)
        take_ahead(c);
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

    // True when jobs run on threads of their own, not on the one giving them.
    bool has_threads() const
    {
#if defined(KORVEN_THREADS)
        return !threads_.empty();
#else
        return false;
#endif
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

scan_choice scan_chosen;

namespace {

// Keeps the address space the scan's threads reserve small, so that a
// limit on it (ulimit -v) leaves room for the work: glibc gives each thread
// an arena of 64 MB of its own, and each stack takes the size of the main
// one (often 8 MB); the workers need little of either.
void keep_threads_small()
{
#if defined(KORVEN_THREADS) && defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstacksize(&attr, 2 << 20) == 0)
            pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
#endif
}

} // namespace

unsigned scan_workers()
{
#if defined(KORVEN_THREADS)
    unsigned n = usable_processors();
    if (n <= 1)
        return 0;
    // A worker per processor: the other threads (reading, acting in order,
    // recording) leave most of theirs free. Past eight workers the reading
    // of the file, on one thread, is the slowest step: more would only hold
    // more chunks in memory.
    return n < 8 ? n : 8;
#else
    return 0;
#endif
}

namespace {

// Chunks handed from one thread to another, first in first out: at most
// limit of them (0: any number), until the queue is closed.
class chunk_queue {
public:
    explicit chunk_queue(size_t limit = 0) : limit_(limit) {}

    // Adds c, waiting while the queue is full.
    void push(std::unique_ptr<chunk> c)
    {
#if defined(KORVEN_THREADS)
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return limit_ == 0 || chunks_.size() < limit_; });
        chunks_.push_back(std::move(c));
        cv_.notify_all();
#else
        chunks_.push_back(std::move(c));
#endif
    }

    // No more chunks will come.
    void close()
    {
#if defined(KORVEN_THREADS)
        std::lock_guard<std::mutex> lock(m_);
        closed_ = true;
        cv_.notify_all();
#else
        closed_ = true;
#endif
    }

    // The oldest chunk. While there is none, waits for one (or returns
    // null when waiting is false); null once the queue is closed and empty.
    std::unique_ptr<chunk> pop(bool waiting = true)
    {
#if defined(KORVEN_THREADS)
        std::unique_lock<std::mutex> lock(m_);
        if (waiting)
            cv_.wait(lock, [this] { return !chunks_.empty() || closed_; });
#else
        (void)waiting;
#endif
        if (chunks_.empty())
            return nullptr;
        std::unique_ptr<chunk> c = std::move(chunks_.front());
        chunks_.pop_front();
#if defined(KORVEN_THREADS)
        cv_.notify_all();
#endif
        return c;
    }

    // For a thread that is both ends of the queue: how many chunks wait,
    // and the oldest (which stays in the queue).
    size_t size() const { return chunks_.size(); }
    chunk &oldest() { return *chunks_.front(); }

private:
    const size_t limit_;
    std::deque<std::unique_ptr<chunk>> chunks_;
    bool closed_ = false;
#if defined(KORVEN_THREADS)
    std::mutex m_;
    std::condition_variable cv_;
#endif
};

// The chunks between the calling thread and the recorder, which records
// them in order and hands them back for reuse: at most slots of them exist
// at a time, which bounds the memory.
class chunk_line {
public:
    // Makes every chunk at once: a scan that cannot have its buffers is
    // known before it reads anything.
    chunk_line(size_t slots, size_t room) : slots_(slots), room_(room)
    {
        for (; made_ < slots_; made_++)
            spare_.push(std::make_unique<chunk>(room_));
    }

    // A chunk to read into: a spare one, a new one while there are fewer
    // than slots, or else the next one the recorder hands back (or null,
    // when waiting is false). Only one thread takes chunks.
    std::unique_ptr<chunk> take(bool waiting = true)
    {
        std::unique_ptr<chunk> c = spare_.pop(false);
        if (!c && made_ < slots_) {
            made_++;
            return std::make_unique<chunk>(room_);
        }
        if (!c && waiting)
            c = spare_.pop(true);
        return c;
    }

    void give_back(std::unique_ptr<chunk> c) { spare_.push(std::move(c)); }

    // Hands c, acted on, to the recorder; null says no more will come.
    void to_record(std::unique_ptr<chunk> c)
    {
        if (c)
            ending_.push(std::move(c));
        else
            ending_.close();
    }

    // The next chunk to record, or null once no more will come (or, when
    // waiting is false, when none is there now).
    std::unique_ptr<chunk> next_to_record(bool waiting = true) { return ending_.pop(waiting); }

private:
    const size_t slots_;
    const size_t room_;
    size_t made_ = 0;
    chunk_queue spare_;
    chunk_queue ending_;
};

// How many stages the recording has: one per reader, as each writes a
// file of its own and takes nothing from the others, so that the readers
// that write most (the exports) do not wait on one another.
size_t recording_stages() { return call_readers.size() > 1 ? call_readers.size() : 1; }

// Hands c's connections to the readers of stage s, the last stage taking
// any readers beyond. The first stage first waits for their completion
// (redoing it when it failed on a worker), and puts out the check's
// findings.
void record_stage(chunk &c, size_t s)
{
    if (s == 0 && c.failed) {
        complete_batch(c.ended);
        if (c.ahead_run)
            complete_batch(c.ahead.unnamed);
    }
    size_t last = s + 1 == recording_stages() ? call_readers.size() : s + 1;
    record_batch_for(c.ended, s, last);
    if (c.ahead_run) {
        record_batch_for(c.ahead.unnamed, s, last);
        record_batch_for(c.ahead.ended, s, last);
    }
    if (s == 0 && do_check)
        check_take(c.check, c.first_line, c.bytes.get());
}

// Every stage has recorded c: its batches are empty again.
void forget_records(chunk &c)
{
    c.ended.count = 0;
    c.ahead.unnamed.count = 0;
    c.ahead.ended.count = 0;
}

// The recording: the chunks acted on go through its stages in order, each
// on a thread of its own (or all on the calling thread, when threads cannot
// be had), and then back to the line for reuse.
class recording {
public:
    recording(chunk_line &line, work_pool &pool, bool threads) : line_(line), pool_(pool)
    {
        size_t stages = recording_stages();
        for (size_t s = 1; s < stages; s++)
            passing_.push_back(std::make_unique<chunk_queue>());
        failed_.assign(stages, 0);
#if defined(KORVEN_THREADS)
        if (!threads)
            return;
        // Every stage or none gets a thread: the threads wait to be told
        // which before they touch a chunk.
        try {
            for (size_t s = 0; s < stages; s++)
                threads_.emplace_back([this, s] {
                    if (started())
                        run_stage(s);
                });
        } catch (const std::exception &) {
            go(false);
            for (std::thread &t : threads_)
                t.join();
            threads_.clear();
            return;
        }
        go(true);
#else
        (void)threads;
#endif
    }

    ~recording() { end(); }

    // True when the stages run on threads of their own.
    bool on_threads() const
    {
#if defined(KORVEN_THREADS)
        return !threads_.empty();
#else
        return false;
#endif
    }

    // With no threads: records, on this thread, the chunks waiting.
    void record_waiting()
    {
        while (std::unique_ptr<chunk> c = line_.next_to_record(false)) {
            pool_.wait(c->ended_done);
            for (size_t s = 0; s < failed_.size(); s++)
                record_stage(*c, s);
            forget_records(*c);
            line_.give_back(std::move(c));
        }
    }

    // No more chunks come: the stages end once they have recorded those
    // they were given. True when every stage recorded all it was given.
    bool end()
    {
#if defined(KORVEN_THREADS)
        if (!threads_.empty()) {
            line_.to_record(nullptr);
            for (std::thread &t : threads_)
                t.join();
            threads_.clear();
        }
#endif
        for (unsigned char f : failed_)
            if (f != 0)
                return false;
        return true;
    }

private:
#if defined(KORVEN_THREADS)
    void go(bool start)
    {
        std::lock_guard<std::mutex> lock(m_);
        told_ = true;
        start_ = start;
        cv_.notify_all();
    }

    bool started()
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return told_; });
        return start_;
    }

    // A stage that fails stops recording but still passes the chunks on,
    // so that no thread is left waiting for them; the failure is the
    // calling thread's to give once the stages have ended.
    void run_stage(size_t s)
    {
        for (;;) {
            std::unique_ptr<chunk> c = s == 0 ? line_.next_to_record() : passing_[s - 1]->pop();
            if (!c)
                break;
            if (s == 0)
                pool_.wait(c->ended_done);
            if (failed_[s] == 0) {
                try {
                    record_stage(*c, s);
                } catch (const std::exception &) {
                    failed_[s] = 1;
                }
            }
            if (s < passing_.size()) {
                passing_[s]->push(std::move(c));
            } else {
                forget_records(*c);
                line_.give_back(std::move(c));
            }
        }
        if (s < passing_.size())
            passing_[s]->close();
    }

    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_;
    bool told_ = false;
    bool start_ = false;
#endif
    chunk_line &line_;
    work_pool &pool_;
    // Between stage s and s + 1: passing_[s].
    std::vector<std::unique_ptr<chunk_queue>> passing_;
    std::vector<unsigned char> failed_; // each written by its stage alone
};

} // namespace

int scan_usage_log_parallel(piece_reader &reader, unsigned workers, size_t chunk_bytes,
                            log_end &end)
{
    // Chunks read ahead of the one acted on: enough that no worker waits for
    // one, and while the oldest is not done yet, up to twice as many. As
    // many again may be between acting and recording.
    const size_t reading_at_least = workers + 2;
    const size_t reading_at_most = 2 * reading_at_least;
    std::unique_ptr<chunk_line> made;
    try {
        made = std::make_unique<chunk_line>(reading_at_most + reading_at_least, chunk_bytes + 1);
    } catch (const std::bad_alloc &) {
        // Without the memory for its chunks, the log is read on one thread.
        return scan_usage_log(reader, end);
    }
    chunk_line &line = *made;
    keep_threads_small();
    // Declared before the pool, so that on the way out the workers are done
    // with the chunks they read before the chunks go.
    chunk_queue reading(reading_at_most);
    work_pool pool(workers);
    bool more = true;
    uint64_t offset = 0;
    session_from = 0;
    // For the check: whether the last chunk read ended a line, and the line
    // the next chunk acted on begins in.
    bool ended_line = true;
    uint64_t next_line = 1;
    uint64_t line_ends = 0; // in the chunks acted on
    // A run ahead needs a state of its own, so a thread of its own.
    const bool ahead = pool.has_threads();

    // Reads the next chunk and gives it to the workers; false when none was
    // read (the log ended, or no chunk was free and waiting is false).
    auto read_one = [&](bool waiting) {
        std::unique_ptr<chunk> c = line.take(waiting);
        if (!c)
            return false;
        c->size = reader.next_chunk(c->bytes.get(), chunk_bytes);
        if (c->size == 0) {
            more = false;
            line.give_back(std::move(c));
            return false;
        }
        c->offset = offset;
        offset += c->size;
        c->starts_line = ended_line;
        ended_line = c->bytes[c->size - 1] == '\n';
        c->read = c->ended_done = c->failed = false;
        chunk *p = c.get();
        pool.give(
            [p, ahead] {
                read_chunk(*p);
                if (ahead && p->ahead.first_event != 0 &&
                    p->ahead.first_event < p->events.size())
                    scan_ahead(*p);
            },
            p->read, p->failed);
        reading.push(std::move(c));
        return true;
    };

    // Acts on the oldest chunk read, then hands its connections on.
    auto act_on_oldest = [&](std::unique_ptr<chunk> c) {
        pool.wait(c->read);
        if (c->failed)
            read_chunk(*c); // without the run ahead
        c->first_line = next_line;
        next_line += c->check.lines;
        line_ends += c->line_ends;
        act_on_chunk(*c);
        bool ahead_left = c->ahead_run && c->ahead.unnamed.count > 0;
        size_t left = c->ended.count + (ahead_left ? c->ahead.unnamed.count : 0);
        // Most chunks leave a connection or two here, the one their edge
        // cut: completing them costs less than waking a worker for them.
        // As on a worker, a completion that runs out of memory is redone by
        // the recording.
        constexpr size_t completed_here = 2;
        if (left > 0 && left <= completed_here) {
            try {
                complete_batch(c->ended);
                if (ahead_left)
                    complete_batch(c->ahead.unnamed);
            } catch (const std::exception &) {
                c->failed = true;
            }
            c->ended_done = true;
        } else if (left > 0) {
            chunk *p = c.get();
            pool.give(
                [p, ahead_left] {
                    complete_batch(p->ended);
                    if (ahead_left)
                        complete_batch(p->ahead.unnamed);
                },
                p->ended_done, p->failed);
        } else {
            c->ended_done = true;
        }
        line.to_record(std::move(c));
    };

    // The records are handed to the readers by threads of their own, or by
    // this one when no thread can be had. The recording must exist before
    // the first chunk is handed to it; on the way out, also when this
    // thread fails, it is told that no more chunks come and waited for.
    recording recorder(line, pool, workers > 0);
    const bool recording_here = !recorder.on_threads();

    while (more || reading.size() > 0) {
        while (more && reading.size() < reading_at_least && read_one(true)) {
        }
        if (reading.size() == 0)
            break;
        // Reading is this thread's slowest work: it goes on while the
        // workers have not done the oldest chunk.
        while (more && reading.size() < reading_at_most && !pool.is_set(reading.oldest().read) &&
               read_one(false)) {
        }
        act_on_oldest(reading.pop());
        if (recording_here)
            recorder.record_waiting();
    }
    if (!recorder.end())
        throw std::bad_alloc();
    recorder.record_waiting();
    end_of_log(end, offset, session_from, line_ends, reader.failed());
    return reader.failed() ? 1 : 0;
}
