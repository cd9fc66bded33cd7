/*
 * Tests BackgroundLoader from the outside: jobs posted to it run in order on another thread, the
 * housekeeping callback runs after each job and on a timer while idle, and destroying the loader
 * lets a running job finish but skips jobs still queued.
 */
#include "engine/BackgroundLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using kerpow::BackgroundLoader;

TEST (BackgroundLoader, RunsJobsInOrderOffTheCallersThreadAndKeepsHouse)
{
    std::atomic<int> housekeeping { 0 };
    std::vector<int> order;
    const auto caller = std::this_thread::get_id();
    {
        BackgroundLoader loader ([&] { ++housekeeping; });
        for (int i = 0; i < 5; ++i)
            loader.post ([&, i] {
                // Each job checks that it is not running on the test's own thread.
                EXPECT_NE (std::this_thread::get_id(), caller);
                order.push_back (i);
            });
        // The worker writes to order without a lock, so the test reads it only after
        // waitUntilIdle.
        loader.waitUntilIdle();
        EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));
        EXPECT_GE (housekeeping.load(), 5) << "after every job";

        // Idle, it still frees what the audio thread has finished with.
        const auto before = housekeeping.load();
        // Four housekeeping intervals with no jobs leave room for at least one idle tick.
        std::this_thread::sleep_for (BackgroundLoader::housekeepingInterval * 4);
        EXPECT_GT (housekeeping.load(), before);
    }
}

TEST (BackgroundLoader, ClosingDuringALoadFinishesItAndDropsTheRest)
{
    std::atomic<bool> started { false }, finished { false }, ranLater { false };
    {
        BackgroundLoader loader ({});
        loader.post ([&] {
            started = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            finished = true;
        });
        loader.post ([&] { ranLater = true; });
        // Spinning until the first job has started means the destructor runs in the middle of that
        // 100 ms job, not before it.
        while (! started)
            std::this_thread::yield();
    }
    EXPECT_TRUE (finished);
    EXPECT_FALSE (ranLater);
}
