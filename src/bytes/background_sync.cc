// Durability on a thread of its own.
#include "bytes/background_sync.h"

#include <exception>

#include "bytes/file_identity.h"

// Starts one thread at the first request, which syncs the descriptor while the caller goes on
// writing. request sets wanted_, work trades it for busy_, and finish waits for both to clear
// before it stops and joins the thread. m_ guards these flags.
background_sync::background_sync(FILE *fp) : fd_(descriptor_of(fp)) {}

background_sync::~background_sync()
{
    finish();
}

bool background_sync::request()
{
#if defined(KORVEN_THREADS)
    std::unique_lock<std::mutex> lock(m_);
    if (wanted_ || busy_ || stop_)
        return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::exception &) {
            // Without the thread, the close makes the whole file durable.
            stop_ = true;
            return false;
        }
    }
    wanted_ = true;
    cv_.notify_all();
    return true;
#else
    return false;
#endif
}

bool background_sync::finish()
{
#if defined(KORVEN_THREADS)
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return !wanted_ && !busy_; });
        stop_ = true;
        cv_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(m_);
#endif
    return !failed_;
}

#if defined(KORVEN_THREADS)
void background_sync::work()
{
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return wanted_ || stop_; });
        if (!wanted_)
            return;
        wanted_ = false;
        busy_ = true;
        // Unlocked during the slow sync, so that request can take m_ and return false at once
        // instead of waiting.
        lock.unlock();
        bool ok = sync_descriptor(fd_) == 0;
        lock.lock();
        busy_ = false;
        // Once set it stays set: a later sync that succeeds does not hide an earlier failure from
        // finish.
        failed_ = failed_ || !ok;
        cv_.notify_all();
    }
}
#endif
