// Work handed between threads: a fixed set of threads that run jobs first
// come first served, and queues that pass things from one thread to the
// next in order. Built without threads, a job runs at once on the thread
// that gives it and a queue is a plain list.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#if defined(KORVEN_THREADS)
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

class work_pool {
public:
    // With looking, a thread left without a job looks for the next one for
    // a while before it sleeps, and so does one that waits for a job to be
    // done: where jobs come every few tens of microseconds, waking a thread
    // for each costs the giver more than the job. Only for threads that
    // each have a processor of their own.
    explicit work_pool(unsigned threads, bool looking = false);
    ~work_pool();
    work_pool(const work_pool &) = delete;
    work_pool &operator=(const work_pool &) = delete;

    // Runs job, then sets done; a job that runs out of memory sets failed
    // too. Either flag is read through is_set or wait.
    void give(std::function<void()> job, bool &done, bool &failed);

    // True when jobs run on threads of their own, not on the one giving them.
    bool has_threads() const;
    // True when they run on threads that look for work before they sleep.
    bool looks() const;

    bool is_set(const bool &flag);
    // Returns once flag is set: a job that sets it and that no thread has
    // begun yet is run by the waiting thread itself.
    void wait(const bool &flag);

private:
    static bool run(const std::function<void()> &job);
#if defined(KORVEN_THREADS)
    struct entry {
        std::function<void()> job;
        bool *done;
        bool *failed;
    };
    void work();
    // Takes the job at `at` from the line and runs it, the lock let go meanwhile,
    // then sets its flags and wakes a thread that waits for it.
    void run_taken(std::unique_lock<std::mutex> &lock, std::deque<entry>::iterator at);

    const bool looking_;
    std::mutex m_;
    std::atomic<unsigned> queued_{0};  // jobs given and not taken, read without the lock
    std::atomic<bool> stopping_{false}; // stop_, read without the lock
    unsigned sleeping_ = 0;            // threads asleep for want of a job
    std::condition_variable work_cv_;
    std::condition_variable done_cv_;
    std::deque<entry> jobs_;
    std::vector<const bool *> waited_; // the flags threads wait for in wait
    bool stop_ = false;
    std::vector<std::thread> threads_;
#endif
};

// Keeps the address space threads reserve small, so that a limit on it
// (ulimit -v) leaves room for the work: glibc would give each thread an
// arena of 64 MB of its own (it is given at most eight, enough that threads
// seldom wait on one another's allocations, and under a limit that leaves
// no room for one more, glibc shares those it has), and each stack would
// take the size of the main one (often 8 MB); workers need little of either.
void keep_threads_small();

// Things handed from one thread to another, first in first out: at most
// limit of them (0: any number), until the queue is closed. A thread that
// waits on an empty queue is woken when group of them are there (or at a
// flush, or the close), and then takes what comes until the queue is empty
// again: where each thing is quick work, waking a thread for each would
// cost more than the work. Whoever hands things on in groups flushes before
// it waits itself, so that nothing stays where no thread will take it.
template <class T>
class handoff_queue {
public:
    explicit handoff_queue(size_t limit = 0, size_t group = 1) : limit_(limit), group_(group) {}

    // Adds t, waiting while the queue is full.
    void push(std::unique_ptr<T> t)
    {
#if defined(KORVEN_THREADS)
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return limit_ == 0 || items_.size() < limit_; });
        items_.push_back(std::move(t));
        if (taking_ || items_.size() >= group_)
            cv_.notify_all();
#else
        items_.push_back(std::move(t));
#endif
    }

    // What is there is to be taken now, however few.
    void flush()
    {
#if defined(KORVEN_THREADS)
        std::lock_guard<std::mutex> lock(m_);
        if (!items_.empty()) {
            taking_ = true;
            cv_.notify_all();
        }
#endif
    }

    // No more will come.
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

    // The oldest. While there is none to take, waits (or, when waiting is
    // false, returns null when none is there); null once the queue is
    // closed and empty.
    std::unique_ptr<T> pop(bool waiting = true)
    {
#if defined(KORVEN_THREADS)
        std::unique_lock<std::mutex> lock(m_);
        if (waiting)
            cv_.wait(lock, [this] {
                return closed_ || (!items_.empty() && (taking_ || items_.size() >= group_));
            });
#else
        (void)waiting;
#endif
        if (items_.empty())
            return nullptr;
        std::unique_ptr<T> t = std::move(items_.front());
        items_.pop_front();
        taking_ = !items_.empty();
#if defined(KORVEN_THREADS)
        if (limit_ != 0)
            cv_.notify_all();
#endif
        return t;
    }

    // For a thread that is both ends of the queue: how many wait, and the
    // oldest (which stays in the queue).
    size_t size() const { return items_.size(); }
    T &oldest() { return *items_.front(); }

private:
    const size_t limit_;
    const size_t group_;
    std::deque<std::unique_ptr<T>> items_;
    bool taking_ = false; // what is there is taken as it comes
    bool closed_ = false;
#if defined(KORVEN_THREADS)
    std::mutex m_;
    std::condition_variable cv_;
#endif
};
