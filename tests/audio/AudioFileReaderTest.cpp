/*
 * Checks AudioFileReader against JUCE's own readers and against files built byte by byte. The
 * helpers turn test data into input: readBytes reads a buffer under the name "in.wav",
 * readWithJuce gives the reference samples, and aiff16 and rf64 build containers that the WAV
 * builder cannot build itself. One test compares sample values exactly across encodings and
 * containers. Others check 12-bit words, the shared table of hostile files, and reading from disk.
 */
#include "audio/AudioFileReader.h"
#include "tests/audio/HostileAudioFiles.h"
#include "tests/audio/WavBuilder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

using kerpow::audio::AudioFileReader;
using namespace kerpow::test;

namespace
{
AudioFileReader::Result readBytes (const Bytes& bytes)
{
    // Every buffer is read under the name "in.wav", and the refusal checks expect their errors to
    // begin with "cannot read in.wav: ".
    return AudioFileReader::readMemory (bytes.data(), bytes.size(), "in.wav");
}

/** What JUCE's own readers make of the same bytes: the reference the command line used to read with. */
juce::AudioBuffer<float> readWithJuce (const Bytes& bytes)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false)));
    // If no registered format takes the bytes, the result is an empty buffer, so the sample-count
    // assertion in the caller fails instead of reading null.
    if (reader == nullptr)
        return {};
    // Sized from the reader's own channel and frame counts, so the buffer holds exactly what JUCE
    // reports.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

