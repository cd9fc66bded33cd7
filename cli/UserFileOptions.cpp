#include "cli/UserFileOptions.h"

#include <iostream>
#include <mutex>

namespace kerpow::cli
{
namespace
{
struct Target
{
    const char* option;
    bool heavy;
    ChannelSlots::Slot slot;
};

constexpr Target targets[] = { { "clean-model", false, ChannelSlots::Slot::model },
                               { "heavy-model", true, ChannelSlots::Slot::model },
                               { "clean-ir", false, ChannelSlots::Slot::cabinet },
                               { "heavy-ir", true, ChannelSlots::Slot::cabinet } };
} // namespace

const std::vector<OptionSpec>& UserFileOptions::specs()
{
    static const std::vector<OptionSpec> options {
        { "clean-model", "FILE", "a model file for the Clean channel's amp instead of the built-in one" },
        { "heavy-model", "FILE", "a model file for the Heavy channel's amp instead of the built-in one" },
        { "clean-ir", "FILE", "a WAV impulse response for the Clean channel's cabinet" },
        { "heavy-ir", "FILE", "a WAV impulse response for the Heavy channel's cabinet" },
    };
    return options;
}

std::optional<std::string> UserFileOptions::load (const ParsedArguments& arguments, ChannelSlots& clean,
                                                  ChannelSlots& heavy, BackgroundLoader& loader)
{
    std::mutex lock;
    std::optional<std::string> refusal;
    for (const auto& target : targets)
        if (const auto path = arguments.option (target.option))
            (target.heavy ? heavy : clean).loadFromDisk (target.slot, *path, loader,
                [&, option = std::string (target.option)] (const ChannelSlots::Outcome& outcome)
                {
                    std::lock_guard<std::mutex> guard (lock);
                    if (! outcome.loaded && ! refusal)
                        refusal = "--" + option + " " + outcome.message;
                    else if (outcome.loaded && ! outcome.message.empty())
                        std::cerr << "note: --" << option << " " << outcome.name << ": " << outcome.message << "\n";
                });
    loader.waitUntilIdle();
    return refusal;
}

} // namespace kerpow::cli
