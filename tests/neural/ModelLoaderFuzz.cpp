// Fuzz target: any byte string handed to the loader either yields a working model or an
// exception; nothing may crash, hang or trip a sanitizer.

#include "neural/ChannelBlock.h"
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNetConfig.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const bool registered = neural::wavenet::ensureWaveNetParserRegistered();
    (void) registered;

    std::unique_ptr<neural::DSP> model;
    try
    {
        model = neural::loadModel (nlohmann::json::parse (data, data + size));
    }
    catch (const std::exception&)
    {
        return 0;
    }

    // A model that loaded must also run. Warm-up is skipped for models whose receptive field
    // would make a single input take seconds; their processing is exercised all the same.
    constexpr int block = 32;
    model->setWarmUpOnReset (model->warmUpSampleCount() <= (1 << 14));
    model->reset (48000.0, block);

    const neural::ChannelBlock inputs (model->getNumInputChannels(), block, 0.25f);
    neural::ChannelBlock outputs (model->getNumOutputChannels(), block);
    for (int i = 0; i < 3; ++i)
        model->process (inputs.read(), outputs.write(), block - i);
    return 0;
}
