#include "engine/ModelHost.h"

#include "engine/FiniteSample.h"
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNetConfig.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kerpow
{
namespace
{
// Silence the downsampler always has in hand after a reset, so it never starts starved.
constexpr int primedOutput = 8;

void dropFront (std::vector<float>& queue, int& fill, int count) noexcept
{
    count = std::min (count, fill);
    std::memmove (queue.data(), queue.data() + count, (size_t) (fill - count) * sizeof (float));
    fill -= count;
}
} // namespace

ModelHost::ModelHost() = default;
ModelHost::~ModelHost() = default;

bool ModelHost::load (const char* text, size_t length)
{
    // Static registration may not have run when the model engine is linked as a static library.
    static const bool registered = neural::wavenet::ensureWaveNetParserRegistered();
    (void) registered;

    model.reset();

    try
    {
        if (text != nullptr)
        {
            modelText.assign (text, length);
            model = neural::loadModel (nlohmann::json::parse (modelText));
        }
    }
    catch (...)
    {
        model.reset();
    }

    if (model == nullptr)
        modelText.clear();

    return model != nullptr;
}

void ModelHost::setModel (std::unique_ptr<neural::DSP> newModel)
{
    model = std::move (newModel);
}

void ModelHost::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    ratio = sampleRate / modelRate;
    resampling = std::abs (sampleRate - modelRate) > 0.5;

    maxBlock = std::max (16, maxBlockSize);
    modelBlock = (int) std::ceil (maxBlock / ratio) + 16;

    if (model != nullptr)
        model->reset (modelRate, modelBlock);

    inputQueue.assign ((size_t) (2 * maxBlock + 64), 0.0f);
    modelInput.assign ((size_t) (modelBlock + 64), 0.0f);
    modelOutput.assign ((size_t) (modelBlock + 64), 0.0f);
    outputQueue.assign ((size_t) (3 * modelBlock + 128), 0.0f);

    latency = resampling ? measureLatency() : 0;
    reset();
}

void ModelHost::reset() noexcept
{
    upsampler.reset();
    downsampler.reset();
    inputFill = 0;
    std::fill (outputQueue.begin(), outputQueue.end(), 0.0f);
    outputFill = std::min (primedOutput, (int) outputQueue.size());
}

void ModelHost::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = finiteOrZero (samples[i]);

    if (! resampling)
    {
        for (int start = 0; start < numSamples; start += modelBlock)
        {
            const auto count = std::min (modelBlock, numSamples - start);
            std::copy_n (samples + start, count, modelInput.data());
            runModel (modelInput.data(), samples + start, count);
        }
        return;
    }

    for (int start = 0; start < numSamples; start += maxBlock)
        resampledStep (samples + start, std::min (maxBlock, numSamples - start));
}

void ModelHost::runModel (const float* input, float* output, int count) noexcept
{
    if (bypassModel || model == nullptr)
    {
        if (input != output)
            std::memmove (output, input, (size_t) count * sizeof (float));
        return;
    }

    for (int start = 0; start < count; start += modelBlock)
    {
        const float* in[] = { input + start };
        float* out[] = { output + start };
        model->process (in, out, std::min (modelBlock, count - start));
    }
}

void ModelHost::resampledStep (float* x, int n) noexcept
{
    // Only a caller exceeding the prepared block can overflow the queue; drop rather than grow.
    if (inputFill + n > (int) inputQueue.size())
        inputFill = 0;

    std::copy_n (x, n, inputQueue.data() + inputFill);
    inputFill += n;

    // Keep two input samples in hand so the interpolator never reads past the queued ones.
    const auto available = inputFill > 2 ? (int) std::floor ((inputFill - 2) / ratio) : 0;
    const auto m = std::min (modelBlock, available);

    if (m > 0)
    {
        const auto consumed = upsampler.process (ratio, inputQueue.data(), modelInput.data(), m);
        dropFront (inputQueue, inputFill, consumed);

        runModel (modelInput.data(), modelOutput.data(), m);

        if (outputFill + m <= (int) outputQueue.size())
        {
            std::copy_n (modelOutput.data(), m, outputQueue.data() + outputFill);
            outputFill += m;
        }
    }

    // Never let the downsampler read past the queue: pad with silence when the model fell short.
    const auto need = std::min ((int) std::ceil (n / ratio) + 2, (int) outputQueue.size());
    if (outputFill < need)
    {
        std::fill (outputQueue.data() + outputFill, outputQueue.data() + need, 0.0f);
        outputFill = need;
    }

    const auto consumed = downsampler.process (1.0 / ratio, outputQueue.data(), x, n);
    dropFront (outputQueue, outputFill, consumed);
}

int ModelHost::measureLatency()
{
    // An impulse through the path without the model: the position of its peak is the delay.
    bypassModel = true;
    reset();

    const auto chunk = std::min (maxBlock, 64);
    std::vector<float> buffer ((size_t) chunk);
    auto peak = 0.0f;
    auto peakPosition = 0;

    for (int position = 0; position < 2048; position += chunk)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        if (position == 0)
            buffer[0] = 1.0f;

        resampledStep (buffer.data(), chunk);

        for (int i = 0; i < chunk; ++i)
        {
            if (std::abs (buffer[(size_t) i]) > peak)
            {
                peak = std::abs (buffer[(size_t) i]);
                peakPosition = position + i;
            }
        }
    }

    bypassModel = false;
    return peakPosition;
}

} // namespace kerpow
