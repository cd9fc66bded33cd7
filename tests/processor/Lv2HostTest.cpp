// A small LV2 host on LV2's reference library (lilv): it loads the built bundle the way generic
// hosts do, talks to the plug-in through its ports, patch messages and state interface only, and
// checks what such a host sees and can do, in the call orders the format allows.

#include "tests/processor/StateWithFiles.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Samples per run. The same number is announced to the plug-in as maxBlockLength and sizes each of
// the four audio buffers.
constexpr uint32_t blockSize = 256;
// The plug-in URI comes from a build-time macro. Every parameter URI the tests compare against is
// built from it.
const std::string pluginUri = KERPOW_LV2_URI;

// Joins the plug-in URI, a colon and the id, so "drive" becomes "<plug-in URI>:drive". Announced
// patch:Set properties are matched against exactly these strings.
std::string parameterUri (const char* id)
{
    return pluginUri + ":" + id;
}

// A host-side URID map where each URI's URID is its 1-based position in insertion order, so 0 is
// never handed out.
class UridMap
{
public:
    // A linear search returns an existing URI's number, otherwise the URI is appended. Mapping
    // "a", "b", then "a" again yields 1, 2, 1.
    LV2_URID map (const char* uri)
    {
        const auto it = std::find (uris.begin(), uris.end(), uri);
        if (it != uris.end())
            return (LV2_URID) (it - uris.begin()) + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // The inverse of map. at() throws std::out_of_range for 0 or for any URID this map never
    // returned.
    const std::string& unmap (LV2_URID urid) const { return uris.at (urid - 1); }

    // The map handed to the plug-in and the forge. Its handle is this object, so the UridMap must
    // outlive every instance that uses it and must not move. The lambda captures nothing, so it
    // converts to the plain function pointer LV2 expects.
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                              return static_cast<UridMap*> (h)->map (uri);
                          } };

private:
    std::vector<std::string> uris;
};

/** What a save stored: key, type and bytes. */
using SavedState = std::map<uint32_t, std::pair<uint32_t, std::string>>;

/** One plug-in instance with every port connected to buffers of this host. */
class Instance
{
public:
    // Options and features are filled in before lilv_plugin_instantiate, because the plug-in reads
    // them there. The urids reference is bound first, so the members that point into urids.feature
    // are valid when they are initialised.
    Instance (LilvWorld* world, const LilvPlugin* plugin, double rate, UridMap& uridMap) : urids (uridMap)
    {
        // blockLength is a member, not a local, so the option's value pointer stays valid after
        // the constructor returns.
        blockLength = (int32_t) blockSize;
        options[0] = {
            LV2_OPTIONS_INSTANCE,      0,           urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
            urids.map (LV2_ATOM__Int), &blockLength
        };
        // This entry, with a null value, ends the option list.
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        // A null-terminated feature list offering URID mapping, the options, and a promise of
        // bounded block lengths.
        const LV2_Feature* const features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, rate, features);
        // On failure no port is connected; valid() then reports false and the fixture's
        // instantiate records the failure.
        if (instance == nullptr)
            return;

