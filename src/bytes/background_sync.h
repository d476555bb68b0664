// Making a file durable while it is still being written: a thread of its
// own asks the system to put on the disk what was written so far, so that
// the wait at the close is for the last few megabytes only, not the file.
#pragma once

#include <cstdio>

#if defined(KORVEN_THREADS)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

class background_sync {
public:
    // For the stream fp, whose descriptor stays open until finish.
    explicit background_sync(FILE *fp);
    ~background_sync();
    background_sync(const background_sync &) = delete;
    background_sync &operator=(const background_sync &) = delete;

    // Asks for what was written to the stream so far to be made durable, at
    // once on another thread. False, and nothing asked, while an earlier
    // request is under way or when there is no thread for it.
    bool request();

    // Waits for the request under way, if any, and ends the thread. False
    // when a request failed: the stream may then not be on the disk.
    bool finish();

private:
    int fd_;
    bool failed_ = false;
#if defined(KORVEN_THREADS)
    void work();

    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool wanted_ = false; // a request waits for the thread
    bool busy_ = false;   // the thread is making one durable
    bool stop_ = false;
#endif
};
