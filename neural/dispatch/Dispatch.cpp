#include "neural/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace neural::dispatch
{

namespace
{
// KERPOW_KERNEL_LEVELS is the number of levels built (1 to 3), set by neural/CMakeLists.txt.
constexpr int builtLevels = KERPOW_KERNEL_LEVELS;

// Constant-initialised to the baseline, so a model used by another library's static
// initialiser, before the choice below has run, is still correct.
std::atomic<const KernelTable*> activeTable { &level_x86_64::table };
std::atomic<IsaLevel> activeLevelValue { IsaLevel::x86_64 };

IsaLevel computeHighestRunnable() noexcept
{
    const auto cpu = static_cast<int> (chooseLevel (detectCpuFeatures()));
    return static_cast<IsaLevel> (std::min (cpu, builtLevels - 1));
}

IsaLevel levelAtLoad() noexcept
{
    auto level = highestRunnableLevel();
    if (const char* forced = std::getenv ("KERPOW_ISA"))
        if (const auto requested = parseLevel (forced))
            level = std::min (level, *requested);
    return level;
}

// Runs when the library is loaded.
const bool chosenAtLoad = setActiveLevel (levelAtLoad());
} // namespace

const KernelTable* tableFor (IsaLevel level) noexcept
{
    if (static_cast<int> (level) >= builtLevels)
        return nullptr;
    switch (level)
    {
        case IsaLevel::x86_64: return &level_x86_64::table;
#if KERPOW_KERNEL_LEVELS > 1
        case IsaLevel::x86_64_v3: return &level_x86_64_v3::table;
#endif
#if KERPOW_KERNEL_LEVELS > 2
        case IsaLevel::x86_64_v4: return &level_x86_64_v4::table;
#endif
        default: return nullptr;
    }
}

const KernelTable& kernels() noexcept
{
    return *activeTable.load (std::memory_order_relaxed);
}

IsaLevel activeLevel() noexcept
{
    return activeLevelValue.load (std::memory_order_relaxed);
}

IsaLevel highestRunnableLevel() noexcept
{
    static const IsaLevel highest = computeHighestRunnable();
    return highest;
}

bool setActiveLevel (IsaLevel level) noexcept
{
    if (static_cast<int> (level) > static_cast<int> (highestRunnableLevel()))
        return false;
    activeTable.store (tableFor (level), std::memory_order_relaxed);
    activeLevelValue.store (level, std::memory_order_relaxed);
    return true;
}

} // namespace neural::dispatch
