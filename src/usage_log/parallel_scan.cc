// The scan on several threads. The calling thread reads the log a chunk at
// a time (each chunk ends after a line end, or between two pieces of a
// longer line, so it is cut into the very pieces the plain scan cuts), and
// each chunk goes through these steps:
//   read:   on a worker, cut the chunk into pieces, read each piece's
//           fields, and run a scanner of the worker's own ahead over the
//           chunk from its first piece that ends every connection,
//           completing the connections that end there (stretch_scan);
//   act:    on the calling thread, in the log's order, the run's scanner
//           acts on the pieces before that one, with the purge and the
//           check, and takes over the state the run ahead ended on
//           (stitching);
//   end:    on a worker, complete the connections that ended while acting
//           (durations, prices, what each output formats);
//   record: on the recording threads, one for each output, in the log's
//           order, hand them to the outputs (recording).
//
// Who touches what. The calling thread alone reads the log and owns the
// run's scanner, the purge and its files. A worker touches only the chunk
// it was given and the scanner it makes for it; besides, it reads what no
// thread writes during the scan: the tariff, the range of days and the list
// of outputs, whose format() reads nothing but its record. An output's
// take() and take_text() are called by its recording thread alone, which
// so owns what the output sums and the stream it writes; the first
// recording thread also owns the check's findings. Chunks pass from one
// thread to the next through locked queues, and a chunk's flags (read,
// ended_done, failed) are read and written under the pool's lock.
//
// Order of starting. The pool's workers start first; then the recording
// threads, which wait for chunks; then the calling thread reads and acts.
// The recording must exist before the first chunk is handed to it because
// the handing back of chunks for reuse is what bounds the memory: with no
// recording thread running, the calling thread records what waits itself.
#include "usage_log/parallel_scan.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "bytes/piece_reader.h"
#include "process/processors.h"
#include "process/work_pool.h"
#include "usage_log/plain_scan.h"
#include "usage_log/recording.h"
#include "usage_log/stitching.h"
#include "usage_log/stretch_scan.h"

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
    return n < most_scan_workers ? n : most_scan_workers;
#else
    return 0;
#endif
}

namespace {

// Whether every thread of the scan can have a processor of its own: this
// one, the workers and the recording's stages.
bool each_has_a_processor(unsigned workers, const completion_context &completion)
{
    return usable_processors() >= 1 + workers + recording_stages(completion);
}

// One scan on several threads: the chunks, the workers, the stitching on
// this thread and the recording, each step a method.
class parallel_scan {
public:
    parallel_scan(piece_reader &reader, scanner &s, session_purge *purge, log_check *check,
                  unsigned workers, size_t chunk_bytes, chunk_queue &queue)
        : reader_(reader), s_(s), checking_(check != nullptr), chunk_bytes_(chunk_bytes),
          reading_at_least_(workers + 2), reading_at_most_(2 * reading_at_least_), queue_(queue),
          completion_(*s.context().completion), reading_(reading_at_most_),
          pool_(workers, each_has_a_processor(workers, completion_)),
          stitch_(s, purge, checking_), ahead_context_(s.context()),
          ahead_(pool_.has_threads()), recorder_(queue, pool_, completion_, check, workers > 0),
          next_line_(check != nullptr ? check->next_line() : 1)
    {
    }

    int run(log_end &end)
    {
        const bool recording_here = !recorder_.on_threads();
        while (more_ || reading_.size() > 0) {
            while (more_ && reading_.size() < reading_at_least_ && read_one(true)) {
            }
            if (reading_.size() == 0)
                break;
            // Reading is this thread's slowest work: it goes on while the
            // workers have not done the oldest chunk.
            while (more_ && reading_.size() < reading_at_most_ &&
                   !pool_.is_set(reading_.oldest().read) && read_one(false)) {
            }
            act_on_oldest(reading_.pop());
            if (recording_here)
                recorder_.record_waiting();
        }
        if (!recorder_.end())
            throw std::bad_alloc();
        recorder_.record_waiting();
        end_of_log(end, s_.state(), offset_, stitch_.session_from(), line_ends_, reader_.failed());
        return reader_.failed() ? 1 : 0;
    }

private:
    // Reads the next chunk and gives it to the workers; false when none was
    // read (the log ended, or no chunk was free and waiting is false).
    bool read_one(bool waiting)
    {
        std::unique_ptr<chunk> c = queue_.take(waiting);
        if (!c)
            return false;
        c->size = reader_.next_chunk(c->bytes.get(), chunk_bytes_);
        if (c->size == 0) {
            more_ = false;
            queue_.give_back(std::move(c));
            return false;
        }
        c->offset = offset_;
        offset_ += c->size;
        c->starts_line = ended_line_;
        ended_line_ = c->bytes[c->size - 1] == '\n';
        c->read = c->ended_done = c->failed = false;
        chunk *p = c.get();
        pool_.give(
            [p, ahead = ahead_, checking = checking_, &context = ahead_context_] {
                read_chunk(*p, checking);
                if (ahead && p->ahead.first_event != 0 &&
                    p->ahead.first_event < p->events.size())
                    scan_ahead(*p, context, checking);
            },
            p->read, p->failed);
        reading_.push(std::move(c));
        return true;
    }

