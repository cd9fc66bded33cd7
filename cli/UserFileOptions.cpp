/*
 * Binds each of four options to a channel and a slot (model or cabinet) in one table. specs turns
 * that table into option specs for a command's usage and parsing. load starts a load through
 * UserFiles for each option that was given, waits for all of them and returns the first refusal.
 */
#include "cli/UserFileOptions.h"

#include <iostream>

namespace kerpow::cli
{
namespace
{
struct Target
{
    const char* option;
    Channel channel;
    ChannelSlots::Slot slot;
    const char* help;
};

// The order here is the order the options appear in usage and the order the loads are requested.
constexpr Target targets[] = {
    { "clean-model", Channel::clean, ChannelSlots::Slot::model,
      "a model file for the Clean channel's amp instead of the built-in one" },
    { "heavy-model", Channel::heavy, ChannelSlots::Slot::model,
      "a model file for the Heavy channel's amp instead of the built-in one" },
    { "clean-ir", Channel::clean, ChannelSlots::Slot::cabinet, "a WAV impulse response for the Clean channel's cabinet" },
    { "heavy-ir", Channel::heavy, ChannelSlots::Slot::cabinet, "a WAV impulse response for the Heavy channel's cabinet" },
};
} // namespace

const std::vector<OptionSpec>& UserFileOptions::specs()
{
    static const std::vector<OptionSpec> options = [] {
        std::vector<OptionSpec> list;
        for (const auto& target : targets)
            list.push_back ({ target.option, "FILE", target.help });
        return list;
    }();
    return options;
}

std::optional<std::string> UserFileOptions::load (const ParsedArguments& arguments, UserFiles& files)
{
    // The outcomes arrive one after another on the single loader thread, and waitUntilIdle
    // hands what they wrote back to this thread.
    std::optional<std::string> refusal;
    for (const auto& target : targets)
        if (const auto path = arguments.option (target.option))
            files.loadFromDisk (target.channel, target.slot, *path,
                                [&, option = std::string (target.option)] (const ChannelSlots::Outcome& outcome) {
                                    // Only the first failed load becomes the refusal, and later
                                    // failures are not reported. A loaded file that comes with a
                                    // message is printed as a note.
                                    if (! outcome.loaded && ! refusal)
                                        refusal = "--" + option + " " + outcome.message;
                                    else if (outcome.loaded && ! outcome.message.empty())
                                        std::cerr << "note: --" << option << " " << outcome.name << ": "
                                                  << outcome.message << "\n";
                                });
    // The callbacks write refusal by reference, so it is read only after this wait.
    files.waitUntilIdle();
    return refusal;
}

} // namespace kerpow::cli
