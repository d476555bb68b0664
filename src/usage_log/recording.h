// The recording of the scan on several threads: the chunks acted on go, in
// the log's order, through one stage per output (each writes a file of its
// own and takes nothing from the others), each on a thread of its own or
// all on the calling thread, and then back to the line of chunks for
// reuse, which bounds the memory. The first stage also puts out the check's
// findings.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#if defined(KORVEN_THREADS)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "process/work_pool.h"
#include "usage_log/completion.h"
#include "usage_log/log_check.h"
#include "usage_log/stretch_scan.h"

// The chunks between the calling thread and the recording, which records
// them in order and hands them back for reuse: at most slots of them exist
// at a time.
class chunk_queue {
public:
    // Makes at_once chunks at once (at least one): a scan that cannot have
    // the buffers it needs is known before it reads anything. The others,
    // up to slots, are made when the reading would otherwise wait for one.
    chunk_queue(size_t slots, size_t room, size_t at_once);

    // A chunk to read into: a spare one, a new one while there are fewer
    // than slots (when there is the memory for it), or else the next one
    // the recording hands back (or null, when waiting is false). Only one
    // thread takes chunks.
    std::unique_ptr<chunk> take(bool waiting = true);

    // The chunks handed to the recording are to be recorded now, however
    // few: for a thread about to wait.
    void flush() { ending_.flush(); }

    // The recording is woken for this many chunks at a time, and each
    // stage hands the next as many.
    static constexpr size_t group = 4;

    void give_back(std::unique_ptr<chunk> c) { spare_.push(std::move(c)); }

    // Hands c, acted on, to the recording; null says no more will come.
    void to_record(std::unique_ptr<chunk> c);

    // The next chunk to record, or null once no more will come (or, when
    // waiting is false, when none is there now).
    std::unique_ptr<chunk> next_to_record(bool waiting = true) { return ending_.pop(waiting); }

private:
    const size_t slots_;
    const size_t room_;
    size_t made_ = 0;
    handoff_queue<chunk> spare_;
    handoff_queue<chunk> ending_{0, group};
};

// How many stages the recording of these outputs has: one per output, at
// least one.
size_t recording_stages(const completion_context &completion);

class recording {
public:
    // completion: the outputs that take the records; check: null without
    // the check; threads: whether the stages may have threads of their own.
    recording(chunk_queue &line, work_pool &pool, const completion_context &completion,
              log_check *check, bool threads);
    ~recording() { end(); }
    recording(const recording &) = delete;
    recording &operator=(const recording &) = delete;

    // True when the stages run on threads of their own.
    bool on_threads() const;

    // With no threads: records, on this thread, the chunks waiting.
    void record_waiting();

    // No more chunks come: the stages end once they have recorded those
    // they were given. True when every stage recorded all it was given.
    bool end();

private:
    size_t stages() const;
    void record_stage(chunk &c, size_t s);
    static void forget_records(chunk &c);
#if defined(KORVEN_THREADS)
    void go(bool start);
    bool started();
    void run_stage(size_t s);

    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_;
    bool told_ = false;
    bool start_ = false;
#endif
    chunk_queue &line_;
    work_pool &pool_;
    const completion_context &completion_;
    log_check *check_;
    // Between stage s and s + 1: passing_[s].
    std::vector<std::unique_ptr<handoff_queue<chunk>>> passing_;
    std::vector<unsigned char> failed_; // each written by its stage alone
};
