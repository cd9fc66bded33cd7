#pragma once

#include "engine/AmpEngine.h"
#include "engine/BackgroundLoader.h"
#include "engine/ChannelSlots.h"
#include "engine/Controls.h"
#include "processor/UserFileState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/**
 * The player's own files in the plug-in: both channels' model and cabinet slots, the thread that
 * loads into them, the files' place in the saved state, and the last thing to tell the player
 * about them (a loaded file's name or note, a refusal).
 *
 * Threads: everything here on the message thread (the command line's main thread); the loads
 * themselves run on the loader thread, and the latest message is written there under a lock the
 * audio thread never takes.
 */
class UserFiles
{
public:
    using Slot = kerpow::ChannelSlots::Slot;

    /** What the player was last told: a file's name (with its note, if any) or a refusal. */
    struct Message
    {
        std::string text;
        bool refusal = false;
        int serial = 0;           // grows with every new message
        std::string name;         // the file's, when the message is about one
        std::optional<Slot> slot; // the slot it was meant for, when the message is about a load
    };

    explicit UserFiles (kerpow::AmpEngine& engine);
    ~UserFiles();

    /** Queues the file at a UTF-8 path for a channel's slot. */
    void loadFromDisk (kerpow::Channel channel, Slot slot, const std::string& path, kerpow::ChannelSlots::Done done = {});

    /** Queues the built-in model or cabinet for a channel's slot. */
    void useBuiltIn (kerpow::Channel channel, Slot slot);

    /** The slot's file, or nothing while it holds the built-in one. */
    std::optional<kerpow::ChannelSlots::File> getFile (kerpow::Channel channel, Slot slot) const;

    /** Adds the files to a state tree about to be saved (nothing for built-in slots), once the
        loads queued before have finished: a state saved at once after a restore keeps its files. */
    void save (juce::ValueTree& state);

    /** Takes the files out of a restored state tree and loads them; see UserFileState::restore. */
    void restore (juce::ValueTree& state);

    /** Returns once every queued load has finished (the command line, tests). */
    void waitUntilIdle() { loader.waitUntilIdle(); }

    Message getLatestMessage() const;
    /** The latest message's serial, without the lock or a copy: for an editor polling every frame. */
    int getMessageSerial() const noexcept { return latestSerial.load (std::memory_order_acquire); }

    /** The serial of the last message an editor has shown: an editor opened later shows only
        what came after it. Message thread. */
    int getShownSerial() const noexcept { return shownSerial; }
    void setShownSerial (int serial) noexcept { shownSerial = serial; }

private:
    kerpow::ChannelSlots& slotsOf (kerpow::Channel channel) const;
    void tell (std::string text, bool refusal, std::string name = {}, std::optional<Slot> slot = {});
    kerpow::ChannelSlots::Done reporter (kerpow::ChannelSlots::Done also = {});

    kerpow::AmpEngine& engine;
    UserFileState::Slots slots;
    mutable std::mutex messageLock;
    Message latest;
    int shownSerial = 0;
    std::atomic<int> latestSerial { 0 };
    kerpow::BackgroundLoader loader; // last: stopped before the rest goes
};
