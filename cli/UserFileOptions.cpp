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
    Channel channel;
    ChannelSlots::Slot slot;
};

constexpr Target targets[] = { { "clean-model", Channel::clean, ChannelSlots::Slot::model },
                               { "heavy-model", Channel::heavy, ChannelSlots::Slot::model },
                               { "clean-ir", Channel::clean, ChannelSlots::Slot::cabinet },
                               { "heavy-ir", Channel::heavy, ChannelSlots::Slot::cabinet } };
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

std::optional<std::string> UserFileOptions::load (const ParsedArguments& arguments, UserFiles& files)
{
    std::mutex lock;
    std::optional<std::string> refusal;
    for (const auto& target : targets)
        if (const auto path = arguments.option (target.option))
            files.loadFromDisk (target.channel, target.slot, *path,
                [&, option = std::string (target.option)] (const ChannelSlots::Outcome& outcome)
                {
                    std::lock_guard<std::mutex> guard (lock);
                    if (! outcome.loaded && ! refusal)
                        refusal = "--" + option + " " + outcome.message;
                    else if (outcome.loaded && ! outcome.message.empty())
                        std::cerr << "note: --" << option << " " << outcome.name << ": " << outcome.message << "\n";
                });
    files.waitUntilIdle();
    return refusal;
}

} // namespace kerpow::cli
