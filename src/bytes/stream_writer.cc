// Writes on a thread of their own.
#include "bytes/stream_writer.h"

#include <exception>
#include <utility>

// Bytes gather in filling_ on the caller's thread until they make a block; hand_over then swaps it
// with writing_ and sets full_, and work, on the other thread, passes writing_ to write_out_ and
// clears full_. The mutex guards the flags and the swap, while filling_ is the caller's alone, so
// write and finish must not run at the same time.
stream_writer::stream_writer(std::function<void(std::string_view)> write_out)
    : write_out_(std::move(write_out))
{
}

std::shared_ptr<stream_writer> stream_writer::start(std::function<void(std::string_view)> write_out)
{
#if defined(KORVEN_THREADS)
    try {
        std::shared_ptr<stream_writer> w(new stream_writer(std::move(write_out)));
        // Both blocks are made now: no write needs memory after.
        w->filling_.reserve(block);
        w->writing_.reserve(block);
        // The thread holds a plain pointer: a shared_ptr here would keep the writer alive, and the
        // destructor that ends the thread would not run.
        w->thread_ = std::thread([p = w.get()] { p->work(); });
        return w;
    } catch (const std::exception &) {
        return nullptr;
    }
#else
    (void)write_out;
    return nullptr;
#endif
}

stream_writer::~stream_writer()
{
    finish();
}

void stream_writer::write(std::string_view bytes)
{
#if defined(KORVEN_THREADS)
    while (!bytes.empty()) {
        size_t room = block - filling_.size();
        size_t n = bytes.size() < room ? bytes.size() : room;
        filling_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (filling_.size() == block)
            hand_over();
    }
#else
    write_out_(bytes);
#endif
}

void stream_writer::finish()
{
#if defined(KORVEN_THREADS)
    // A second call, such as the destructor's after an explicit finish, ends here.
    if (!thread_.joinable())
        return;
    if (!filling_.empty())
        hand_over();
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return !full_; });
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
#endif
}

#if defined(KORVEN_THREADS)
// Waits until the thread has written the block before, then gives it this
// one and takes the empty one back to fill.
void stream_writer::hand_over()
{
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return !full_; });
        std::swap(filling_, writing_);
        full_ = true;
    }
    cv_.notify_all();
    filling_.clear();
}

void stream_writer::work()
{
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return full_ || stop_; });
        if (!full_)
            return;
        // Unlocked while writing, so the caller can go on filling; full_ stays true, which keeps
        // hand_over from swapping writing_ away meanwhile.
        lock.unlock();
        write_out_(writing_);
        lock.lock();
        writing_.clear();
        full_ = false;
        cv_.notify_all();
    }
}
#endif