Bytes aiff16 (const std::vector<double>& interleaved, int channels)
{
    // Integer division gives the frames: 300 mono samples make 300 frames, and 600 stereo samples
    // also make 300.
    const auto frames = (int) interleaved.size() / channels;
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, (float) interleaved[(size_t) (i * channels + c)]);
    juce::MemoryBlock block;
    {
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (
            new juce::MemoryOutputStream (block, false), 44100.0, (unsigned int) channels, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

/** An RF64 file: the real sizes in a ds64 chunk, the 32-bit fields all ones. */
Bytes rf64 (const Format& f, const std::vector<double>& interleaved)
{
    const auto data = encode (f, interleaved);
    // The form size depends on the file's length, so the file is built twice: once with size 0 to
    // measure it, then with that length minus 8 for the form id and size field. Both builds have
    // the same length because the ds64 body is fixed at 28 bytes.
    const auto build = [&] (std::uint64_t formSize) {
        Bytes ds64;
        putLE (ds64, formSize, 8);
        putLE (ds64, data.size(), 8);
        // The frame count is data bytes over block align: 300 stereo 16-bit frames give 1200
        // bytes, divided by 4, which is 300.
        putLE (ds64, data.size() / f.align(), 8);
        putLE (ds64, 0, 4);
        return riff ({ { "ds64", ds64 }, fmtChunk (f), { "data", data, 0xFFFFFFFF } }, "RF64", 0xFFFFFFFF);
    };
    return build (build (0).size() - 8);
}
} // namespace

// Every encoding and container we read gives the very samples JUCE's readers gave.
TEST (AudioFileReader, ReadsTheGoodFormatsAsJuceDid)
{
    const auto format = [] (std::uint16_t tag, std::uint32_t channels, std::uint16_t bits, std::uint16_t sub = pcmTag) {
        Format f;
        f.tag = tag;
        f.channels = channels;
        f.bits = bits;
        f.extensibleSubTag = sub;
        return f;
    };
    struct Case
    {
        std::string what;
        Bytes bytes;
        int channels;
        bool juceReads = true; // JUCE 7 has no 64-bit float reader: compared with the values cast to float
    };
    std::vector<Case> cases;
    // Ten cases per channel count: four PCM widths, two float widths, two extensible formats, RF64
    // and AIFF.
    for (const std::uint32_t channels : { 1u, 2u })
    {
        const auto name = [&] (const char* kind) { return std::string (kind) + (channels == 1 ? " mono" : " stereo"); };
        const auto signal = tones ((int) channels, 300);
        for (const std::uint16_t bits : { 8, 16, 24, 32 })
            cases.push_back ({ name ((std::to_string (bits) + "-bit").c_str()),
                               wav (format (pcmTag, channels, bits), signal), (int) channels });
        cases.push_back ({ name ("32-bit float"), wav (format (floatTag, channels, 32), signal), (int) channels });
        cases.push_back ({ name ("64-bit float"), wav (format (floatTag, channels, 64), signal), (int) channels, false });
        cases.push_back (
            { name ("extensible 24-bit"), wav (format (extensibleTag, channels, 24), signal), (int) channels });
        cases.push_back ({ name ("extensible float"), wav (format (extensibleTag, channels, 32, floatTag), signal),
                           (int) channels });
        cases.push_back ({ name ("RF64 16-bit"), rf64 (format (pcmTag, channels, 16), signal), (int) channels });
        cases.push_back ({ name ("AIFF 16-bit"), aiff16 (signal, (int) channels), (int) channels });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto expected = readWithJuce (c.bytes);
        // The reference from readWithJuce is not used here. It is resized to 300 frames and filled
        // with the same deterministic tones, each cast to float.
        if (! c.juceReads)
        {
            const auto signal = tones (c.channels, 300);
            expected.setSize (c.channels, 300);
            for (int i = 0; i < 300; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    expected.setSample (ch, i, (float) signal[(size_t) (i * c.channels + ch)]);
        }
        // Catches a reference that JUCE could not read, because that reference comes back empty.
        ASSERT_EQ (expected.getNumSamples(), 300);
        const auto result = readBytes (c.bytes);
        ASSERT_TRUE (result.contents) << result.error;
        const auto& contents = *result.contents;
        ASSERT_EQ (contents.numChannels(), expected.getNumChannels());
        ASSERT_EQ (contents.numFrames(), 300u);
        // A well-formed file must read without a warning.
        EXPECT_TRUE (contents.warning.empty()) << contents.warning;
        for (int ch = 0; ch < contents.numChannels(); ++ch)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (contents.channels[(size_t) ch][(size_t) i], expected.getSample (ch, i))
                    << "channel " << ch << " frame " << i;
    }
}

// 12-bit samples sit at the top of 16-bit words: they read as the 16-bit values they are, never as
// whatever memory held (JUCE has no converter for them).
TEST (AudioFileReader, ReadsTwelveBitSamplesAsTheirSixteenBitWords)
{
    // Format defaults to mono 48 kHz PCM. With 12 bits the block align is (12+7)/8 = 2 bytes, and
    // the builder shifts each value up 4 bits, so the two files differ only in the four low bits.
    Format twelve;
    twelve.bits = 12;
    auto sixteen = twelve;
    sixteen.bits = 16;
    const auto signal = tones (1, 100);
    const auto result = readBytes (wav (twelve, signal));
    ASSERT_TRUE (result.contents) << result.error;
    const auto reference = readBytes (wav (sixteen, signal));
    ASSERT_TRUE (reference.contents);
    ASSERT_EQ (result.contents->numFrames(), 100u);
    for (size_t i = 0; i < 100; ++i)
    {
        // 1/2048 is one 12-bit step (2^-11), the most that rounding to 12 bits can move a sample.
        ASSERT_NEAR (result.contents->channels[0][i], signal[i], 1.0 / 2048) << i;
        ASSERT_NEAR (result.contents->channels[0][i], reference.contents->channels[0][i], 1.0 / 2048) << i;
    }
}

// Each damaged or hostile file is refused with one line naming the fault, or read for what it
// really holds (never silence in place of missing samples), with memory bounded by its size.
TEST (AudioFileReader, RefusesOrReadsHostileFilesForWhatTheyHold)
{
    for (const auto& file : hostileAudioFiles())
    {
        SCOPED_TRACE (file.what);
        const auto result = readBytes (file.bytes);
        if (! file.refusal.empty())
        {
            ASSERT_FALSE (result.contents);
            // rfind starting at position 0 matches only at the start, so this is a prefix check.
            EXPECT_EQ (result.error.rfind ("cannot read in.wav: ", 0), 0u) << result.error;
            EXPECT_NE (result.error.find (file.refusal), std::string::npos) << result.error;
            EXPECT_EQ (result.error.find ('\n'), std::string::npos) << result.error;
            continue;
        }
        ASSERT_TRUE (result.contents) << result.error;
        const auto& contents = *result.contents;
        ASSERT_EQ (contents.numChannels(), file.channels);
        // Frames times channels must equal the length of the interleaved list, so no sample is
        // missing and none is padded with silence.
        ASSERT_EQ (contents.numFrames() * (size_t) file.channels, file.read.size());
        for (size_t i = 0; i < file.read.size(); ++i)
            ASSERT_NEAR (contents.channels[i % (size_t) file.channels][i / (size_t) file.channels], file.read[i], 1.0e-4)
                << i;
        // A warning must appear exactly when the table says the file holds less than it declares.
        EXPECT_EQ (! contents.warning.empty(), file.warns) << contents.warning;
    }
}

TEST (AudioFileReader, ReadsFilesFromDiskAndNamesMissingOnes)
{
    const auto missing = AudioFileReader::readFile ("no-such-folder/in.wav");
    EXPECT_EQ (missing.error, "cannot read no-such-folder/in.wav: no such file");

    const juce::TemporaryFile temporary (".wav");
    const auto bytes = wav (Format {}, tones (1, 50));
    // TemporaryFile only names a file; the file exists once these bytes are written to it.
    ASSERT_TRUE (temporary.getFile().replaceWithData (bytes.data(), bytes.size()));
    const auto path = temporary.getFile().getFullPathName().toStdString();
    const auto result = AudioFileReader::readFile (path);
    ASSERT_TRUE (result.contents) << result.error;
    EXPECT_EQ (result.contents->numFrames(), 50u);
    // Format{} has a default rate of 48000, so this checks that the rate comes through from the
    // header on disk.
    EXPECT_EQ (result.contents->sampleRate, 48000.0);

    // The temporary file's parent directory exists but is a folder, which must be refused as not a
    // file.
    const auto folder = AudioFileReader::readFile (
        temporary.getFile().getParentDirectory().getFullPathName().toStdString());
    EXPECT_NE (folder.error.find ("not a file"), std::string::npos) << folder.error;
}
