/*
 * These tests exercise the processor's saved state through getStateInformation and
 * setStateInformation. They cover round trips of the parameters, the uiWidth tree property and the
 * learned input level, and loads of foreign, damaged, hostile, nonsensical and locale-sensitive
 * data. Blocks are made by saving a processor, by copyXmlToBinary from XML text, or by writing
 * JUCE's binary wrapper by hand so the declared length and the text can disagree. Snapshot records
 * everything a load may change, so a rejected load is checked by comparing snapshots. A learned
 * level is not applied directly: it waits in the learner's pendingLearnedDb until processBlock
 * runs after prepareToPlay.
 */
#include "tests/processor/ProcessorTestSupport.h"

#include "processor/SavedStateGuard.h"

#include <clocale>
#include <cstdint>
#include <random>
#include <string>

using kerpow::test::ProcessorTest;
namespace parameterIds = kerpow::parameterIds;

namespace
{
// Returns exactly what a host would receive from the processor.
juce::MemoryBlock saveState (KerpowAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// JUCE's binary wrapper around any text: the tag, the text length, the text and a NUL.
juce::MemoryBlock wrapped (const std::string& text, std::uint32_t declaredLength)
{
    // For example, wrapped("abc", 3) gives 4 + 4 + 3 + 1 = 12 bytes. writeInt stores the declared
    // length little-endian, whatever the text's real size.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (declaredLength));
    out.write (text.data(), text.size());
    out.writeByte (0);
    // Flushing brings the block's size into line with the bytes written.
    out.flush();
    return block;
}

juce::MemoryBlock wrapped (const std::string& text)
{
    // The honest case, where the declared length equals the text size.
    return wrapped (text, static_cast<std::uint32_t> (text.size()));
}

// Goes through JUCE's own XML writer, so the wrapper and length are always consistent. Only
// well-formed text belongs here.
juce::MemoryBlock stateFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Everything a state load may change.
struct Snapshot
{
    // Parameters are read raw, so a load that changed nothing leaves them bit-identical.
    float mode, drive, tone, volume, pending;
    juce::var uiWidth;

    explicit Snapshot (KerpowAudioProcessor& p)
        : mode (p.apvts.getRawParameterValue (parameterIds::channel)->load()),
          drive (p.apvts.getRawParameterValue (parameterIds::drive)->load()),
          tone (p.apvts.getRawParameterValue (parameterIds::tone)->load()),
          volume (p.apvts.getRawParameterValue (parameterIds::volume)->load()),
          pending (p.engine.inputLearner.pendingLearnedDb.load()),
          uiWidth (p.apvts.state.getProperty ("uiWidth"))
    {}

    // An empty mailbox holds NaN, and NaN never compares equal, so two NaN pending values count as
    // the same state.
    bool operator== (const Snapshot& o) const
    {
        return mode == o.mode && drive == o.drive && tone == o.tone && volume == o.volume
            && (pending == o.pending || (std::isnan (pending) && std::isnan (o.pending))) && uiWidth == o.uiWidth;
    }
};
} // namespace

TEST_F (ProcessorTest, FreshStateHoldsTheDefaultLearnedLevel)
{
    KerpowAudioProcessor processor;
    const auto block = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Kerpow"));
    // A processor that never learned anything still saves -14 dB.
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("learnedInputDb"), -14.0);
    // Saving never puts the learned level on the live tree.
    EXPECT_FALSE (processor.apvts.state.hasProperty (KerpowAudioProcessor::learnedInputProperty));
}

TEST_F (ProcessorTest, StateRoundTripsParametersWidthAndLearnedLevel)
{
    KerpowAudioProcessor original;
    setParameter (original, parameterIds::channel, 0.0f);
    setParameter (original, parameterIds::drive, 7.25f);
    setParameter (original, parameterIds::tone, 2.5f);
    setParameter (original, parameterIds::volume, -12.3f);
    original.apvts.state.setProperty ("uiWidth", 1200, nullptr);
    // Stored straight into the learner, not through a parameter, so only the save path can carry
    // it over.
    original.engine.inputLearner.learnedDb.store (-20.0f);

    const auto block = saveState (original);

    KerpowAudioProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (restored.apvts.getRawParameterValue (parameterIds::channel)->load(), 0.0f);
    EXPECT_NEAR (restored.apvts.getRawParameterValue (parameterIds::drive)->load(), 7.25f, 1e-4f);
    EXPECT_NEAR (restored.apvts.getRawParameterValue (parameterIds::tone)->load(), 2.5f, 1e-4f);
    EXPECT_NEAR (restored.apvts.getRawParameterValue (parameterIds::volume)->load(), -12.3f, 1e-4f);
    EXPECT_EQ (static_cast<int> (restored.apvts.state.getProperty ("uiWidth")), 1200);
    // The restored level must not appear as a tree property either.
    EXPECT_FALSE (restored.apvts.state.hasProperty (KerpowAudioProcessor::learnedInputProperty));

    // The learned level arrives through the learner's mailbox and takes effect at the next chunk.
    EXPECT_FLOAT_EQ (restored.engine.inputLearner.pendingLearnedDb.load(), -20.0f);
    // One silent 256-sample block at 48 kHz is enough for the pending level to be applied.
    restored.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    restored.processBlock (buffer, midi);
    EXPECT_NEAR (restored.engine.inputLearner.getEstimateDb(), -19.75f, 1e-3f);
    // The expected gain is 7.75 dB, that is 10^(7.75/20) ≈ 2.44.
    EXPECT_NEAR (restored.engine.inputLearner.getGain(), std::pow (10.0f, 7.75f / 20.0f), 1e-3f);
}

