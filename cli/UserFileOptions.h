#pragma once

#include "cli/CommandLine.h"
#include "processor/UserFiles.h"

#include <optional>
#include <string>
#include <vector>

namespace kerpow::cli
{

/** The options that put a file of the player's into a channel's slot: --clean-model,
    --heavy-model, --clean-ir and --heavy-ir. */
struct UserFileOptions
{
    /** The four options, for a command's spec. */
    static const std::vector<OptionSpec>& specs();

    /** Loads every file the arguments name into its slot and waits for them, printing each
        loaded file's note to standard error. Returns the first refusal as one line ("--heavy-ir
        room.wav: ..."), or nothing when all loaded. Message thread; allocates. */
    static std::optional<std::string> load (const ParsedArguments& arguments, UserFiles& files);
};

} // namespace kerpow::cli
