/*
 * The player's-file calls are routed here to the clean or heavy channel's slots with one shared
 * loader. Each completion is wrapped by reporter, which turns the outcome into the latest message.
 * Messages carry increasing serials, and latestSerial mirrors latest.serial so that an editor can
 * poll it without taking the lock.
 */
#include "processor/UserFiles.h"

#include "engine/CleanChannel.h"
#include "engine/HeavyChannel.h"

using kerpow::ChannelSlots;

UserFiles::UserFiles (kerpow::AmpEngine& ampEngine)
    : engine (ampEngine),
      slots { { { "cleanModel", &ampEngine.getCleanChannel().getSlots(), Slot::model },
                { "cleanCabinet", &ampEngine.getCleanChannel().getSlots(), Slot::cabinet },
                { "heavyModel", &ampEngine.getHeavyChannel().getSlots(), Slot::model },
                { "heavyCabinet", &ampEngine.getHeavyChannel().getSlots(), Slot::cabinet } } },
      loader ([this] {
          engine.getCleanChannel().getSlots().collect();
          engine.getHeavyChannel().getSlots().collect();
      })
{}

UserFiles::~UserFiles() = default;

ChannelSlots& UserFiles::slotsOf (kerpow::Channel channel) const
{
    // Any channel other than clean maps to the heavy channel's slots.
    return channel == kerpow::Channel::clean ? engine.getCleanChannel().getSlots() : engine.getHeavyChannel().getSlots();
}

void UserFiles::loadFromDisk (kerpow::Channel channel, Slot slot, const std::string& path, ChannelSlots::Done done)
{
    slotsOf (channel).loadFromDisk (slot, path, loader, reporter (std::move (done)));
}

void UserFiles::useBuiltIn (kerpow::Channel channel, Slot slot)
{
    slotsOf (channel).useBuiltIn (slot, loader, reporter());
}

std::optional<ChannelSlots::File> UserFiles::getFile (kerpow::Channel channel, Slot slot) const
{
    return slotsOf (channel).getFile (slot);
}

void UserFiles::save (juce::ValueTree& state)
{
    // A host may save at once after restoring, with the restored files still on the loader: the
    // slots say what they hold only once the loads are done.
    loader.waitUntilIdle();
    // Every save problem is reported as a refusal; each new one replaces the last.
    for (auto& problem : UserFileState::save (state, slots))
        tell (std::move (problem), true);
}

void UserFiles::restore (juce::ValueTree& state)
{
    for (auto& problem : UserFileState::restore (state, slots, loader, reporter()))
        tell (std::move (problem), true);
}

UserFiles::Message UserFiles::getLatestMessage() const
{
    std::lock_guard<std::mutex> guard (messageLock);
    return latest;
}

void UserFiles::tell (std::string text, bool refusal, std::string name, std::optional<Slot> slot)
{
    std::lock_guard<std::mutex> guard (messageLock);
    // The serial is raised under the lock and published afterwards with release. An editor that
    // sees a new serial through the acquire load and then calls getLatestMessage gets at least
    // that message.
    latest = { std::move (text), refusal, latest.serial + 1, std::move (name), slot };
    latestSerial.store (latest.serial, std::memory_order_release);
}

ChannelSlots::Done UserFiles::reporter (ChannelSlots::Done also)
{
    return [this, also = std::move (also)] (const ChannelSlots::Outcome& outcome) {
        // A failed load becomes a refusal that carries the slot. A successful load with a name
        // shows the name, or "name: note" when there is a note. A successful load without a name
        // tells nothing. The caller's own callback runs in every case.
        if (! outcome.loaded)
            tell (outcome.message, true, outcome.name, outcome.slot);
        else if (! outcome.name.empty())
            tell (outcome.message.empty() ? outcome.name : outcome.name + ": " + outcome.message, false, outcome.name,
                  outcome.slot);
        if (also)
            also (outcome);
    };
}
