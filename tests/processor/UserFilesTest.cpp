#include "engine/CleanChannel.h"
#include "engine/HeavyChannel.h"
#include "tests/audio/WavBuilder.h"
#include "tests/engine/AmpTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using kerpow::Channel;
using Slot = UserFiles::Slot;
using namespace kerpow::test;

namespace
{
juce::MemoryBlock stateOf (KerpowAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Files of the player's on disk for the duration of a test. */
struct PlayersFiles
{
    PlayersFiles()
    {
        std::filesystem::create_directories (folder);
        std::ofstream (model, std::ios::binary) << embeddedShapeModelText (KERPOW_TEST_DATA_DIR "/../engine");
        const auto bytes = wav ({ pcmTag, 2, 44100, 24 }, tones (2, 3000));
        std::ofstream (cabinet, std::ios::binary).write ((const char*) bytes.data(), (std::streamsize) bytes.size());
        std::ofstream (broken, std::ios::binary) << R"({"version": "0.5.0", "architecture": "WaveNet"})";
    }
    ~PlayersFiles() { std::filesystem::remove_all (folder); }

    // One folder per test: CTest runs these tests in parallel, and one of them deletes its files.
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
                                       / ("kerpow-user-files-"
                                          + std::string (testing::UnitTest::GetInstance()->current_test_info()->name()));
    const std::string model = (folder / "lead.json").string(), cabinet = (folder / "4x12.wav").string(),
                      broken = (folder / "broken.json").string();
};

std::vector<float> render (KerpowAudioProcessor& processor)
{
    processor.prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::vector<float> out;
    const auto input = pluckedNotes (48000, 0.5);
    for (size_t start = 0; start + 256 <= input.size(); start += 256)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, 256);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
    }
    return out;
}
} // namespace

TEST_F (ProcessorTest, TheStateCarriesThePlayersFilesToAMachineThatNeverHadThem)
{
    const PlayersFiles files;
    KerpowAudioProcessor original;
    const auto builtInState = stateOf (original);
    original.userFiles.loadFromDisk (Channel::heavy, Slot::model, files.model);
    original.userFiles.loadFromDisk (Channel::clean, Slot::cabinet, files.cabinet);
    original.userFiles.waitUntilIdle();
    EXPECT_EQ (original.userFiles.getLatestMessage().text, "4x12.wav: stereo: the mean of both channels");
    const auto state = stateOf (original);

    std::filesystem::remove_all (files.folder);
    KerpowAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    restored.userFiles.waitUntilIdle();
    for (const auto& [channel, slot] :
         { std::pair { Channel::heavy, Slot::model }, std::pair { Channel::clean, Slot::cabinet } })
    {
        const auto file = restored.userFiles.getFile (channel, slot);
        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (*file->bytes, *original.userFiles.getFile (channel, slot)->bytes);
    }
    EXPECT_FALSE (restored.userFiles.getFile (Channel::heavy, Slot::cabinet).has_value());
    EXPECT_EQ (stateOf (restored), state) << "saved again, the same bytes";

    // Back to the built-in ones, the state is today's to the byte.
    restored.userFiles.useBuiltIn (Channel::heavy, Slot::model);
    restored.userFiles.useBuiltIn (Channel::clean, Slot::cabinet);
    restored.userFiles.waitUntilIdle();
    EXPECT_EQ (stateOf (restored), builtInState);

    // Restored from the state, a processor sounds as the one that saved it (given the same
    // restored learned level).
    KerpowAudioProcessor elsewhere;
    for (auto* p : { &original, &elsewhere })
    {
        p->setStateInformation (state.getData(), (int) state.getSize());
        p->userFiles.waitUntilIdle();
    }
    EXPECT_EQ (render (elsewhere), render (original));
}

// Hosts save whenever they like, also at once after restoring a session, while the restored files
// are still on the loader: the state saved then still carries them.
TEST_F (ProcessorTest, AStateSavedWhileItsFilesStillLoadCarriesThem)
{
    const PlayersFiles files;
    KerpowAudioProcessor original;
    original.userFiles.loadFromDisk (Channel::heavy, Slot::model, files.model);
    original.userFiles.loadFromDisk (Channel::clean, Slot::cabinet, files.cabinet);
    original.userFiles.waitUntilIdle();
    const auto state = stateOf (original);

    for (int i = 0; i < 5; ++i)
    {
        KerpowAudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (stateOf (restored), state) << "saved at once, round " << i;
    }
}

TEST_F (ProcessorTest, ARefusedFileChangesNeitherTheSoundNorTheState)
{
    const PlayersFiles files;
    KerpowAudioProcessor processor;
    processor.userFiles.loadFromDisk (Channel::heavy, Slot::model, files.model);
    processor.userFiles.waitUntilIdle();
    const auto before = stateOf (processor);
    const auto* host = &processor.engine.getHeavyChannel().getModelHost();

    processor.userFiles.loadFromDisk (Channel::heavy, Slot::model, files.broken);
    processor.userFiles.loadFromDisk (Channel::heavy, Slot::cabinet, files.model); // a model is no cabinet
    processor.userFiles.waitUntilIdle();

    const auto message = processor.userFiles.getLatestMessage();
    EXPECT_TRUE (message.refusal);
    EXPECT_EQ (message.text.rfind ("cannot read lead.json", 0), 0u) << message.text;
    EXPECT_EQ (&processor.engine.getHeavyChannel().getModelHost(), host);
    EXPECT_EQ (stateOf (processor), before);
}

// Files arriving while audio plays, during a channel crossfade, are taken in by the audio thread
// without an allocation there; a processor can go while a file is still loading.
TEST_F (ProcessorTest, FilesArriveWhilePlayingAndThroughAChannelSwitchWithoutAllocating)
{
    const PlayersFiles files;
    KerpowAudioProcessor processor;
    processor.prepareToPlay (44100, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    long allocations = 0;
    for (int block = 0; block < 400; ++block)
    {
        if (block == 20)
            processor.apvts.getRawParameterValue ("mode")->store (0.0f); // a channel crossfade starts
        if (block == 21)
        {
            processor.userFiles.loadFromDisk (Channel::clean, Slot::model, files.model);
            processor.userFiles.loadFromDisk (Channel::clean, Slot::cabinet, files.cabinet);
            processor.userFiles.loadFromDisk (Channel::heavy, Slot::cabinet, files.cabinet);
        }
        fillGuitarLike (buffer, 44100, block * 256);
        kerpow::test::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations += counter.count();
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        // Real time, roughly: the loader gets its turn as it would beside a device.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // However late the loader finished, the audio thread takes the last stage in and fades it
    // through within these blocks (the fade lasts about 11 of them).
    processor.userFiles.waitUntilIdle();
    for (int block = 400; block < 430; ++block)
    {
        fillGuitarLike (buffer, 44100, block * 256);
        kerpow::test::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (processor.userFiles.getFile (Channel::clean, Slot::model).has_value());
    EXPECT_FALSE (processor.engine.getCleanChannel().getSlots().isSwapping());

    for (const auto delay : { 0, 2, 10 })
    {
        KerpowAudioProcessor leaving;
        leaving.prepareToPlay (48000, 512);
        leaving.userFiles.loadFromDisk (Channel::heavy, Slot::model, files.model);
        leaving.userFiles.loadFromDisk (Channel::heavy, Slot::cabinet, files.cabinet);
        std::this_thread::sleep_for (std::chrono::milliseconds (delay));
    }
}
