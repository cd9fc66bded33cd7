#pragma once

#include "neural/dispatch/CpuFeatures.h"
#include "neural/dispatch/KernelTable.h"

namespace neural::dispatch
{

/**
 * Which level's kernels the model code calls. Chosen once when the library loads: the highest
 * level that is built into this binary and that the processor and its OS can run, lowered (never
 * raised) by the environment variable KERPOW_ISA ("x86-64", "x86-64-v3", "x86-64-v4") so that
 * benchmarks and tests can compare levels in one binary.
 */

/** The active kernels. Any thread; lock-free. */
const KernelTable& kernels() noexcept;

/** The level of the active kernels. */
IsaLevel activeLevel() noexcept;

/** The highest level this binary contains and this machine can run. */
IsaLevel highestRunnableLevel() noexcept;

/** The kernels of one level, or nullptr when the binary does not contain it. */
const KernelTable* tableFor (IsaLevel level) noexcept;

/** Switches every model to another level's kernels; false (and no change) when the level is above
    `highestRunnableLevel()`. For tests and benchmarks: call it while no model is processing. */
bool setActiveLevel (IsaLevel level) noexcept;

} // namespace neural::dispatch
