#include "cli/AudioFiles.h"
#include "cli/ModelRunCommand.h"
#include "cli/RenderCommand.h"
#include "tests/audio/HostileAudioFiles.h"
#include "tests/cli/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fstream>
#if defined(__linux__)
#include <csignal>
#include <sys/resource.h>
#endif
#include <iostream>
#include <sstream>

using namespace kerpow::cli;
using namespace kerpow::test;

namespace
{
const std::string model = std::string (KERPOW_TEST_DATA_DIR) + "/../neural/fixtures/wavenet_no_layer1x1.json";

struct Run
{
    int exitCode;
    std::string errors; // what the command wrote to standard error
};

Run run (const CommandSpec& spec, int (*command) (const ParsedArguments&), const std::vector<std::string>& words)
{
    std::string error;
    const auto parsed = parseArguments (spec, words, error);
    EXPECT_TRUE (parsed.has_value()) << error;
    std::ostringstream captured;
    auto* const previous = std::cerr.rdbuf (captured.rdbuf());
    const auto exitCode = parsed ? command (*parsed) : -1;
    std::cerr.rdbuf (previous);
    return { exitCode, captured.str() };
}

Run render (const std::string& in, const std::string& out)
{
    return run (renderSpec(), runRender, { in, out });
}
Run modelRun (const std::string& in, const std::string& out)
{
    return run (modelRunSpec(), runModelRun, { model, in, out });
}

void writeBytes (const std::string& path, const Bytes& bytes)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    ASSERT_TRUE (file.good()) << path;
}
} // namespace

// Both commands refuse every unreadable file with exit 2 and one line, and leave an earlier output
// file as it was.
TEST (AudioFiles, CommandsRefuseHostileFilesInOneLineAndKeepTheOldOutput)
{
    ScratchFolder scratch;
    const auto in = scratch.path ("in.wav"), out = scratch.path ("out.wav");
    for (const auto& file : hostileAudioFiles())
    {
        if (file.refusal.empty())
            continue;
        SCOPED_TRACE (file.what);
        writeBytes (in, file.bytes);
        ASSERT_TRUE (juce::File (out).replaceWithText ("earlier"));
        for (const auto& [name, result] :
             { std::pair { "render", render (in, out) }, std::pair { "model-run", modelRun (in, out) } })
        {
            EXPECT_EQ (result.exitCode, 2) << name;
            EXPECT_EQ (std::count (result.errors.begin(), result.errors.end(), '\n'), 1) << name << ": " << result.errors;
            EXPECT_NE (result.errors.find (file.refusal), std::string::npos) << name << ": " << result.errors;
            EXPECT_EQ (juce::File (out).loadFileAsString(), "earlier") << name;
        }
    }
    EXPECT_EQ (juce::File (scratch.folder.getFile()).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2)
        << "no temporary file is left behind";
}

// A data chunk that ends before its declared length renders the samples it has and says so.
TEST (AudioFiles, RendersWhatAShortDataChunkHoldsAndSaysSo)
{
    ScratchFolder scratch;
    const auto short10 = riff ({ fmtChunk (Format {}), { "data", encode (Format {}, tones (1, 10)), 200000000 } });
    writeBytes (scratch.path ("in.wav"), short10);
    for (const auto& [name, result] :
         { std::pair { "render", render (scratch.path ("in.wav"), scratch.path ("a.wav")) },
           std::pair { "model-run", modelRun (scratch.path ("in.wav"), scratch.path ("b.wav")) } })
    {
        EXPECT_EQ (result.exitCode, 0) << name;
        EXPECT_NE (result.errors.find ("100000000 frames declared, 10 read"), std::string::npos)
            << name << ": " << result.errors;
    }
    std::string error;
    const auto written = readAudioFile (scratch.path ("a.wav"), error);
    ASSERT_TRUE (written) << error;
    EXPECT_EQ (written->samples.getNumSamples(), 10);
}

// A folder named as the output is refused before any work and is never removed or replaced.
TEST (AudioFiles, NeverWritesOverAFolder)
{
    ScratchFolder scratch;
    writeBytes (scratch.path ("in.wav"), wav (Format {}, tones (1, 480)));
    const juce::File empty (scratch.path ("empty.wav")), full (scratch.path ("full.wav"));
    ASSERT_TRUE (empty.createDirectory() && full.createDirectory());
    ASSERT_TRUE (full.getChildFile ("inside").replaceWithText ("x"));
    for (const auto& folder : { empty, full })
    {
        const auto path = folder.getFullPathName().toStdString();
        for (const auto& result : { render (scratch.path ("in.wav"), path), modelRun (scratch.path ("in.wav"), path) })
        {
            EXPECT_EQ (result.exitCode, 2);
            EXPECT_NE (result.errors.find ("it is a folder"), std::string::npos) << result.errors;
            EXPECT_TRUE (folder.isDirectory());
        }
    }
    EXPECT_TRUE (full.getChildFile ("inside").existsAsFile());

    // The writer itself refuses too, and a rate its header cannot hold.
    std::string error;
    const juce::AudioBuffer<float> one (1, 1);
    EXPECT_FALSE (writeFloatWav (empty.getFullPathName().toStdString(), one, 48000.0, error));
    EXPECT_FALSE (writeFloatWav (scratch.path ("rate.wav"), one, 2147483647.0, error));
    EXPECT_NE (error.find ("unsupported rate"), std::string::npos) << error;
    EXPECT_FALSE (juce::File (scratch.path ("rate.wav")).exists());
}

#if defined(__linux__)
// A disk that fills while the last buffered bytes go out is reported, and the earlier output stays.
// A file size limit stands in for the full disk: the whole WAV fits the stream's buffer, so only
// the final flush can find out.
TEST (AudioFiles, ReportsAWriteThatFailsAtTheLastFlush)
{
    ScratchFolder scratch;
    const auto out = scratch.path ("out.wav");
    ASSERT_TRUE (juce::File (out).replaceWithText ("earlier"));

    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 1000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    std::string error;
    juce::AudioBuffer<float> samples (1, 1000);
    samples.clear();
    const auto written = writeFloatWav (out, samples, 48000.0, error);
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_NE (error.find ("writing failed"), std::string::npos) << error;
    EXPECT_EQ (juce::File (out).loadFileAsString().toStdString(), "earlier");
    EXPECT_EQ (scratch.folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 1);
}
#endif
