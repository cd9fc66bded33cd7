#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kerpow
{

/**
 * One stage of a channel (a model host, a cabinet) that can be replaced while audio plays.
 *
 * A loading thread builds and prepares the new stage and offers it; the audio thread takes it at
 * the start of its next block, plays old and new side by side through a linear crossfade, then
 * hands the old one back for deleting. Linear, not equal-power as between the amp channels: old
 * and new hear the same input and mostly agree (the same file loaded again agrees exactly), and
 * equal-power gains would swell such a pair by 3 dB halfway through. The audio thread's side is two atomic exchanges and
 * some arithmetic: it never allocates, locks, frees or throws. Until the new stage is taken the
 * old one plays on, and a stage offered for a preparation that has since changed (another rate or
 * block size) is refused, so a stage is never heard prepared for anything but the current one.
 *
 * Stage needs prepare (double rate, int maxBlockSize), reset() noexcept and
 * process (float* samples, int numSamples) noexcept, which works in place.
 *
 * Threads: prepare, offer, collect, the constructor and the destructor on the message thread or a
 * loading thread (offer and prepare are serialised by a lock the audio thread never takes);
 * reset and process on the audio thread.
 */
template <class Stage>
class StageSwap
{
public:
    /** What the stages in play are prepared for; offered stages must have been prepared for it. */
    struct Preparation
    {
        double sampleRate = 0.0;
        int maxBlockSize = 0;
        std::uint64_t generation = 0; // changes at every prepare
    };

    explicit StageSwap (std::unique_ptr<Stage> initial) : current (initial.release()) {}

    ~StageSwap()
    {
        delete pending.exchange (nullptr);
        delete retired.exchange (nullptr);
        delete outgoing;
        delete current.load();
    }

    StageSwap (const StageSwap&) = delete;
    StageSwap& operator= (const StageSwap&) = delete;

    /** Prepares for a new rate or block size while audio is stopped: a stage waiting to be taken
        is taken now, a crossfade in progress ends, and the playing stage is prepared again.
        fadeSeconds is the crossfade's length. Allocates. */
    void prepare (double sampleRate, int maxBlockSize, double fadeSeconds)
    {
        std::lock_guard<std::mutex> lock (offerLock);
        if (auto* next = pending.exchange (nullptr))
            delete current.exchange (next);
        delete retired.exchange (nullptr);
        delete outgoing;
        outgoing = nullptr;

        preparation = { sampleRate, std::max (1, maxBlockSize), preparation.generation + 1 };
        fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));
        scratch.assign ((size_t) preparation.maxBlockSize, 0.0f);
        if (auto* stage = current.load())
            stage->prepare (sampleRate, preparation.maxBlockSize);
    }

    /** What a stage must be prepared for to be offered now. */
    Preparation getPreparation() const
    {
        std::lock_guard<std::mutex> lock (offerLock);
        return preparation;
    }

    /** Offers a stage prepared for `preparedFor` (from getPreparation; before the first prepare
        the stage need not be prepared: prepare will). It replaces any stage offered earlier and
        not yet taken (which is deleted here, never heard). Returns null once offered, or the stage
        itself when the preparation has changed since: prepare it again and offer it anew. */
    std::unique_ptr<Stage> offer (std::unique_ptr<Stage> stage, const Preparation& preparedFor)
    {
        std::lock_guard<std::mutex> lock (offerLock);
        if (preparedFor.generation != preparation.generation)
            return stage;
        delete pending.exchange (stage.release());
        return nullptr;
    }

    /** Deletes a stage the audio thread has finished with. Call now and then from a thread that
        may free memory; until it runs, the audio thread takes no further stage. */
    void collect() { delete retired.exchange (nullptr); }

    /** True while an offered stage waits or the crossfade to it runs. Any thread. */
    bool isSwapping() const noexcept { return pending.load() != nullptr || fading.load(); }

    /** Clears the audio state of the stages in play. Audio thread. */
    void reset() noexcept
    {
        if (auto* stage = current.load (std::memory_order_relaxed))
            stage->reset();
        if (outgoing != nullptr)
            outgoing->reset();
    }

    /** Runs the samples through the stage in place, taking an offered one first when the last
        swap is finished and collected. Without any stage the samples pass unchanged. Audio thread;
        never allocates, locks or throws. */
    void process (float* samples, int numSamples) noexcept
    {
        if (outgoing == nullptr && retired.load() == nullptr && pending.load() != nullptr)
            if (auto* next = pending.exchange (nullptr))
            {
                outgoing = current.load (std::memory_order_relaxed);
                current.store (next, std::memory_order_release);
                fadePosition = 0;
                fading.store (outgoing != nullptr);
            }

        for (int start = 0; start < numSamples;)
        {
            const auto n = std::min (numSamples - start, (int) scratch.size());
            if (n <= 0)
                return;
            runChunk (samples + start, n);
            start += n;
        }
    }

    /** The stage playing (or fading in): for reading its properties, from any thread. */
    Stage* getCurrent() const noexcept { return current.load (std::memory_order_acquire); }

private:
    void runChunk (float* samples, int n) noexcept
    {
        if (outgoing == nullptr)
        {
            if (auto* stage = current.load (std::memory_order_relaxed))
                stage->process (samples, n);
            return;
        }

        std::copy_n (samples, n, scratch.data());
        outgoing->process (scratch.data(), n);
        if (auto* stage = current.load (std::memory_order_relaxed))
            stage->process (samples, n);
        else
            std::fill_n (samples, n, 0.0f); // (a stage is never replaced by none)

        for (int i = 0; i < n; ++i)
        {
            const auto t = std::min (1.0f, (float) fadePosition++ / (float) fadeLength);
            samples[i] = scratch[(size_t) i] + t * (samples[i] - scratch[(size_t) i]);
        }

        if (fadePosition >= fadeLength)
        {
            retired.store (outgoing);
            outgoing = nullptr;
            fading.store (false);
        }
    }

    mutable std::mutex offerLock;
    Preparation preparation;
    std::atomic<Stage*> pending { nullptr };
    std::atomic<Stage*> retired { nullptr };
    std::atomic<bool> fading { false };
    std::atomic<Stage*> current { nullptr }; // written by the audio thread, read by any
    Stage* outgoing = nullptr;
    int fadeLength = 1, fadePosition = 0;
    std::vector<float> scratch;
};

} // namespace kerpow
