#include "engine/HeavyChannel.h"
#include "tests/audio/WavBuilder.h"
#include "tests/engine/AmpTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kerpow-user-files-test";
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
    for (const auto& [channel, slot] : { std::pair { Channel::heavy, Slot::model }, std::pair { Channel::clean, Slot::cabinet } })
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
