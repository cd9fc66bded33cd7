/*
 * Checks the model loader's JSON handling through a test architecture registered at static
 * initialization, whose config takes exactly "size" weights and keeps them so each test can
 * compare what the loader passed on. goodFile builds a valid version 0.5.0 document. The tests
 * load it as is, add optional keys to it, or spoil one key at a time and compare the exception
 * type and text. Captured stderr shows which loads warn. A final test checks that the registry
 * keeps its first parser for a name and matches names case-sensitively.
 */
#include "neural/ModelLoader.h"
#include "neural/WeightCursor.h"

#include "tests/neural/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using kerpow::test::endsWith;
using kerpow::test::thrownMessage;
using nlohmann::json;

// A minimal architecture: "config" {"size": N} makes a one-in, one-out model that takes exactly
// N weights and keeps them, so the tests can see what the loader handed over.
class KeepingModel : public neural::DSP
{
public:
    KeepingModel (std::vector<float> kept, double modelSampleRate)
        : DSP (1, 1, modelSampleRate),
          weights (std::move (kept))
    {}
    // Holds exactly KeepingConfig::size values in file order, which the tests compare with the
    // file's weights.
    std::vector<float> weights;
};

class KeepingConfig : public neural::ModelConfig
{
public:
    explicit KeepingConfig (int weightCount) : size (weightCount) {}

    std::unique_ptr<neural::DSP> create (std::vector<float> weights, double expectedSampleRate) override
    {
        neural::WeightCursor cursor (weights);
        std::vector<float> taken;
        for (int i = 0; i < size; ++i)
            taken.push_back (cursor.next());
        // atExactEnd is false for both a short and a long list; the tests expect this message with
        // "got 2" and "got 4" for a size of 3, because it reports the whole vector's size rather
        // than the count taken.
        if (! cursor.atExactEnd())
            throw std::runtime_error ("test model takes " + std::to_string (size) + " weights, got "
                                      + std::to_string (weights.size()));
        // The tests read expectedSampleRate back as -1.0 when the file has no "sample_rate", and
        // as 48000.0 when it has one.
        return std::make_unique<KeepingModel> (std::move (taken), expectedSampleRate);
    }

    int size;
};

const char* const testArchitecture = "KerpowTestKeeping";

// Runs once at static initialization, before any test here; registering the same name a second
// time throws, as the last test shows.
const bool registered = [] {
    neural::registerConfigParser (testArchitecture, [] (const json& config, double) {
        // config.at throws when "size" is missing; the sample rate argument is ignored.
        return std::make_unique<KeepingConfig> (config.at ("size").get<int>());
    });
    return true;
}();

// A valid file at the lowest silent version, with three weights to match size 3; each test copies
// it and changes the copy.
json goodFile()
{
    return {
        { "version", "0.5.0" },
        { "architecture", testArchitecture },
        { "config", { { "size", 3 } } },
        { "weights", { 0.5, -1, 2.25 } },
    };
}

// Throws instead of returning null, so a model of the wrong type fails the test with a message
// rather than a null dereference.
const KeepingModel& asKeeping (const std::unique_ptr<neural::DSP>& model)
{
    const auto* keeping = dynamic_cast<const KeepingModel*> (model.get());
    if (keeping == nullptr)
        throw std::runtime_error ("loader returned another model type");
    return *keeping;
}

TEST (ModelLoader, LoadsAPlainFileWithoutRateOrMetadata)
{
    ASSERT_TRUE (registered);
    ::testing::internal::CaptureStderr();
    const auto model = neural::loadModel (goodFile());
    // An empty capture shows that a supported version writes no warning.
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), "");

    ASSERT_NE (model, nullptr);
    EXPECT_EQ (asKeeping (model).weights, (std::vector<float> { 0.5f, -1.0f, 2.25f }));
    EXPECT_EQ (model->getExpectedSampleRate(), -1.0);
    EXPECT_FALSE (model->getHasLoudness());
    EXPECT_FALSE (model->getHasInputLevel());
    EXPECT_FALSE (model->getHasOutputLevel());
}

TEST (ModelLoader, ReadsSampleRateMetadataAndBooleanWeights)
{
    json file = goodFile();
    file["sample_rate"] = 48000;
    // true and false load as 1 and 0, so a weight may be a JSON boolean as well as a number.
    file["weights"] = { true, false, 3 };
    // A null level counts as absent, and the unknown "name" key is ignored.
    file["metadata"] = {
        { "loudness", -20.5 }, { "input_level_dbu", nullptr }, { "output_level_dbu", 6.5 }, { "name", "x" }
    };
    const auto model = neural::loadModel (file);

    EXPECT_EQ (model->getExpectedSampleRate(), 48000.0);
    EXPECT_EQ (asKeeping (model).weights, (std::vector<float> { 1.0f, 0.0f, 3.0f }));
    EXPECT_TRUE (model->getHasLoudness());
    EXPECT_EQ (model->getLoudness(), -20.5);
    EXPECT_FALSE (model->getHasInputLevel());
    EXPECT_TRUE (model->getHasOutputLevel());
    EXPECT_EQ (model->getOutputLevel(), 6.5f);

    // Metadata that is not an object, null included, leaves loudness unset instead of throwing.
    for (const json& ignored : { json::array ({ 1, 2 }), json ("loud"), json (nullptr) })
    {
        file["metadata"] = ignored;
        EXPECT_FALSE (neural::loadModel (file)->getHasLoudness()) << ignored.dump();
    }
}

