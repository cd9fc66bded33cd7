#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kerpow
{

/**
 * The thread on which the player's files are read, built and prepared, one job at a time in the
 * order asked, so neither the message thread nor the audio thread ever waits for a file. Between
 * jobs, and every housekeepingInterval while idle, it runs the housekeeping given at construction
 * (freeing the stages the audio thread has finished with).
 *
 * Threads: post and waitUntilIdle from any thread but the audio thread; jobs and housekeeping run
 * on the loader's own thread. Destroying the loader lets a running job finish, drops the jobs not
 * started and joins the thread.
 */
class BackgroundLoader
{
public:
    static constexpr std::chrono::milliseconds housekeepingInterval { 50 };

    explicit BackgroundLoader (std::function<void()> housekeeping);
    ~BackgroundLoader();

    BackgroundLoader (const BackgroundLoader&) = delete;
    BackgroundLoader& operator= (const BackgroundLoader&) = delete;

    /** Queues a job. Allocates. */
    void post (std::function<void()> job);

    /** Returns once every job posted so far has run: for the command line and tests, which need
        the file in place before they render. */
    void waitUntilIdle();

private:
    void run();

    std::function<void()> housekeeping;
    std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    bool busy = false, stopping = false;
    std::thread thread;
};

} // namespace kerpow
