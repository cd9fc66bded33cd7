/*
 * Checks instruction set level selection: chooseLevel maps processor and OS feature flags to one
 * of three levels, and each case clears flags from a full set to show which level remains. Level
 * names must round-trip exactly through parseLevel. On the running machine the highest runnable
 * level must not exceed what detection chooses, and the active level must not exceed that highest
 * level. kernels() must be the active level's table, and setActiveLevel must refuse a level above
 * the highest while keeping the active one.
 */
#include "neural/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace neural::dispatch;

// Every flag set, which chooseLevel maps to x86_64_v4; each case then clears some of them.
CpuFeatures everyFeature()
{
    CpuFeatures f;
    for (bool* flag :
         { &f.sse3,     &f.ssse3,    &f.sse41,    &f.sse42,    &f.popcnt,     &f.cx16,         &f.lahfSahf, &f.avx,
           &f.avx2,     &f.fma,      &f.bmi1,     &f.bmi2,     &f.f16c,       &f.lzcnt,        &f.movbe,    &f.avx512f,
           &f.avx512bw, &f.avx512cd, &f.avx512dq, &f.avx512vl, &f.osSavesAvx, &f.osSavesAvx512 })
        *flag = true;
    return f;
}

TEST (Dispatch, ChoosesTheHighestLevelWhoseEveryFeatureTheProcessorAndItsOsProvide)
{
    struct Case
    {
        std::string name;
        // Captureless lambdas convert to this plain function pointer.
        void (*change) (CpuFeatures&);
        IsaLevel expected;
    };
    // A single missing v3 requirement drops straight to x86_64, since only three levels exist and
    // none sits between them.
    const Case cases[] {
        { "everything", [] (CpuFeatures&) {}, IsaLevel::x86_64_v4 },
        { "nothing at all", [] (CpuFeatures& f) { f = CpuFeatures {}; }, IsaLevel::x86_64 },
        // The operating system has not enabled the wider register state: the instructions would fault.
        { "AVX-512 state not saved by the OS", [] (CpuFeatures& f) { f.osSavesAvx512 = false; }, IsaLevel::x86_64_v3 },
        { "no AVX state saved by the OS",
          [] (CpuFeatures& f) {
              f.osSavesAvx = false;
              f.osSavesAvx512 = false;
          },
          IsaLevel::x86_64 },
        { "AVX-512 reported, AVX state not saved", [] (CpuFeatures& f) { f.osSavesAvx = false; }, IsaLevel::x86_64 },
        // Each v4 feature is required.
        { "no AVX-512 VL", [] (CpuFeatures& f) { f.avx512vl = false; }, IsaLevel::x86_64_v3 },
        { "no AVX-512 BW", [] (CpuFeatures& f) { f.avx512bw = false; }, IsaLevel::x86_64_v3 },
        { "AVX-512 F only (Xeon Phi style)", [] (CpuFeatures& f) { f.avx512bw = f.avx512dq = f.avx512vl = false; },
          IsaLevel::x86_64_v3 },
        // The v3 compiler output may use any v3 (and v2) instruction, not only AVX2 and FMA.
        { "no MOVBE", [] (CpuFeatures& f) { f.movbe = false; }, IsaLevel::x86_64 },
        { "no LZCNT", [] (CpuFeatures& f) { f.lzcnt = false; }, IsaLevel::x86_64 },
        { "no FMA (AVX2 alone)", [] (CpuFeatures& f) { f.fma = false; }, IsaLevel::x86_64 },
        { "no BMI2", [] (CpuFeatures& f) { f.bmi2 = false; }, IsaLevel::x86_64 },
        { "no F16C", [] (CpuFeatures& f) { f.f16c = false; }, IsaLevel::x86_64 },
        { "no SSE4.2", [] (CpuFeatures& f) { f.sse42 = false; }, IsaLevel::x86_64 },
        { "no LAHF in 64-bit mode", [] (CpuFeatures& f) { f.lahfSahf = false; }, IsaLevel::x86_64 },
        { "AVX-512 without AVX2", [] (CpuFeatures& f) { f.avx2 = false; }, IsaLevel::x86_64 },
        { "v3 processor (Haswell, Zen 2)",
          [] (CpuFeatures& f) { f.avx512f = f.avx512bw = f.avx512cd = f.avx512dq = f.avx512vl = false; },
          IsaLevel::x86_64_v3 },
    };
    for (const auto& c : cases)
    {
        auto features = everyFeature();
        c.change (features);
        EXPECT_EQ (chooseLevel (features), c.expected) << c.name;
    }
}

TEST (Dispatch, LevelNamesAreTheCompilersAndParseBack)
{
    EXPECT_EQ (levelName (IsaLevel::x86_64), "x86-64");
    EXPECT_EQ (levelName (IsaLevel::x86_64_v3), "x86-64-v3");
    EXPECT_EQ (levelName (IsaLevel::x86_64_v4), "x86-64-v4");
    for (const auto level : { IsaLevel::x86_64, IsaLevel::x86_64_v3, IsaLevel::x86_64_v4 })
        EXPECT_EQ (parseLevel (levelName (level)), level);
    // Parsing is exact: wrong case, a trailing space, an unknown level and the v2 name are all
    // rejected.
    for (const char* other : { "", "x86-64-v2", "avx2", "X86-64-V3", "x86-64-v5", "x86-64 " })
        EXPECT_FALSE (parseLevel (other).has_value()) << other;
}

TEST (Dispatch, NeverSelectsALevelAboveWhatThisMachineCanRun)
{
    const auto highest = highestRunnableLevel();
    EXPECT_LE (static_cast<int> (highest), static_cast<int> (chooseLevel (detectCpuFeatures())));
    EXPECT_LE (static_cast<int> (activeLevel()), static_cast<int> (highest));
    // Compares addresses: kernels() must return the very table that tableFor gives for the active
    // level.
    EXPECT_EQ (&kernels(), tableFor (activeLevel()));
    ASSERT_NE (tableFor (IsaLevel::x86_64), nullptr);

    const auto before = activeLevel();
    // Only a machine below v4 can show the refusal; a refused level must leave the active one
    // unchanged.
    if (highest != IsaLevel::x86_64_v4)
    {
        EXPECT_FALSE (setActiveLevel (IsaLevel::x86_64_v4));
        EXPECT_EQ (activeLevel(), before);
    }
    // Walks the enum by its integer values from 0 up to the highest runnable one, and every such
    // level must be accepted.
    for (int level = 0; level <= static_cast<int> (highest); ++level)
    {
        ASSERT_TRUE (setActiveLevel (static_cast<IsaLevel> (level)));
        EXPECT_EQ (&kernels(), tableFor (static_cast<IsaLevel> (level)));
    }
    // Restores the starting level so that tests run later in the process see it.
    setActiveLevel (before);
}

} // namespace
