#include "neural/ModelLoader.h"

#include "neural/ModelLimits.h"
#include "neural/Version.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace neural
{

ConfigParserRegistry& ConfigParserRegistry::instance()
{
    static ConfigParserRegistry registry;
    return registry;
}

void ConfigParserRegistry::add (const std::string& name, ConfigParser parser)
{
    if (contains (name))
        throw std::runtime_error ("Config parser already registered for: " + name);
    parsers.emplace (name, std::move (parser));
}

const ConfigParser* ConfigParserRegistry::find (const std::string& name) const
{
    const auto found = parsers.find (name);
    return found == parsers.end() ? nullptr : &found->second;
}

void registerConfigParser (const std::string& name, ConfigParser parser)
{
    ConfigParserRegistry::instance().add (name, std::move (parser));
}

namespace
{
// A required top-level value. A document that is not an object lets the JSON library raise its
// own type error from operator[]; an object without the key is rejected by name.
const nlohmann::json& requiredKey (const nlohmann::json& document, const char* key)
{
    if (document.is_object() && ! document.contains (key))
        throw std::runtime_error (std::string ("Model file is missing the required key \"") + key + "\"");
    return document[key];
}

// Absent and null metadata values are skipped; anything else must be a number.
std::optional<double> optionalNumber (const nlohmann::json& metadata, const char* key)
{
    const auto found = metadata.find (key);
    if (found == metadata.end() || found->is_null())
        return std::nullopt;
    return found->get<double>();
}

// Refuses a document nested deeper than the loader supports. Walks without recursion, so that a
// file of 75,000 nested arrays is refused here instead of overflowing the stack in a copy or in
// the nested model's parse.
void checkNesting (const nlohmann::json& document)
{
    std::vector<std::pair<const nlohmann::json*, int>> pending { { &document, 1 } };
    while (! pending.empty())
    {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (! value->is_structured())
            continue;
        if (depth > limits::maxNestingDepth)
            throw std::runtime_error ("Model file nests arrays and objects more than "
                                      + std::to_string (limits::maxNestingDepth) + " levels deep");
        for (const auto& element : *value)
            if (element.is_structured())
                pending.emplace_back (&element, depth + 1);
    }
}

// The top level of a model file, read in place: the config and metadata stay where they are in the
// document, so a nested condition model is never copied once per level.
struct FileView
{
    std::string version;
    std::string architecture;
    const nlohmann::json* config = nullptr;
    const nlohmann::json* metadata = nullptr; // null when absent
    std::vector<float> weights;
    double expectedSampleRate = -1.0;
};

FileView viewModelFile (const nlohmann::json& json)
{
    checkNesting (json);
    FileView view;

    view.version = requiredKey (json, "version").get<std::string>();
    verifyConfigVersion (view.version);

    view.config = &requiredKey (json, "config");

    if (json.is_object() && ! json.contains ("weights"))
        throw std::runtime_error ("Corrupted model file is missing weights.");
    view.weights = json["weights"].get<std::vector<float>>();

    view.architecture = requiredKey (json, "architecture").get<std::string>();

    if (json.contains ("metadata"))
        view.metadata = &json["metadata"];

    if (json.contains ("sample_rate"))
        view.expectedSampleRate = json["sample_rate"].get<double>();

    return view;
}

std::unique_ptr<DSP> createModel (const std::string& version, const std::string& architecture,
                                  const nlohmann::json& configJson, const nlohmann::json* metadata,
                                  std::vector<float> weights, double expectedSampleRate)
{
    verifyConfigVersion (version);

    std::optional<double> loudness, inputLevel, outputLevel;
    if (metadata != nullptr && metadata->is_object())
    {
        loudness = optionalNumber (*metadata, "loudness");
        inputLevel = optionalNumber (*metadata, "input_level_dbu");
        outputLevel = optionalNumber (*metadata, "output_level_dbu");
    }

    const ConfigParser* parser = ConfigParserRegistry::instance().find (architecture);
    if (parser == nullptr)
        throw std::runtime_error ("No config parser registered for architecture: " + architecture);

    std::unique_ptr<ModelConfig> config = (*parser) (configJson, expectedSampleRate);
    if (config == nullptr)
        throw std::runtime_error ("Config parser for architecture " + architecture + " returned no configuration");
    std::unique_ptr<DSP> model = config->create (std::move (weights), expectedSampleRate);

    if (loudness)
        model->setLoudness (*loudness);
    if (inputLevel)
        model->setInputLevel (*inputLevel);
    if (outputLevel)
        model->setOutputLevel (*outputLevel);
    return model;
}
} // namespace

ModelFileData parseModelFile (const nlohmann::json& json)
{
    auto view = viewModelFile (json);
    ModelFileData data;
    data.version = std::move (view.version);
    data.architecture = std::move (view.architecture);
    data.config = *view.config;
    if (view.metadata != nullptr)
        data.metadata = *view.metadata;
    data.weights = std::move (view.weights);
    data.expectedSampleRate = view.expectedSampleRate;
    return data;
}

std::unique_ptr<DSP> createModelFromData (ModelFileData data)
{
    checkNesting (data.config);
    checkNesting (data.metadata);
    return createModel (data.version, data.architecture, data.config, &data.metadata, std::move (data.weights),
                        data.expectedSampleRate);
}

std::unique_ptr<DSP> loadModel (const nlohmann::json& json)
{
    auto view = viewModelFile (json);
    return createModel (view.version, view.architecture, *view.config, view.metadata, std::move (view.weights),
                        view.expectedSampleRate);
}

} // namespace neural
