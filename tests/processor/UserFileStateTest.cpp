/*
 * Checks that UserFileState::save embeds the player's files from channel slots into a ValueTree
 * state and that restore takes them out again and loads them back into slots through a
 * BackgroundLoader. The Slots fixture builds both channels from their built-in resources, and
 * all() names the four slots that save and restore both walk. Loads finish on the loader, so each
 * test waits for it to go idle before saving or reading slots.
 */
#include "processor/UserFileState.h"
#include "tests/audio/WavBuilder.h"
#include "tests/engine/AmpTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

using kerpow::BackgroundLoader;
using kerpow::ChannelSlots;
using namespace kerpow::test;

namespace
{
/** Both channels' slots, as the engine holds them, with a loader. */
struct Slots
{
    // getNamedResource reports the resource's size through its second argument; the pointer it
    // returns is unused, since the fields below take the BinaryData symbols directly.
    static int size (const char* name)
    {
        int n = 0;
        BinaryData::getNamedResource (name, n);
        return n;
    }

    ChannelSlots clean { BinaryData::clean_amp_json, (size_t) size ("clean_amp_json"), BinaryData::clean_cab_wav,
                         (size_t) size ("clean_cab_wav") };
    ChannelSlots heavy { BinaryData::heavy_amp_json, (size_t) size ("heavy_amp_json"), BinaryData::heavy_cab_wav,
                         (size_t) size ("heavy_cab_wav") };
    BackgroundLoader loader { {} };

    // Save and restore are given this same list, so the ids written into a saved state are the
    // ones restore looks for.
    UserFileState::Slots all()
    {
        return { { { "cleanModel", &clean, ChannelSlots::Slot::model },
                   { "cleanCabinet", &clean, ChannelSlots::Slot::cabinet },
                   { "heavyModel", &heavy, ChannelSlots::Slot::model },
                   { "heavyCabinet", &heavy, ChannelSlots::Slot::cabinet } } };
    }
};

// The bytes are shared and const, so a restored copy can be compared with the original by content.
ChannelSlots::File file (const std::string& name, const std::string& bytes)
{
    return { name, std::make_shared<const std::vector<char>> (bytes.begin(), bytes.end()) };
}

// XML text is the form a host keeps, and comparing it shows whether save or restore left the tree
// exactly as it was.
std::string xmlOf (const juce::ValueTree& tree)
{
    return tree.createXml()->toString().toStdString();
}
} // namespace

TEST (UserFileState, FilesTravelInTheStateAndBuiltInSlotsAddNothing)
{
    Slots before;
    juce::ValueTree state ("Kerpow");
    state.setProperty ("mode", 1, nullptr);
    const auto plain = xmlOf (state);

    // Built-in slots: the state is what it was.
    EXPECT_TRUE (UserFileState::save (state, before.all()).empty());
    EXPECT_EQ (xmlOf (state), plain);

    const auto model = embeddedShapeModelText (KERPOW_TEST_DATA_DIR "/../engine");
    const auto cabBytes = wav ({ floatTag, 1, 44100, 32 }, tones (1, 2000));
    before.heavy.load (ChannelSlots::Slot::model, file ("lead.json", model), before.loader);
    before.clean.load (ChannelSlots::Slot::cabinet, file ("2x12.wav", std::string (cabBytes.begin(), cabBytes.end())),
                       before.loader);
    // The loads run through the loader, so the slots hold the files only once it is idle.
    before.loader.waitUntilIdle();
    EXPECT_TRUE (UserFileState::save (state, before.all()).empty());
    // Two loaded files make two children; the two built-in slots add none.
    EXPECT_EQ (state.getNumChildren(), 2);

    // Through the XML text a host keeps, into slots that never saw the files.
    auto restored = juce::ValueTree::fromXml (xmlOf (state));
    Slots after;
    std::vector<ChannelSlots::Outcome> outcomes;
    // Restore reports each load's outcome through the callback: two embedded files give two
    // outcomes.
    EXPECT_TRUE (UserFileState::restore (restored, after.all(), after.loader, [&] (const ChannelSlots::Outcome& o) {
                     outcomes.push_back (o);
                 }).empty());
    after.loader.waitUntilIdle();
    EXPECT_EQ (xmlOf (restored), plain) << "the files are taken out of the tree";
    ASSERT_EQ (outcomes.size(), 2u);
    EXPECT_TRUE (outcomes[0].loaded && outcomes[1].loaded);

    for (const auto& s : after.all())
    {
        // Slots in `after` are matched to `before` by channel pointer; a slot left built-in must
        // be empty in both.
        const auto original = (s.channel == &after.clean ? before.clean : before.heavy).getFile (s.slot);
        const auto copy = s.channel->getFile (s.slot);
        ASSERT_EQ (copy.has_value(), original.has_value()) << s.id;
        if (copy)
        {
            EXPECT_EQ (copy->name, original->name);
            EXPECT_EQ (*copy->bytes, *original->bytes);
        }
    }

    // A state without files puts the built-in ones back.
    auto older = juce::ValueTree::fromXml (plain);
    // With no callback, only the final slot contents are checked: each is back to built-in.
    UserFileState::restore (older, after.all(), after.loader, {});
    after.loader.waitUntilIdle();
    for (const auto& s : after.all())
        EXPECT_FALSE (s.channel->getFile (s.slot).has_value()) << s.id;
}

TEST (UserFileState, ADamagedCopyFallsBackToTheBuiltInAndSaysSo)
{
    Slots slots;
    slots.heavy.load (ChannelSlots::Slot::model,
                      file ("lead.json", embeddedShapeModelText (KERPOW_TEST_DATA_DIR "/../engine")), slots.loader);
    slots.loader.waitUntilIdle();
    juce::ValueTree state ("Kerpow");
    UserFileState::save (state, slots.all());
    // A 64-character hex string that cannot match the file's bytes, so restore must refuse the
    // copy.
    state.getChild (0).setProperty ("sha256", juce::String::repeatedString ("ab", 32), nullptr);

    const auto problems = UserFileState::restore (state, slots.all(), slots.loader, {});
    slots.loader.waitUntilIdle();
    ASSERT_EQ (problems.size(), 1u);
    EXPECT_EQ (problems[0],
               "lead.json: the embedded copy is damaged (its hash does not match); the built-in amp plays instead");
    EXPECT_FALSE (slots.heavy.getFile (ChannelSlots::Slot::model).has_value());
    // Even the refused copy is taken out of the tree.
    EXPECT_EQ (state.getNumChildren(), 0);
}
