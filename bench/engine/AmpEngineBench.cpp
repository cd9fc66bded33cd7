#include "engine/AmpEngine.h"
#include "engine/CleanChannel.h"
#include "engine/HeavyChannel.h"
#include "tests/engine/AmpTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using kerpow::AmpEngine;
using kerpow::Channel;

enum Scenario
{
    heavyChannel,
    cleanChannel,
    crossfading // a new crossfade starts as soon as the last one ends: both channels run
};

/** Gives each channel without an embedded model the fixture of the embedded shape, and says which
    model each channel runs. */
std::string installModels (AmpEngine& engine)
{
    std::string fixture;
    std::string description = "models:";
    const auto install = [&] (auto& channel, const char* name) {
        const auto embedded = channel.getModelHost().hasModel();
        if (! embedded)
        {
            if (fixture.empty())
                fixture = kerpow::test::embeddedShapeModelText (std::string (KERPOW_FIXTURE_DIR) + "/engine");
            channel.loadModelText (fixture.data(), fixture.size());
        }
        description += std::string (" ") + name + (embedded ? " embedded" : " fixture");
    };
    install (engine.getCleanChannel(), "clean");
    install (engine.getHeavyChannel(), "heavy");
    return description;
}

/** Takes the model out of both channels: what is left is every stage around it. */
std::string removeModels (AmpEngine& engine)
{
    engine.getCleanChannel().loadModelText ("", 0);
    engine.getHeavyChannel().loadModelText ("", 0);
    return "models: none";
}

void engineBench (benchmark::State& state, Scenario scenario, bool withModels)
{
    const auto rate = (double) state.range (0);
    const auto block = (int) state.range (1);

    AmpEngine engine;
    const auto models = withModels ? installModels (engine) : removeModels (engine);
    engine.prepare (rate, block);
    state.SetLabel (models);

    const auto input = kerpow::test::pluckedNotes (rate, 2.0);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    size_t position = 0;
    auto channel = scenario == cleanChannel ? Channel::clean : Channel::heavy;

    // Settle the learner and gates before timing.
    for (int i = 0; i < (int) rate / block; ++i)
    {
        engine.process (input.data() + position, left.data(), right.data(), block, { channel, 0.0f, 0.2f, 0.1f });
        position = (position + (size_t) block) % (input.size() - (size_t) block);
    }

    for (auto _ : state)
    {
        if (scenario == crossfading && ! engine.isCrossfading())
            channel = engine.getCurrentChannel() == Channel::heavy ? Channel::clean : Channel::heavy;
        engine.process (input.data() + position, left.data(), right.data(), block, { channel, 0.0f, 0.2f, 0.1f });
        benchmark::DoNotOptimize (left.data());
        position = (position + (size_t) block) % (input.size() - (size_t) block);
    }

    // Seconds of audio per second of one core: above 1 keeps up with real time.
    state.counters["x_realtime"] = benchmark::Counter ((double) block / rate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

void benchmarkArguments (benchmark::internal::Benchmark* bench)
{
    bench->ArgNames ({ "rate", "block" })->ArgsProduct ({ { 44100, 48000 }, { 64, 256 } })->Unit (benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE (engineBench, heavy, heavyChannel, true)->Apply (benchmarkArguments);
BENCHMARK_CAPTURE (engineBench, clean, cleanChannel, true)->Apply (benchmarkArguments);
BENCHMARK_CAPTURE (engineBench, crossfade, crossfading, true)->Apply (benchmarkArguments);

// The same without the models: the cost of everything around them.
void stagesArguments (benchmark::internal::Benchmark* bench)
{
    bench->ArgNames ({ "rate", "block" })->Args ({ 48000, 64 })->Unit (benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE (engineBench, heavyStages, heavyChannel, false)->Apply (stagesArguments);
BENCHMARK_CAPTURE (engineBench, cleanStages, cleanChannel, false)->Apply (stagesArguments);
BENCHMARK_CAPTURE (engineBench, crossfadeStages, crossfading, false)->Apply (stagesArguments);
