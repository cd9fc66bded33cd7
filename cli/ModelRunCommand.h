#pragma once

#include "cli/CommandLine.h"

namespace kerpow::cli
{

/** "model-run MODEL IN.wav OUT.wav [--block N]": runs any model file over a mono signal. */
const CommandSpec& modelRunSpec();

/** Exit codes: 0 done, 1 the model did not load, 2 bad arguments or unreadable/unwritable files. */
int runModelRun (const ParsedArguments& arguments);

} // namespace kerpow::cli
