// The recording of the scan on several threads.
#include "usage_log/recording.h"

#include <algorithm>
#include <exception>
#include <new>

chunk_queue::chunk_queue(size_t slots, size_t room, size_t at_once) : slots_(slots), room_(room)
{
    at_once = std::clamp<size_t>(at_once, 1, slots_);
    for (; made_ < at_once; made_++)
        spare_.push(std::make_unique<chunk>(room_));
}

std::unique_ptr<chunk> chunk_queue::take(bool waiting)
{
    std::unique_ptr<chunk> c = spare_.pop(false);
    if (!c && made_ < slots_) {
        try {
            c = std::make_unique<chunk>(room_);
            made_++;
            return c;
        } catch (const std::bad_alloc &) {
            // The chunks there are do the work; no more are tried.
            made_ = slots_;
        }
    }
    if (!c && waiting) {
        flush();
        c = spare_.pop(true);
    }
    return c;
}

void chunk_queue::to_record(std::unique_ptr<chunk> c)
{
    if (c)
        ending_.push(std::move(c));
    else
        ending_.close();
}

recording::recording(chunk_queue &line, work_pool &pool, const completion_context &completion,
                     log_check *check, bool threads)
    : line_(line), pool_(pool), completion_(completion), check_(check)
{
    size_t n = stages();
    for (size_t s = 1; s < n; s++)
        passing_.push_back(std::make_unique<handoff_queue<chunk>>(0, chunk_queue::group));
    failed_.assign(n, 0);
#if defined(KORVEN_THREADS)
    if (!threads)
        return;
    // Every stage or none gets a thread: the threads wait to be told
    // which before they touch a chunk.
    try {
        for (size_t s = 0; s < n; s++)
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

size_t recording_stages(const completion_context &completion)
{
    return completion.outputs.size() > 1 ? completion.outputs.size() : 1;
}

size_t recording::stages() const
{
    return recording_stages(completion_);
}

// Hands c's connections to the outputs of stage s, the last stage taking
// any outputs beyond. The first stage first waits for their completion
// (redoing it when it failed on a worker), and puts out the check's
// findings.
void recording::record_stage(chunk &c, size_t s)
{
    if (s == 0 && c.failed) {
        complete_batch(c.ended, completion_);
        if (c.ahead_run)
            complete_batch(c.ahead.unnamed, completion_);
    }
    size_t last = s + 1 == stages() ? completion_.outputs.size() : s + 1;
    // The workers format every text: the next chunk's, into this one's
    // memory, may be on another processor.
    record_batch_for(c.ended, completion_, s, last, true);
    if (c.ahead_run) {
        record_batch_for(c.ahead.unnamed, completion_, s, last, true);
        record_batch_for(c.ahead.ended, completion_, s, last, true);
    }
    if (s == 0 && check_ != nullptr)
        check_->check_take(c.check, c.first_line, c.bytes.get());
}

// Every stage has recorded c: its batches are empty again.
void recording::forget_records(chunk &c)
{
    for (ended_batch *b : {&c.ended, &c.ahead.unnamed, &c.ahead.ended}) {
        b->count = 0;
        b->summed = false;
    }
}

bool recording::on_threads() const
{
#if defined(KORVEN_THREADS)
    return !threads_.empty();
#else
    return false;
#endif
}

void recording::record_waiting()
{
    while (std::unique_ptr<chunk> c = line_.next_to_record(false)) {
        pool_.wait(c->ended_done);
        for (size_t s = 0; s < failed_.size(); s++)
            record_stage(*c, s);
        forget_records(*c);
        line_.give_back(std::move(c));
    }
}

bool recording::end()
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

#if defined(KORVEN_THREADS)
void recording::go(bool start)
{
    std::lock_guard<std::mutex> lock(m_);
    told_ = true;
    start_ = start;
    cv_.notify_all();
}

bool recording::started()
{
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return told_; });
    return start_;
}

// A stage that fails stops recording but still passes the chunks on, so
// that no thread is left waiting for them; the failure is the calling
// thread's to give once the stages have ended.
void recording::run_stage(size_t s)
{
    auto next = [this, s](bool waiting) {
        return s == 0 ? line_.next_to_record(waiting) : passing_[s - 1]->pop(waiting);
    };
    for (;;) {
        // What comes while the stage works is taken at once; before it
        // waits, it hands on what it has recorded.
        std::unique_ptr<chunk> c = next(false);
        if (!c) {
            if (s < passing_.size())
                passing_[s]->flush();
            c = next(true);
        }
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
#endif
