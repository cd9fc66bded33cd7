#include "neural/ModelLoader.h"

#include "neural/Version.h"

#include <optional>
#include <stdexcept>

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
} // namespace

ModelFileData parseModelFile (const nlohmann::json& json)
{
    ModelFileData data;

    const auto version = requiredKey (json, "version").get<std::string>();
    verifyConfigVersion (version);

    data.config = requiredKey (json, "config");

    if (json.is_object() && ! json.contains ("weights"))
        throw std::runtime_error ("Corrupted model file is missing weights.");
    data.weights = json["weights"].get<std::vector<float>>();

    data.version = version;
    data.architecture = requiredKey (json, "architecture").get<std::string>();

    if (json.contains ("metadata"))
        data.metadata = json["metadata"];

    if (json.contains ("sample_rate"))
        data.expectedSampleRate = json["sample_rate"].get<double>();

    return data;
}

std::unique_ptr<DSP> createModelFromData (ModelFileData data)
{
    verifyConfigVersion (data.version);

    std::optional<double> loudness, inputLevel, outputLevel;
    if (data.metadata.is_object())
    {
        loudness = optionalNumber (data.metadata, "loudness");
        inputLevel = optionalNumber (data.metadata, "input_level_dbu");
        outputLevel = optionalNumber (data.metadata, "output_level_dbu");
    }

    const ConfigParser* parser = ConfigParserRegistry::instance().find (data.architecture);
    if (parser == nullptr)
        throw std::runtime_error ("No config parser registered for architecture: " + data.architecture);

    std::unique_ptr<ModelConfig> config = (*parser) (data.config, data.expectedSampleRate);
    if (config == nullptr)
        throw std::runtime_error ("Config parser for architecture " + data.architecture + " returned no configuration");
    std::unique_ptr<DSP> model = config->create (std::move (data.weights), data.expectedSampleRate);

    if (loudness)
        model->setLoudness (*loudness);
    if (inputLevel)
        model->setInputLevel (*inputLevel);
    if (outputLevel)
        model->setOutputLevel (*outputLevel);
    return model;
}

std::unique_ptr<DSP> loadModel (const nlohmann::json& json)
{
    return createModelFromData (parseModelFile (json));
}

} // namespace neural