TEST_F (ProcessorTest, StateWithoutLearnedLevelLeavesTheLearnerAlone)
{
    KerpowAudioProcessor processor;
    const auto before = processor.engine.inputLearner.pendingLearnedDb.load();
    // The state is valid and sets drive but has no learnedInputDb attribute.
    const auto block = stateFromXml (R"(<Kerpow><PARAM id="drive" value="8.0"/></Kerpow>)");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_NEAR (processor.apvts.getRawParameterValue (parameterIds::drive)->load(), 8.0f, 1e-4f);
    EXPECT_EQ (processor.engine.inputLearner.pendingLearnedDb.load(), before);
}

TEST_F (ProcessorTest, ForeignOrDamagedStateChangesNothing)
{
    KerpowAudioProcessor processor;
    setParameter (processor, parameterIds::drive, 3.0f);
    processor.apvts.state.setProperty ("uiWidth", 900, nullptr);
    const Snapshot before (processor);
    const auto good = saveState (processor);

    std::vector<juce::MemoryBlock> bad;
    // Foreign root tag, half the bytes, 7 bytes, the first 8 bytes dropped, and an empty block.
    bad.push_back (stateFromXml (R"(<Other learnedInputDb="-20"><PARAM id="drive" value="9"/></Other>)"));
    bad.emplace_back (good.getData(), good.getSize() / 2);                                // truncated
    bad.emplace_back (good.getData(), 7);                                                 // header only
    bad.emplace_back (static_cast<const char*> (good.getData()) + 8, good.getSize() - 8); // no header
    bad.emplace_back();                                                                   // empty
    // A fixed seed makes the 200 noise blocks, each 0 to 299 bytes long, the same on every run.
    std::mt19937 random (1234);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock noise (static_cast<size_t> (random() % 300));
        for (size_t b = 0; b < noise.getSize(); ++b)
            noise[b] = static_cast<char> (random());
        bad.push_back (noise);
    }

    for (const auto& block : bad)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // ASSERT stops at the first block that changes anything.
        ASSERT_TRUE (Snapshot (processor) == before);
    }
}

TEST_F (ProcessorTest, NonsenseValuesInAValidStateNeverReachTheAudio)
{
    // A well-formed state may still carry values no build ever wrote.
    KerpowAudioProcessor processor;
    // Every value is well-formed XML but not a usable number: a word, NaN, infinity and -1e300.
    const auto block = stateFromXml (R"(<Kerpow learnedInputDb="loud">)"
                                     R"(<PARAM id="mode" value="nan"/><PARAM id="drive" value="inf"/>)"
                                     R"(<PARAM id="tone" value="-1e300"/><PARAM id="volume" value="nan"/></Kerpow>)");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_TRUE (std::isnan (processor.engine.inputLearner.pendingLearnedDb.load())); // empty mailbox

    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double energy = 0.0;
    // 100 blocks of 256 samples, about 0.53 s at 48 kHz. startSample continues across blocks, so
    // the tone never restarts.
    for (int run = 0; run < 100; ++run)
    {
        fillGuitarLike (buffer, 48000.0, run * 256);
        processor.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
            energy += buffer.getSample (0, i) * buffer.getSample (0, i);
        }
    }
    // The output must be finite sample by sample and also not silent overall.
    EXPECT_GT (energy, 0.0);
    EXPECT_TRUE (std::isfinite (processor.engine.inputLearner.learnedDb.load()));
}