TEST (ModelLoader, PartiallySupportedVersionWarnsOncePerCheck)
{
    json file = goodFile();
    file["version"] = "0.7.3";
    ::testing::internal::CaptureStderr();
    const auto model = neural::loadModel (file);
    const std::string line = "Model config is a partially-supported version 0.7.3. Continuing with partial support.\n";
    // One load writes the same warning twice: the test expects one line for each check of the
    // version.
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), line + line);
    EXPECT_NE (model, nullptr);
}

// One broken variant of goodFile: what labels the case, spoil edits the copy, and message is the
// expected exception text.
struct BadFile
{
    const char* what;
    std::function<void (json&)> spoil;
    std::string message;
};

TEST (ModelLoader, RejectsBadFilesWithTheirMessages)
{
    // The second and third cases fix the order of checks: an unsupported version is reported even
    // with weights missing, and missing weights are reported before the string config reaches the
    // parser. Architecture lookup is case-sensitive.
    const std::vector<BadFile> runtimeErrors {
        { "old version", [] (json& f) { f["version"] = "0.4.9"; }, "Model config is an unsupported version 0.4.9." },
        { "version before weights",
          [] (json& f) {
              f["version"] = "0.8.0";
              f.erase ("weights");
          },
          "Model config is an unsupported version 0.8.0." },
        { "no weights, bad config",
          [] (json& f) {
              f.erase ("weights");
              f["config"] = "nonsense";
          },
          "Corrupted model file is missing weights." },
        { "unknown architecture", [] (json& f) { f["architecture"] = "LSTM"; },
          "No config parser registered for architecture: LSTM" },
        { "architecture differs in case", [] (json& f) { f["architecture"] = "kerpowtestkeeping"; },
          "No config parser registered for architecture: kerpowtestkeeping" },
        { "no version", [] (json& f) { f.erase ("version"); }, "Model file is missing the required key \"version\"" },
        { "no config", [] (json& f) { f.erase ("config"); }, "Model file is missing the required key \"config\"" },
        { "no architecture", [] (json& f) { f.erase ("architecture"); },
          "Model file is missing the required key \"architecture\"" },
        { "one weight short", [] (json& f) { f["weights"].erase (0); }, "test model takes 3 weights, got 2" },
        { "one weight too many", [] (json& f) { f["weights"].push_back (1); }, "test model takes 3 weights, got 4" },
    };
    for (const auto& c : runtimeErrors)
    {
        json file = goodFile();
        c.spoil (file);
        std::unique_ptr<neural::DSP> model;
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { model = neural::loadModel (file); }), c.message) << c.what;
        // The assignment never runs when loadModel throws, so model must still be null.
        EXPECT_EQ (model, nullptr) << c.what;
    }

    // The JSON library's own texts, after its "[json.exception...] " prefix.
    const std::vector<BadFile> typeErrors {
        { "version is a number", [] (json& f) { f["version"] = 5; }, "type must be string, but is number" },
        { "architecture is a number", [] (json& f) { f["architecture"] = 5; }, "type must be string, but is number" },
        { "weights is an object", [] (json& f) { f["weights"] = json::object(); }, "type must be array, but is object" },
        { "a weight is a string", [] (json& f) { f["weights"][1] = "x"; }, "type must be number, but is string" },
        { "sample rate is text", [] (json& f) { f["sample_rate"] = "48k"; }, "type must be number, but is string" },
        { "loudness is text",
          [] (json& f) {
              f["metadata"] = { { "loudness", "loud" } };
          },
          "type must be number, but is string" },
        { "top level is an array", [] (json& f) { f = json::array ({ 1 }); },
          "cannot use operator[] with a string argument with array" },
    };
    for (const auto& c : typeErrors)
    {
        json file = goodFile();
        c.spoil (file);
        const auto message = thrownMessage<json::type_error> ([&] { neural::loadModel (file); });
        EXPECT_TRUE (endsWith (message, c.message)) << c.what << ": " << message;
    }

    json tooLarge = goodFile();
    // 2147483648 is one past the largest 32-bit int, so the patch overflows and std::out_of_range
    // escapes instead of the unsupported-version runtime_error.
    tooLarge["version"] = "0.5.2147483648";
    EXPECT_EQ (thrownMessage<std::out_of_range> ([&] { neural::loadModel (tooLarge); }),
               "Version string out of range: 0.5.2147483648");
}

TEST (ModelLoader, RegistryRefusesASecondParserForAName)
{
    ASSERT_TRUE (neural::ConfigParserRegistry::instance().contains (testArchitecture));
    // contains is case-sensitive, matching the failed lookup of "kerpowtestkeeping" in the
    // bad-file test.
    EXPECT_FALSE (neural::ConfigParserRegistry::instance().contains ("kerpowtestkeeping"));
    EXPECT_EQ (thrownMessage<std::runtime_error> ([] {
                   // Registering the same name again must throw, naming the architecture in the
                   // message.
                   neural::registerConfigParser (
                       testArchitecture, [] (const json&, double) { return std::unique_ptr<neural::ModelConfig>(); });
               }),
               std::string ("Config parser already registered for: ") + testArchitecture);
}
} // namespace
