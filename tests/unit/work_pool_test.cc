// The pool of workers, with threads that sleep at once when no job is
// there and with threads that look for work a while first: every job runs
// once, in bursts and one at a time, and a wait returns once its job is
// done, whoever ran it: the waiting thread itself when no thread had begun it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "process/work_pool.h"

namespace {

struct flags {
    bool done = false, failed = false;
};

class WorkPool : public ::testing::TestWithParam<bool> {};

TEST_P(WorkPool, EveryJobRunsOnceAndEveryWaitEnds)
{
    const bool looking = GetParam();
    for (unsigned threads : {1u, 3u}) {
        std::atomic<int> ran{0};
        std::vector<std::unique_ptr<flags>> jobs;
        work_pool pool(threads, looking);
        // Bursts larger than the threads (jobs queue up behind those that
        // look), then jobs given one at a time with pauses longer than the
        // looking, so that the threads fall asleep between them.
        for (int burst = 0; burst < 20; burst++) {
            for (int k = 0; k < 16; k++) {
                jobs.push_back(std::make_unique<flags>());
                flags *f = jobs.back().get();
                pool.give([&ran] { ran++; }, f->done, f->failed);
            }
            pool.wait(jobs.back()->done);
        }
        for (int k = 0; k < 5; k++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            jobs.push_back(std::make_unique<flags>());
            flags *f = jobs.back().get();
            pool.give([&ran] { ran++; }, f->done, f->failed);
            pool.wait(f->done);
            EXPECT_TRUE(pool.is_set(f->done));
        }
        for (const auto &f : jobs) {
            pool.wait(f->done);
            EXPECT_FALSE(pool.is_set(f->failed));
        }
        EXPECT_EQ(ran.load(), static_cast<int>(jobs.size())) << threads << " threads";
        EXPECT_EQ(pool.looks(), looking && pool.has_threads());
    }
}

TEST_P(WorkPool, AJobThatRunsOutOfMemorySaysSo)
{
    flags f;
    work_pool pool(2, GetParam());
    pool.give([] { throw std::bad_alloc(); }, f.done, f.failed);
    pool.wait(f.done);
    EXPECT_TRUE(pool.is_set(f.failed));
}

TEST_P(WorkPool, AWaitRunsTheJobNoThreadHasBegun)
{
    // The one thread is held by a job until the waits below are over: they
    // end only by running their jobs themselves (else the test hangs).
    work_pool pool(1, GetParam());
    std::atomic<bool> holding{false}, release{false};
    flags held, mine, failing;
    pool.give(
        [&] {
            holding = true;
            while (!release)
                std::this_thread::yield();
        },
        held.done, held.failed);
    while (!holding)
        std::this_thread::yield();
    std::thread::id ran_on;
    pool.give([&ran_on] { ran_on = std::this_thread::get_id(); }, mine.done, mine.failed);
    pool.give([] { throw std::bad_alloc(); }, failing.done, failing.failed);
    pool.wait(failing.done);
    EXPECT_TRUE(pool.is_set(failing.failed));
    pool.wait(mine.done);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_FALSE(pool.is_set(mine.failed));
    release = true;
    pool.wait(held.done);
    EXPECT_FALSE(pool.is_set(held.failed));
}

TEST_P(WorkPool, GoesWhileItsThreadsLookForWork)
{
    // Made and gone at once, and gone with jobs just done: the threads that
    // look must see that they are to stop.
    for (int k = 0; k < 50; k++) {
        flags f; // outlives the pool, whose threads end the job first
        work_pool pool(4, GetParam());
        pool.give([] {}, f.done, f.failed);
        if (k % 2 == 0)
            pool.wait(f.done);
    }
}

INSTANTIATE_TEST_SUITE_P(SleepingOrLooking, WorkPool, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Looking") : std::string("Sleeping");
                         });

} // namespace
