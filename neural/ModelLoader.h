#pragma once

#include "neural/DSP.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace neural
{

/** The top level of a model file, checked and converted. */
struct ModelFileData
{
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata; // null when absent
    std::vector<float> weights;
    double expectedSampleRate = -1.0; // Hz; -1.0 when the file states none
};

/** One architecture's parsed "config" object; used for a single `create` and then discarded. */
class ModelConfig
{
public:
    virtual ~ModelConfig() = default;

    /** Builds the model, hands it the weights through a `WeightCursor` and checks that exactly
        all of them were used. Throws on any failure; loading thread; allocates. */
    virtual std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) = 0;
};

/** Turns an architecture's "config" value (and the file's expected sample rate) into a ModelConfig. */
using ConfigParser = std::function<std::unique_ptr<ModelConfig> (const nlohmann::json& config, double expectedSampleRate)>;

/**
 * Process-wide map from architecture name (exact, case-sensitive) to its parser, created on first
 * use. Entries are added during static initialisation (or before the first concurrent load);
 * lookups take no lock.
 */
class ConfigParserRegistry
{
public:
    static ConfigParserRegistry& instance();

    /** Throws std::runtime_error "Config parser already registered for: <name>" for a duplicate. */
    void add (const std::string& name, ConfigParser parser);

    /** The parser registered under name, or nullptr. */
    const ConfigParser* find (const std::string& name) const;

    bool contains (const std::string& name) const { return find (name) != nullptr; }

private:
    ConfigParserRegistry() = default;
    std::unordered_map<std::string, ConfigParser> parsers;
};

/** Adds a parser to the registry; throws std::runtime_error "Config parser already registered
    for: <name>" when the name is taken. */
void registerConfigParser (const std::string& name, ConfigParser parser);

/** Reads and checks the top level of a model file (version, config, weights, architecture,
    metadata, sample rate, in that order). Throws std::runtime_error for an unsupported version,
    a missing "weights" ("Corrupted model file is missing weights.") or another missing required
    key (naming it); the JSON library's type errors propagate. Loading thread; allocates. */
ModelFileData parseModelFile (const nlohmann::json& json);

/** Re-checks the version, looks up the architecture ("No config parser registered for
    architecture: <name>"), builds the model from the moved weights and applies the metadata.
    Loading thread; allocates. */
std::unique_ptr<DSP> createModelFromData (ModelFileData data);

/** `parseModelFile` then `createModelFromData`: a ready-to-reset model, or an exception with
    nothing left half-built. Loading thread, never the audio thread. */
std::unique_ptr<DSP> loadModel (const nlohmann::json& json);

} // namespace neural
