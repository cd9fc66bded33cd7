#pragma once

#include "engine/BackgroundLoader.h"
#include "engine/ChannelSlots.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <string>
#include <vector>

/**
 * The players' files in the saved state: one EmbeddedFile child of the state's tree per slot that
 * holds a file, none for a built-in slot, so a state of built-in slots is what it always was.
 *
 * Message thread; allocates.
 */
struct UserFileState
{
    /** One of the four slots, under the name the state gives it ("heavyModel"). */
    struct Slot
    {
        const char* id;
        kerpow::ChannelSlots* channel;
        kerpow::ChannelSlots::Slot slot;
    };
    using Slots = std::array<Slot, 4>;

    /** Adds a child for every slot holding a file. A file too large to embed (only possible if
        the cap changed) is left out, with the reason in the returned lines. */
    static std::vector<std::string> save (juce::ValueTree& state, const Slots& slots);

    /** Takes the children save wrote out of `state` and queues each slot's file on the loader; a
        slot without a child goes back to its built-in model or cabinet when it holds a file. A
        damaged copy falls back to the built-in one for that slot; the returned lines say which
        and why. */
    static std::vector<std::string> restore (juce::ValueTree& state, const Slots& slots,
                                             kerpow::BackgroundLoader& loader, const kerpow::ChannelSlots::Done& done);
};
