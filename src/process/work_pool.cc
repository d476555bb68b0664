// The pool of worker threads.
#include "process/work_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

#if defined(KORVEN_THREADS)
namespace {

// How long a thread looks for work before it sleeps: a few times the gap
// between the chunks of a scan, well under what a wake-up costs the
// processor when the gap is longer.
constexpr std::chrono::microseconds looking_time{100};

// Looks until done() or the time is up; true when done() was.
template <class Done>
bool look_until(Done done)
{
    const auto until = std::chrono::steady_clock::now() + looking_time;
    for (;;) {
        for (int i = 0; i < 32; i++) {
            if (done())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            __asm__ __volatile__("yield");
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return done();
    }
}

} // namespace
#endif

work_pool::work_pool(unsigned threads, bool looking)
#if defined(KORVEN_THREADS)
    : looking_(looking)
#endif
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
    (void)looking;
#endif
}

work_pool::~work_pool()
{
#if defined(KORVEN_THREADS)
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        stopping_.store(true);
    }
    work_cv_.notify_all();
    for (std::thread &t : threads_)
        t.join();
#endif
}

void work_pool::give(std::function<void()> job, bool &done, bool &failed)
{
#if defined(KORVEN_THREADS)
    if (!threads_.empty()) {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(m_);
            jobs_.push_back({std::move(job), &done, &failed});
            queued_.fetch_add(1);
            // The threads awake take it, those that look for work and
            // those that run a job (each looks at the jobs, under the lock,
            // before it sleeps); one that sleeps is woken only for the jobs
            // more than they: a wake costs the giver more than waiting for
            // a job in hand to end.
            wake = sleeping_ > 0 && queued_.load() > threads_.size() - sleeping_;
        }
        if (wake)
            work_cv_.notify_one();
        return;
    }
#endif
    failed = !run(job);
    done = true;
}

bool work_pool::has_threads() const
{
#if defined(KORVEN_THREADS)
    return !threads_.empty();
#else
    return false;
#endif
}

bool work_pool::looks() const
{
#if defined(KORVEN_THREADS)
    return looking_ && !threads_.empty();
#else
    return false;
#endif
}

bool work_pool::is_set(const bool &flag)
{
#if defined(KORVEN_THREADS)
    // Without the lock, which the workers take for every job: a job sets
    // its flag last, and atomically.
    return std::atomic_ref<bool>(const_cast<bool &>(flag)).load(std::memory_order_acquire);
#else
    return flag;
#endif
}

void work_pool::wait(const bool &flag)
{
#if defined(KORVEN_THREADS)
    if (looks() && look_until([this, &flag] { return is_set(flag); }))
        return;
    std::unique_lock<std::mutex> lock(m_);
    if (flag)
        return;
    // A job no thread has begun is run here: this thread would only sleep
    // while it waits in the line behind the others.
    auto queued = std::find_if(jobs_.begin(), jobs_.end(),
                               [&flag](const entry &e) { return e.done == &flag; });
    if (queued != jobs_.end()) {
        run_taken(lock, queued);
        return;
    }
    waited_.push_back(&flag);
    done_cv_.wait(lock, [&flag] { return flag; });
    waited_.erase(std::find(waited_.begin(), waited_.end(), &flag));
#else
    (void)flag;
#endif
}

bool work_pool::run(const std::function<void()> &job)
{
    try {
        job();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

#if defined(KORVEN_THREADS)
void work_pool::work()
{
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        if (looking_ && jobs_.empty() && !stop_) {
            lock.unlock();
            look_until([this] {
                return queued_.load(std::memory_order_relaxed) > 0 ||
                       stopping_.load(std::memory_order_relaxed);
            });
            lock.lock();
        }
        if (jobs_.empty() && !stop_) {
            sleeping_++;
            work_cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            sleeping_--;
        }
        if (jobs_.empty())
            return;
        run_taken(lock, jobs_.begin());
    }
}

void work_pool::run_taken(std::unique_lock<std::mutex> &lock, std::deque<entry>::iterator at)
{
    entry e = std::move(*at);
    jobs_.erase(at);
    queued_.fetch_sub(1);
    lock.unlock();
    bool ok = run(e.job);
    lock.lock();
    *e.failed = !ok;
    std::atomic_ref<bool>(*e.done).store(true, std::memory_order_release);
    // Only a thread that waits for this job is woken.
    if (std::find(waited_.begin(), waited_.end(), e.done) != waited_.end())
        done_cv_.notify_all();
}
#endif

void keep_threads_small()
{
#if defined(KORVEN_THREADS) && defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 8);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstacksize(&attr, 2 << 20) == 0)
            pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
#endif
}
