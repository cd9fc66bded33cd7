#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace neural::dispatch
{

/** The instruction set levels the model kernels are built for, lowest first. */
enum class IsaLevel : int
{
    x86_64 = 0,    // SSE2 only: every 64-bit x86 processor
    x86_64_v3 = 1, // AVX2, FMA, BMI1/2, F16C, LZCNT, MOVBE (Haswell, Zen 1 and later)
    x86_64_v4 = 2, // v3 plus AVX-512 F/BW/CD/DQ/VL (Skylake-X, Zen 4 and later)
};

constexpr int numIsaLevels = 3;

/** "x86-64", "x86-64-v3" or "x86-64-v4": the names the compiler's -march takes. */
std::string_view levelName (IsaLevel level) noexcept;

/** The level for one of the names `levelName` gives; empty for anything else. */
std::optional<IsaLevel> parseLevel (std::string_view name) noexcept;

/**
 * What a processor reports about itself (CPUID) and what its operating system has enabled (the
 * XCR0 register read by XGETBV): an AVX or AVX-512 instruction faults unless the OS saves the
 * matching register state on a context switch, whatever CPUID says.
 */
struct CpuFeatures
{
    // x86-64-v2 (the v3 and v4 compilers may use any of these)
    bool sse3 = false, ssse3 = false, sse41 = false, sse42 = false, popcnt = false, cx16 = false, lahfSahf = false;
    // x86-64-v3
    bool avx = false, avx2 = false, fma = false, bmi1 = false, bmi2 = false, f16c = false, lzcnt = false, movbe = false;
    // x86-64-v4
    bool avx512f = false, avx512bw = false, avx512cd = false, avx512dq = false, avx512vl = false;
    // Operating system support: XMM + YMM state, and opmask + ZMM state, saved across context switches.
    bool osSavesAvx = false;
    bool osSavesAvx512 = false;
};

/** Reads CPUID and, when the OS allows it (OSXSAVE), XCR0. All false on a non-x86 build. */
CpuFeatures detectCpuFeatures() noexcept;

/** The highest level whose every feature the processor reports and the OS has enabled. A
    processor that reports AVX-512 or AVX without the OS support gets the next lower level. */
IsaLevel chooseLevel (const CpuFeatures& features) noexcept;

} // namespace neural::dispatch
