// Fuzz target: a saved state is outside input. Whatever bytes a host hands back, the processor
// must neither crash nor stop producing finite audio.

#include "processor/KerpowAudioProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One processor for the whole run, never destroyed: the fuzzer exits without running
    // JUCE's shutdown, which must not race static destructors.
    static auto* const juceRunning = new juce::ScopedJuceInitialiser_GUI();
    static auto* const shared = [] {
        auto* p = new KerpowAudioProcessor();
        p->prepareToPlay (48000.0, 64);
        return p;
    }();
    (void) juceRunning;
    auto& processor = *shared;
    juce::AudioBuffer<float> buffer (2, 64);

    processor.setStateInformation (data, static_cast<int> (size));

    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.5f * std::sin (0.1f * static_cast<float> (i)));
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                std::abort();
    return 0;
}
