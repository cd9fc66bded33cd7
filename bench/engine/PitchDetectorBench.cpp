#include "engine/PitchDetector.h"
#include "tests/engine/Plucks.h"

#include <benchmark/benchmark.h>

// One analysis of the newest window, as the tuner runs it once per editor frame on the message
// thread, for a ringing low E at the common rates (the window doubles at 88.2 and 96 kHz).
static void PitchDetectorAnalyse (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    kerpow::PitchDetector detector;
    detector.prepare (rate);
    const auto note = kerpow::test::renderPlucks ({ { 82.41, 0.0, 0.3, 1.2, 1u } }, rate, detector.getWindowSize(),
                                                  1.0e-4);
    detector.process (note.data(), (int) note.size());

    for (auto _ : state)
        benchmark::DoNotOptimize (detector.analyse());

    state.counters["window"] = detector.getWindowSize();
}
BENCHMARK (PitchDetectorAnalyse)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
