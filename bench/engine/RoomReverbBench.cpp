/*
 * Times the room reverb at 48 kHz on a plucked note, feeding it 64-sample mono blocks from a
 * one-second render and taking stereo output each iteration, then reports the cost per sample
 * through reportPerSample.
 */
#include "bench/engine/PerSample.h"
#include "engine/RoomReverb.h"
#include "tests/engine/Plucks.h"

#include <benchmark/benchmark.h>

#include <vector>

// The Clean channel's room over blocks of 64 samples of a plucked note, at its settings.
static void RoomReverbProcess (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    kerpow::RoomReverb room;
    room.prepare (rate, 1.6f, 5200.0f, 1.0f, 16.0f);
    const auto notes = kerpow::test::renderPlucks ({ { 330.0, 0.0, 0.6, 1.0, 2u } }, rate, (int) rate, 1.0e-4);
    std::vector<float> left (block), right (block);

    size_t position = 0;
    for (auto _ : state)
    {
        room.process (notes.data() + position, left.data(), right.data(), block, 0.12f);
        // Taking the next start modulo the render length less one block keeps every 64-sample read
        // inside the render, so process never reads past its end.
        position = (position + block) % (notes.size() - block);
        benchmark::DoNotOptimize (left.data());
    }
    kerpow::bench::reportPerSample (state, block);
}
BENCHMARK (RoomReverbProcess)->Unit (benchmark::kMicrosecond);
