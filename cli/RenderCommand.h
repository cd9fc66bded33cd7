#pragma once

#include "cli/CommandLine.h"

namespace kerpow::cli
{

/** "render IN.wav OUT.wav [--mode clean|heavy] [--drive 0..10] [--tone 0..10] [--volume DB]
    [--learned-db DB] [--block N]": runs the amp offline over a file, as the plug-in would. */
const CommandSpec& renderSpec();

/** Exit codes: 0 done, 2 bad arguments or unreadable/unwritable files. */
int runRender (const ParsedArguments& arguments);

} // namespace kerpow::cli
