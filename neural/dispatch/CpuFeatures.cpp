/*
 * Reads what the processor reports through CPUID and what the operating system enables through
 * XCR0, then picks one of three instruction set levels and converts levels to and from their
 * names. Detection fills a CpuFeatures that starts all false and sets only the flags whose CPUID
 * leaf answers. chooseLevel demands every feature of a level and of all levels below it. On a
 * non-x86 build nothing is read, so every flag stays false and the baseline is chosen.
 */
#include "neural/dispatch/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace neural::dispatch
{

namespace
{
constexpr std::string_view names[numIsaLevels] { "x86-64", "x86-64-v3", "x86-64-v4" };

constexpr bool bit (std::uint32_t value, int index) noexcept
{
    return ((value >> index) & 1u) != 0;
}
} // namespace

std::string_view levelName (IsaLevel level) noexcept
{
    // The enum values 0 to 2 are the positions of their names in the array.
    return names[static_cast<int> (level)];
}

std::optional<IsaLevel> parseLevel (std::string_view name) noexcept
{
    // An exact match only: "x86-64-v3" gives level 1, while "x86-64-v2" or "X86-64" gives empty.
    for (int i = 0; i < numIsaLevels; ++i)
        if (name == names[i])
            return static_cast<IsaLevel> (i);
    return std::nullopt;
}

CpuFeatures detectCpuFeatures() noexcept
{
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Without leaf 1 every flag stays false, which leads chooseLevel to the baseline.
    if (__get_cpuid (1, &a, &b, &c, &d) == 0)
        return f;
    f.sse3 = bit (c, 0);
    f.ssse3 = bit (c, 9);
    f.fma = bit (c, 12);
    f.cx16 = bit (c, 13);
    f.sse41 = bit (c, 19);
    f.sse42 = bit (c, 20);
    f.movbe = bit (c, 22);
    f.popcnt = bit (c, 23);
    f.avx = bit (c, 28);
    f.f16c = bit (c, 29);

    // XGETBV itself faults unless the OS has set OSXSAVE.
    if (bit (c, 27))
    {
        std::uint32_t xcr0Low = 0, xcr0High = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        f.osSavesAvx = (xcr0Low & 0x06u) == 0x06u;                    // XMM and YMM upper halves
        f.osSavesAvx512 = f.osSavesAvx && (xcr0Low & 0xe0u) == 0xe0u; // opmask, ZMM upper halves, ZMM16-31
    }

    // If leaf 7 is missing, the AVX2 and AVX-512 flags stay false, so the level is capped at the
    // baseline.
    if (__get_cpuid_count (7, 0, &a, &b, &c, &d) != 0)
    {
        f.bmi1 = bit (b, 3);
        f.avx2 = bit (b, 5);
        f.bmi2 = bit (b, 8);
        f.avx512f = bit (b, 16);
        f.avx512dq = bit (b, 17);
        f.avx512cd = bit (b, 28);
        f.avx512bw = bit (b, 30);
        f.avx512vl = bit (b, 31);
    }

    if (__get_cpuid (0x80000001u, &a, &b, &c, &d) != 0)
    {
        f.lahfSahf = bit (c, 0);
        f.lzcnt = bit (c, 5);
    }
#endif
    return f;
}

IsaLevel chooseLevel (const CpuFeatures& f) noexcept
{
    // v2 is never returned itself; it is only a prerequisite, so a v2-only processor gets x86_64.
    const bool v2 = f.sse3 && f.ssse3 && f.sse41 && f.sse42 && f.popcnt && f.cx16 && f.lahfSahf;
    const bool v3 = v2 && f.avx && f.avx2 && f.fma && f.bmi1 && f.bmi2 && f.f16c && f.lzcnt && f.movbe && f.osSavesAvx;
    // osSavesAvx512 is only set when osSavesAvx is, so the AVX state check is covered twice.
    const bool v4 = v3 && f.avx512f && f.avx512bw && f.avx512cd && f.avx512dq && f.avx512vl && f.osSavesAvx512;
    if (v4)
        return IsaLevel::x86_64_v4;
    if (v3)
        return IsaLevel::x86_64_v3;
    return IsaLevel::x86_64;
}

} // namespace neural::dispatch