        // Ports are found by symbol rather than index, so their order in the bundle does not
        // matter. ASSERT_NE only returns from this lambda, so the remaining ports are still
        // connected after a missing one.
        const auto connect = [&] (const char* symbol, void* data) {
            auto* node = lilv_new_string (world, symbol);
            const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
            lilv_node_free (node);
            ASSERT_NE (port, nullptr) << symbol;
            lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), data);
        };
        connect ("audio_in_1", audio[0].data());
        connect ("audio_in_2", audio[1].data());
        connect ("audio_out_1", audio[2].data());
        connect ("audio_out_2", audio[3].data());
        // The atom ports get uint64_t buffers: 2048 × 8 = 16384 bytes, 8-byte aligned as atoms
        // require.
        connect ("in", eventsIn.data());
        connect ("out", eventsOut.data());
        // The control ports point at members: latency is an output, while freeWheeling stays 0 and
        // enabled stays 1.
        connect ("latency", &latency);
        connect ("freeWheeling", &freeWheeling);
        connect ("enabled", &enabled);
        // The forge uses the same map as the plug-in, so the URIDs it writes and the ones the
        // plug-in reads agree.
        lv2_atom_forge_init (&forge, &urids.feature);
    }

    ~Instance()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    bool valid() const { return instance != nullptr; }
    void activate() { lilv_instance_activate (instance); }
    void deactivate() { lilv_instance_deactivate (instance); }

    /** What a console host does with "set drive 7.5": a patch:Set on the control port. */
    void set (const char* id, float value) { pendingSets.emplace_back (parameterUri (id), value); }

    /** Runs one block of a loud tone; returns the output peak (negative for NaN or infinity) and
        collects the parameter values the plug-in announced. */
    float run (int blockIndex)
    {
        // Both inputs get 0.5·sin(0.05·n), where n continues across blocks. Block 1 starts at n =
        // 256, so consecutive block indices give one unbroken tone.
        for (uint32_t i = 0; i < blockSize; ++i)
            audio[0][i] = audio[1][i] = 0.5f * (float) std::sin (0.05 * (blockIndex * (int) blockSize + (int) i));

        // The forge's capacity is given in bytes: 2048 words × 8.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn.data()), eventsIn.size() * 8);
        LV2_Atom_Forge_Frame sequence;
        // Every set queued since the last run becomes a patch:Set event at frame 0 of this block.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [uri, value] : pendingSets)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (uri.c_str()));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        // Each queued set is sent exactly once.
        pendingSets.clear();

        // Before every run the output sequence header holds the buffer's free capacity: 16384
        // bytes minus the atom header. The plug-in replaces this with what it actually wrote,
        // which readAnnouncements then walks.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
        out->atom.type = urids.map (LV2_ATOM__Sequence);
        out->atom.size = (uint32_t) (eventsOut.size() * 8 - sizeof (LV2_Atom));

        lilv_instance_run (instance, blockSize);
        readAnnouncements (out);

        // Buffers 2 and 3 are the outputs.
        float peak = 0.0f;
        for (int c = 2; c < 4; ++c)
            for (const auto sample : audio[(size_t) c])
                peak = std::isfinite (sample) ? std::max (peak, std::abs (sample)) : -1.0e9f;
        return peak;
    }

    // The store callback copies each property's bytes into the map by key, so a key stored twice
    // keeps only its last value. No features are passed.
    SavedState save()
    {
        SavedState saved;
        const auto store = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
            (*static_cast<SavedState*> (h))[key] = { type, std::string (static_cast<const char*> (value), size) };
            return LV2_STATE_SUCCESS;
        };
        EXPECT_EQ (stateInterface()->save (instance->lv2_handle, store, &saved, LV2_STATE_IS_POD, nullptr),
                   LV2_STATE_SUCCESS);
        return saved;
    }

    // The retrieve callback returns a pointer into the map's string, valid as long as saved lives.
    // An unknown key returns nullptr, which tells the plug-in the property is absent.
    void restore (SavedState& saved)
    {
        const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                                  uint32_t* flags) -> const void* {
            auto& state = *static_cast<SavedState*> (h);
            const auto it = state.find (key);
            if (it == state.end())
                return nullptr;
            *size = it->second.second.size();
            *type = it->second.first;
            *flags = LV2_STATE_IS_POD;
            return it->second.second.data();
        };
        EXPECT_EQ (stateInterface()->restore (instance->lv2_handle, retrieve, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    }

    /** The last value announced for each parameter URI since the host started listening. */
    std::map<std::string, float> announced;
    // The -1 start value marks a latency the plug-in never wrote.
    float latency = -1.0f;

private:
    // Looked up again on each save or restore through lilv's extension-data call.
    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    // Only patch:Set objects whose value is an atom Float are recorded. A later event for the same
    // property overwrites an earlier one, so announced holds the latest value.
    void readAnnouncements (const LV2_Atom_Sequence* sequence)
    {
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (event->body.type != urids.map (LV2_ATOM__Object) || object->body.otype != urids.map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value),
                                 &value, 0);
            if (property != nullptr && value != nullptr && value->type == urids.map (LV2_ATOM__Float))
                announced[urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] =
                    reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    }

    UridMap& urids;
    // The forge is initialised in the constructor body, after the plug-in is instantiated.
    LV2_Atom_Forge forge {};
    int32_t blockLength = 0;
    LV2_Options_Option options[2] {};
    // These features point into urids and options, so they rely on being declared after both.
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LilvInstance* instance = nullptr;
    // Buffers 0 and 1 are the inputs and 2 and 3 the outputs, each blockSize samples long.
    std::vector<std::vector<float>> audio = std::vector<std::vector<float>> (4, std::vector<float> (blockSize));
    std::vector<uint64_t> eventsIn = std::vector<uint64_t> (2048), eventsOut = std::vector<uint64_t> (2048);
    std::vector<std::pair<std::string, float>> pendingSets;
    float freeWheeling = 0.0f, enabled = 1.0f;
};

