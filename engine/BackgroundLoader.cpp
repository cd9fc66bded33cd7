/*
 * Runs queued jobs one at a time on a thread of its own, all under one mutex: post appends and
 * signals wake, and run takes the front job and releases the lock while that job and then the
 * housekeeping run. Each time run finds the queue empty it signals idle, which is what
 * waitUntilIdle waits on.
 */
#include "engine/BackgroundLoader.h"

namespace kerpow
{

BackgroundLoader::BackgroundLoader (std::function<void()> housekeepingToRun)
    : housekeeping (std::move (housekeepingToRun)),
      thread ([this] { run(); })
{}

BackgroundLoader::~BackgroundLoader()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        jobs.clear();
    }
    wake.notify_all();
    thread.join();
    // Runs the housekeeping once more, now on the destroying thread, after the loader thread has
    // ended.
    if (housekeeping)
        housekeeping();
}

void BackgroundLoader::post (std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        jobs.push_back (std::move (job));
    }
    wake.notify_all();
}

void BackgroundLoader::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard (lock);
    idle.wait (guard, [this] { return (jobs.empty() && ! busy) || stopping; });
}

void BackgroundLoader::run()
{
    std::unique_lock<std::mutex> guard (lock);
    while (! stopping)
    {
        if (jobs.empty())
        {
            idle.notify_all();
            // A timeout with nothing queued still falls through to the housekeeping below, which
            // is what gives the periodic run while idle.
            wake.wait_for (guard, housekeepingInterval, [this] { return stopping || ! jobs.empty(); });
        }

        std::function<void()> job;
        if (! stopping && ! jobs.empty())
        {
            job = std::move (jobs.front());
            jobs.pop_front();
            busy = true;
        }

        guard.unlock();
        if (job)
            job();
        if (housekeeping)
            housekeeping();
        guard.lock();
        busy = false;
    }
    idle.notify_all();
}

} // namespace kerpow