    // Acts on the oldest chunk read, then hands its connections on.
    void act_on_oldest(std::unique_ptr<chunk> c)
    {
        if (!pool_.is_set(c->read)) {
            queue_.flush();
            pool_.wait(c->read);
        }
        if (c->failed)
            read_chunk(*c, checking_); // without the run ahead
        c->first_line = next_line_;
        next_line_ += c->check.lines;
        line_ends_ += c->line_ends;
        stitch_.act_on_chunk(*c);
        bool ahead_left = c->ahead_run && c->ahead.unnamed.count > 0;
        size_t left = c->ended.count + (ahead_left ? c->ahead.unnamed.count : 0);
        // Most chunks leave a connection or two here, the one their edge
        // cut: completing them costs less than waking a worker for them.
        // As on a worker, a completion that runs out of memory is redone by
        // the recording.
        constexpr size_t completed_here = 2;
        if (left > 0 && left <= completed_here) {
            try {
                complete_batch(c->ended, completion_);
                if (ahead_left)
                    complete_batch(c->ahead.unnamed, completion_);
            } catch (const std::exception &) {
                c->failed = true;
            }
            c->ended_done = true;
        } else if (left > 0) {
            chunk *p = c.get();
            pool_.give(
                [p, ahead_left, &completion = completion_] {
                    complete_batch(p->ended, completion);
                    if (ahead_left)
                        complete_batch(p->ahead.unnamed, completion);
                },
                p->ended_done, p->failed);
        } else {
            c->ended_done = true;
        }
        queue_.to_record(std::move(c));
    }

    piece_reader &reader_;
    scanner &s_;
    const bool checking_;
    const size_t chunk_bytes_;
    // Chunks read ahead of the one acted on: enough that no worker waits
    // for one, and while the oldest is not done yet, up to twice as many.
    const size_t reading_at_least_, reading_at_most_;
    chunk_queue &queue_;
    const completion_context &completion_;
    // Before the pool, so that on the way out the workers are done with
    // the chunks they read before the chunks go.
    handoff_queue<chunk> reading_;
    work_pool pool_;
    stitching stitch_;
    // What a worker's run ahead is given: the run's context, less the
    // purge and the check, which it has of its own.
    const scan_context ahead_context_;
    // A run ahead needs a state of its own, so a thread of its own.
    const bool ahead_;
    bool more_ = true;
    uint64_t offset_ = 0;
    // For the check: whether the last chunk read ended a line (and below,
    // the line the next chunk acted on begins in).
    bool ended_line_ = true;
    uint64_t line_ends_ = 0; // in the chunks acted on
    // The records are handed to the outputs by threads of their own, or by
    // this one when no thread can be had. The recording must exist before
    // the first chunk is handed to it; on the way out, also when this
    // thread fails, it is told that no more chunks come and waited for.
    recording recorder_;
    uint64_t next_line_;
};

} // namespace

int scan_usage_log_parallel(piece_reader &reader, scanner &s, session_purge *purge,
                            log_check *check, unsigned workers, size_t chunk_bytes, log_end &end)
{
    // As many chunks again as are read ahead may be between acting and
    // recording. With fewer workers, up to as many as with the most, made
    // when the reading would wait: the recording's stages, one for each
    // output, each keep a few in hand whatever the workers (the memory
    // stays what the largest machines take, and a short log makes none).
    const size_t reading_at_most = 2 * (workers + 2);
    const size_t needed = reading_at_most + workers + 2;
    const size_t slots = 2 * (most_scan_workers + 2) + most_scan_workers + 2;
    std::unique_ptr<chunk_queue> queue;
    try {
        queue = std::make_unique<chunk_queue>(std::max(needed, slots), chunk_bytes + 1, needed);
    } catch (const std::bad_alloc &) {
        // Without the memory for its chunks, the log is read on one thread.
        return scan_usage_log(reader, s, purge, check, end);
    }
    keep_threads_small();
    parallel_scan scan(reader, s, purge, check, workers, chunk_bytes, *queue);
    return scan.run(end);
}