// Each test gets a fresh lilv world that loads the built bundle. plugin stays null when the URI is
// not found, and each test then fails at its first check.
class Lv2Host : public ::testing::Test
{
protected:
    Lv2Host()
    {
        // lilv treats a bundle as a directory URI, which needs the trailing slash.
        auto* bundle = lilv_new_file_uri (world, nullptr, KERPOW_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        auto* uri = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~Lv2Host() override { lilv_world_free (world); }

    // Returns null, with a failure already recorded, when the plug-in is missing or fails to
    // instantiate; callers therefore ASSERT_NE on the result.
    std::unique_ptr<Instance> instantiate (double rate)
    {
        EXPECT_NE (plugin, nullptr) << "no " << pluginUri << " in " << KERPOW_LV2_BUNDLE;
        if (plugin == nullptr)
            return {};
        auto instance = std::make_unique<Instance> (world, plugin, rate, urids);
        EXPECT_TRUE (instance->valid());
        return instance->valid() ? std::move (instance) : nullptr;
    }

    /** Runs about a second and returns the peak of its last block. */
    static float runOneSecond (Instance& instance)
    {
        float last = 0.0f;
        for (int b = 0; b < 190; ++b)
        {
            last = instance.run (b);
            if (last < 0.0f)
                return last;
        }
        return last;
    }

    UridMap urids;
    // One world per fixture, freed in the destructor. Instances are test-body locals, so they are
    // destroyed before the world.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};

// Prints one "uri = value" line per entry, so a size mismatch shows what was actually announced.
std::string describe (const std::map<std::string, float>& values)
{
    std::ostringstream text;
    for (const auto& [uri, value] : values)
        text << uri << " = " << value << "\n";
    return text.str();
}
} // namespace

// A generic host shows what the plug-in announces: a new instance its defaults, a restored one
// the restored values, and a value a console host sets is the one the plug-in plays with.
TEST_F (Lv2Host, HostsSeeAndSetTheRealParameterValues)
{
    auto first = instantiate (48000.0);
    ASSERT_NE (first, nullptr);
    first->activate();
    // The first run after activation is where the plug-in's announcements are collected.
    first->run (0);
    const std::map<std::string, float> defaults { { parameterUri ("mode"), 1.0f },
                                                  { parameterUri ("drive"), 5.0f },
                                                  { parameterUri ("tone"), 5.0f },
                                                  { parameterUri ("volume"), 0.0f } };
    ASSERT_EQ (first->announced.size(), defaults.size()) << describe (first->announced);
    for (const auto& [uri, value] : defaults)
        EXPECT_NEAR (first->announced[uri], value, 1.0e-4f) << uri;

    // These sets are only sent with the next run, inside runOneSecond.
    first->set ("mode", 0.0f);
    first->set ("drive", 7.5f);
    first->set ("volume", -60.0f);
    EXPECT_EQ (runOneSecond (*first), 0.0f) << "the Output set to -inf dB silences the plug-in";
    first->set ("volume", -6.0f);
    EXPECT_GT (runOneSecond (*first), 0.01f);
    auto saved = first->save();

    auto second = instantiate (48000.0);
    ASSERT_NE (second, nullptr);
    second->activate();
    // The defaults announced by run(0) are cleared, so only what follows the restore is counted.
    second->run (0);
    second->announced.clear();
    second->restore (saved);
    second->run (1);
    // Tone was never set, so it comes back at its default of 5.
    const std::map<std::string, float> restored { { parameterUri ("mode"), 0.0f },
                                                  { parameterUri ("drive"), 7.5f },
                                                  { parameterUri ("tone"), 5.0f },
                                                  { parameterUri ("volume"), -6.0f } };
    ASSERT_EQ (second->announced.size(), restored.size()) << describe (second->announced);
    for (const auto& [uri, value] : restored)
        EXPECT_NEAR (second->announced[uri], value, 1.0e-4f) << uri;
}

namespace
{
// JUCE's LV2 wrapper saves the plug-in's own state as one string property: its bytes in JUCE's base
// 64, with the string's terminating zero.
SavedState::value_type* pluginStateIn (SavedState& saved)
{
    // Gives the one entry only when a save stored exactly one property; any other count gives
    // null.
    return saved.size() == 1 ? &*saved.begin() : nullptr;
}

juce::MemoryBlock decoded (const std::string& text)
{
    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String::fromUTF8 (text.c_str()));
    return block;
}

std::string encoded (const juce::MemoryBlock& block)
{
    const auto text = block.toBase64Encoding();
    // The +1 keeps the string's terminating zero in the bytes, matching what the plug-in stores.
    return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
}
} // namespace

// A state with a file of the player's in a slot comes back from the plug-in with the same file,
// saved at once after the restore; a damaged copy falls back to the built-in cabinet, and a state
// from before the player's files comes back byte for byte.
TEST_F (Lv2Host, PlayersFilesRoundTripThroughTheStateInterface)
{
    auto original = instantiate (48000.0);
    ASSERT_NE (original, nullptr);
    // Queued before activation and delivered with run(0).
    original->set ("drive", 7.5f);
    original->activate();
    original->run (0);
    auto before = original->save();
    const auto* entry = pluginStateIn (before);
    ASSERT_NE (entry, nullptr) << before.size() << " properties";
    const auto plain = decoded (entry->second.second);
    // The base state must parse and carry no embedded files before any case is built from it.
    ASSERT_NE (kerpow::test::stateXml (plain), nullptr);
    ASSERT_TRUE (kerpow::test::embeddedFilesIn (plain).empty());

    for (const auto& c : kerpow::test::playersFileCases (plain))
    {
        SCOPED_TRACE (c.name);
        auto instance = instantiate (48000.0);
        ASSERT_NE (instance, nullptr);
        // Copying the saved map keeps the original key and type; only the property's bytes are
        // replaced.
        auto changed = before;
        pluginStateIn (changed)->second.second = encoded (c.state);
        // Restored without activating first, then saved at once, as the state interface allows.
        instance->restore (changed);
        auto after = instance->save();
        ASSERT_NE (pluginStateIn (after), nullptr);
        const auto state = decoded (pluginStateIn (after)->second.second);
        EXPECT_EQ (kerpow::test::embeddedFilesIn (state), c.files);
        // A case expecting no files must come back byte for byte as the unchanged base state.
        if (c.files.empty())
        {
            EXPECT_EQ (state, plain) << "unchanged";
        }
        instance->activate();
        EXPECT_GT (runOneSecond (*instance), 0.01f);
    }
}

// LV2 leaves the host free to run before activating, to activate and deactivate repeatedly and to
// restore at any time; a rate the engine refuses gives silence.
TEST_F (Lv2Host, SurvivesEveryCallOrderTheFormatAllows)
{
    // Each order is a space-separated list of calls, run in turn on a fresh instance at the given
    // rate.
    const struct
    {
        double rate;
        const char* order;
    } cases[] {
        { 48000.0, "run activate run deactivate deactivate activate activate run" },
        { 44100.0, "save restore restore activate run deactivate run" },
        { 96000.0, "activate deactivate" },
        { 1.0, "activate run save restore run" },
        { 2147483647.0, "run activate run deactivate" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz: " + c.order);
        auto instance = instantiate (c.rate);
        ASSERT_NE (instance, nullptr);
        // Only rates from 8000 to 768000 Hz should play. At 1 Hz or 2147483647 Hz every run must
        // give a peak of exactly 0.
        const bool plays = c.rate >= 8000.0 && c.rate <= 768000.0;

        // In the orders listed, save always comes before restore, so restore receives a map the
        // plug-in wrote itself.
        SavedState saved;
        std::istringstream calls (c.order);
        for (std::string call; calls >> call;)
        {
            if (call == "activate")
                instance->activate();
            else if (call == "deactivate")
                instance->deactivate();
            else if (call == "save")
                saved = instance->save();
            else if (call == "restore")
                instance->restore (saved);
            else if (call == "run")
            {
                const auto peak = runOneSecond (*instance);
                // A negative peak is runOneSecond's mark for non-finite output.
                ASSERT_GE (peak, 0.0f) << "non-finite output";
                EXPECT_EQ (plays ? peak > 0.01f : peak == 0.0f, true) << "peak " << peak;
            }
            else
                FAIL() << "unknown call " << call;
        }
    }
}

// What a generic host reads from the bundle before it loads anything: a real e-mail address, no
// preset without a name, a release version, and every parameter with a console symbol and unit.
TEST_F (Lv2Host, DescribesItselfAsHostsReadIt)
{
    ASSERT_NE (plugin, nullptr);
    // Wraps a new URI node in a unique_ptr whose deleter is lilv_node_free.
    const auto node = [this] (const char* uri) {
        return std::unique_ptr<LilvNode, void (*) (LilvNode*)> (lilv_new_uri (world, uri), lilv_node_free);
    };
    // Returns the first object of subject and predicate as text, or "" when the bundle has none.
    const auto value = [this] (const LilvNode* subject, const char* predicate) -> std::string {
        auto* p = lilv_new_uri (world, predicate);
        auto* found = lilv_world_get (world, subject, p, nullptr);
        lilv_node_free (p);
        const std::string text = found != nullptr ? lilv_node_as_string (found) : "";
        lilv_node_free (found);
        return text;
    };

    auto* email = lilv_plugin_get_author_email (plugin);
    ASSERT_NE (email, nullptr);
    // The author address must match this exact mailto URI.
    EXPECT_EQ (std::string (lilv_node_as_uri (email)), "mailto:amp@kerpow.invalid");
    lilv_node_free (email);

    // Presets are found as resources related to the plug-in with type preset.
    auto* presets = lilv_plugin_get_related (plugin, node (LV2_PRESETS__Preset).get());
    EXPECT_EQ (lilv_nodes_size (presets), 0u) << "the single programme is the plug-in's normal state";
    lilv_nodes_free (presets);

    // LV2 reads minor version 0, and odd numbers, as a development version.
    const auto* uri = lilv_plugin_get_uri (plugin);
    // std::stoi throws on an empty string, so a missing version property fails the test through an
    // exception.
    const auto minor = std::stoi (value (uri, LV2_CORE__minorVersion));
    const auto micro = std::stoi (value (uri, LV2_CORE__microVersion));
    // For example, version 2.4 passes, while 1.0 and 2.3 fail.
    EXPECT_GT (minor, 0);
    EXPECT_EQ (minor % 2, 0);
    EXPECT_EQ (micro % 2, 0);

    // An empty unit means the parameter must have no unit property at all.
    const struct
    {
        const char* id;
        const char* label;
        const char* unit;
    } parameters[] { { "mode", "Preset", "" },
                     { "drive", "Drive", "" },
                     { "tone", "Tone", "" },
                     { "volume", "Output", "http://lv2plug.in/ns/extensions/units#db" } };
    for (const auto& p : parameters)
    {
        const auto parameter = node (parameterUri (p.id).c_str());
        EXPECT_EQ (value (parameter.get(), LILV_NS_RDFS "label"), p.label);
        EXPECT_EQ (value (parameter.get(), LV2_CORE__symbol), p.id);
        EXPECT_EQ (value (parameter.get(), "http://lv2plug.in/ns/extensions/units#unit"), p.unit) << p.id;
    }
}
