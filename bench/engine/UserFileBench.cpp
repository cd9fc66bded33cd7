#include "engine/ChannelSlots.h"
#include "engine/UserModel.h"
#include "tests/engine/AmpTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/** A model file of the embedded models' layout (two arrays of ten layers, kernel 3, dilations 1
    to 512) with `first` and `second` channels, random weights written with `digits` significant
    digits: the common larger shapes, and (with many digits) a file near the size limit. */
std::string wavenetText (int first, int second, int digits)
{
    const auto layer = [] (int in, int channels, int head, bool headBias) {
        return in * channels + 10 * (channels * channels * 3 + channels + channels + channels * channels + channels)
             + channels * head + (headBias ? head : 0);
    };
    const auto weights = layer (1, first, second, false) + layer (first, second, 1, true) + 1;

    std::ostringstream text;
    text << R"({"version": "0.5.0", "architecture": "WaveNet", "sample_rate": 48000, "config": {"layers": [)";
    for (const auto& [in, channels, head, bias] :
         { std::tuple { 1, first, second, false }, std::tuple { first, second, 1, true } })
        text << (in == 1 ? "" : ", ") << R"({"input_size": )" << in << R"(, "condition_size": 1, "head_size": )" << head
             << R"(, "channels": )" << channels
             << R"(, "kernel_size": 3, "dilations": [1, 2, 4, 8, 16, 32, 64, 128, 256, 512], "activation": "Tanh", )"
             << R"("gated": false, "head_bias": )" << (bias ? "true" : "false") << "}";
    text << R"(], "head": null, "head_scale": 0.02}, "weights": [)";
    text.precision (digits);
    std::uint32_t seed = 1;
    for (int i = 0; i < weights; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        text << (i > 0 ? ", " : "") << ((double) (seed >> 8) / (double) (1u << 24) - 0.5) * 0.2;
    }
    text << "]}";
    return text.str();
}

/** The small file is the embedded shape; the large one the biggest that stays under the limit. */
const std::string& modelText (bool large)
{
    static const std::string small = wavenetText (16, 8, 9);
    static const std::string big = wavenetText (112, 64, 17);
    return large ? big : small;
}

/** A model file on disk (the small or the large one) and a channel's slots to load it into. */
struct LoadBench
{
    explicit LoadBench (benchmark::State& state)
        : text (modelText (state.range (0) != 0)),
          path ((std::filesystem::temp_directory_path()
                 / ("kerpow-bench-model-" + std::to_string (state.range (0)) + ".json"))
                    .string())
    {
        std::ofstream (path, std::ios::binary) << text;
        slots.prepare (48000, 256, 0.06);
        state.SetLabel (std::to_string (text.size() >> 10) + " kB");
    }

    ~LoadBench() { std::remove (path.c_str()); }

    const std::string& text;
    const std::string path;
    kerpow::ChannelSlots slots { nullptr, 0, nullptr, 0 };
    kerpow::BackgroundLoader loader { [this] { slots.collect(); } };
};

/** The message thread's share of loading a file: queueing its path. Reading it, and everything
    after (timed below), happens on the loader thread. */
void messageThreadShare (benchmark::State& state)
{
    LoadBench bench (state);
    bool loaded = false;
    for (auto _ : state)
    {
        bench.slots.loadFromDisk (kerpow::ChannelSlots::Slot::model, bench.path, bench.loader,
                                  [&] (const kerpow::ChannelSlots::Outcome& o) { loaded = o.loaded; });

        state.PauseTiming();
        bench.loader.waitUntilIdle();
        state.ResumeTiming();
    }
    if (! loaded)
        state.SkipWithError ("the model did not load");
}

/** The loader thread's share: read the file, parse, build and prepare the model for 48 kHz. */
void loaderThreadShare (benchmark::State& state)
{
    LoadBench bench (state);
    for (auto _ : state)
    {
        bench.slots.loadFromDisk (kerpow::ChannelSlots::Slot::model, bench.path, bench.loader);
        bench.loader.waitUntilIdle();
    }
}

/** One channel's model at 48 kHz in blocks of 256: the embedded shape and the common larger one. */
void modelCpu (benchmark::State& state)
{
    const auto text = wavenetText ((int) state.range (0), (int) state.range (1), 9);
    auto result = kerpow::UserModel::read (text.data(), text.size(), "bench.json");
    result.host->prepare (48000, 256);
    const auto input = kerpow::test::pluckedNotes (48000, 1.0);
    std::vector<float> block (256);
    size_t position = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = input[(position + i) % input.size()];
        position += block.size();
        result.host->process (block.data(), (int) block.size());
        benchmark::DoNotOptimize (block.data());
    }
    // Real-time share: seconds of audio per second of work.
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * 256 / 48000,
                                                       benchmark::Counter::kIsRate);
}
} // namespace

// A fixed count: each timed call is a few microseconds, each untimed load up to a second.
BENCHMARK (messageThreadShare)->Arg (0)->Arg (1)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (loaderThreadShare)->Arg (0)->Arg (1)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (modelCpu)->Args ({ 16, 8 })->Args ({ 32, 16 })->Unit (benchmark::kMicrosecond);
