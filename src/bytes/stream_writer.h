// A durable output's writes made on a thread of their own, in order, a block
// at a time: the thread that reads the log only copies the bytes into the
// block, and goes on while the system takes them (and the disk is asked to).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#if defined(KORVEN_THREADS)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

class stream_writer {
public:
    // How many bytes are handed to the thread at a time. Two blocks are
    // held, the one being filled and the one being written.
    static constexpr size_t block = 512 << 10;

    // A writer that hands each block to write_out on a thread of its own;
    // null when there is no thread for it (the caller then writes itself).
    static std::shared_ptr<stream_writer> start(std::function<void(std::string_view)> write_out);

    ~stream_writer();
    stream_writer(const stream_writer &) = delete;
    stream_writer &operator=(const stream_writer &) = delete;

    // Adds bytes after those given before.
    void write(std::string_view bytes);

    // Hands over what is left, waits until all is written, and ends the
    // thread. Nothing may be written after.
    void finish();

private:
    explicit stream_writer(std::function<void(std::string_view)> write_out);

    std::function<void(std::string_view)> write_out_;
#if defined(KORVEN_THREADS)
    void hand_over();
    void work();

    std::string filling_;
    std::string writing_;
    bool full_ = false; // writing_ waits for the thread
    bool stop_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
#endif
};