TEST_F (ProcessorTest, HostileStatesChangeNothing)
{
    // Each of these once over-read, hung or overflowed the stack inside JUCE's XML parser.
    KerpowAudioProcessor processor;
    setParameter (processor, parameterIds::drive, 3.0f);
    const Snapshot before (processor);

    // 100,000 opening tags that are never closed.
    std::string nested = "<Kerpow>";
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    // A root that is never closed, followed by 100,000 characters of text.
    std::string longText = R"(<Kerpow><PARAM id="drive" value="9"/>)" + std::string (100000, 'x');

    const std::vector<std::pair<const char*, juce::MemoryBlock>> hostile {
        { "invalid UTF-8", wrapped ("<Kerpow>\xff\xff\xff") },
        { "cut-off sequence at the end", wrapped (R"(<Kerpow drive="9">)"
                                                  "\xe2\x82") },
        { "overlong encoding", wrapped ("<Kerpow>\xc0\xaf</Kerpow>") },
        { "cut-off entity", wrapped ("<w>&#x") },
        { "cut-off entity in a value", wrapped (R"(<Kerpow a="&am)") },
        { "unknown entity", wrapped ("<Kerpow>&nbsp;</Kerpow>") },
        { "reference beyond Unicode", wrapped ("<Kerpow>&#x110000;</Kerpow>") },
        { "processing instruction inside an element", wrapped ("<Kerpow><?a?>b</Kerpow>") },
        { "comment", wrapped ("<Kerpow><!-- x --><PARAM id=\"drive\" value=\"9\"/></Kerpow>") },
        { "DOCTYPE", wrapped ("<!DOCTYPE Kerpow [<!ENTITY e \"9\">]><Kerpow/>") },
        { "CDATA", wrapped ("<Kerpow><![CDATA[x]]></Kerpow>") },
        { "100,000 nested elements", wrapped (nested) },
        { "unclosed root", wrapped (longText) },
        { "a second root", wrapped (R"(<Kerpow/><Kerpow><PARAM id="drive" value="9"/></Kerpow>)") },
        { "mismatched closing tag", wrapped (R"(<Kerpow><PARAM id="drive" value="9"></Other></Kerpow>)") },
        { "length beyond the data", wrapped (R"(<Kerpow><PARAM id="drive" value="9"/></Kerpow>)", 4096) },
        { "zero length", wrapped (R"(<Kerpow><PARAM id="drive" value="9"/></Kerpow>)", 0) },
    };
    // Every block is loaded into the same processor, so any partial change would carry over and
    // show up in the next comparison too.
    for (const auto& [what, block] : hostile)
    {
        SCOPED_TRACE (what);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_TRUE (Snapshot (processor) == before);
    }
}

TEST_F (ProcessorTest, PlainStatesWithEscapesStillLoad)
{
    // What JUCE writes for unusual text: named entities, numeric references, and UTF-8.
    KerpowAudioProcessor processor;
    // Uses a single-quoted attribute and spaces around "=", both of which must still parse.
    const auto block = wrapped ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Kerpow note=\"a &amp; b &lt;&gt; &quot;&apos; &#10;&#x1F3B8; \xc3\xa9\xf0\x9f\x8e\xb8\">"
                                "<PARAM id='drive' value = \"8.5\" /></Kerpow>\n");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_NEAR (processor.apvts.getRawParameterValue (parameterIds::drive)->load(), 8.5f, 1e-4f);
    EXPECT_EQ (processor.apvts.state.getProperty ("note").toString(),
               juce::String::fromUTF8 ("a & b <> \"' \n\xf0\x9f\x8e\xb8 \xc3\xa9\xf0\x9f\x8e\xb8"));
}

TEST_F (ProcessorTest, LearnedLevelSurvivesACommaDecimalLocale)
{
    // A host may run with a German locale, where strtod expects "-20,5".
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    const char* comma = nullptr;
    // Tries each name in turn and keeps the first locale setlocale accepts.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8" })
        if ((comma = std::setlocale (LC_ALL, name)) != nullptr)
            break;
    ASSERT_NE (comma, nullptr) << "no locale with a decimal comma is installed: run tools/setup/install-deps.sh";
    ASSERT_STREQ (std::localeconv()->decimal_point, ",");

    KerpowAudioProcessor original;
    original.engine.inputLearner.learnedDb.store (-20.5f);
    const auto block = saveState (original);
    KerpowAudioProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const auto pending = restored.engine.inputLearner.pendingLearnedDb.load();

    // Spaces around the number must not stop it from being read.
    const auto fromText = stateFromXml (R"(<Kerpow learnedInputDb=" -12.25 "/>)");
    restored.setStateInformation (fromText.getData(), static_cast<int> (fromText.getSize()));
    const auto pendingFromText = restored.engine.inputLearner.pendingLearnedDb.load();

    // The locale is restored before the checks. The values were already read into locals, so a
    // failed expectation cannot leave the comma locale in place.
    std::setlocale (LC_ALL, previous.c_str());
    EXPECT_FLOAT_EQ (pending, -20.5f);
    EXPECT_FLOAT_EQ (pendingFromText, -12.25f);
}
