#include "engine/ModelHost.h"

#include "engine/FiniteSample.h"
#include "audio/SampleRateRange.h"
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNetConfig.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>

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
    modelRate = defaultModelRate;
    loadError.clear();

    // The channel carries on without a model whatever went wrong; the reason is kept for tools.
    try
    {
        if (text == nullptr)
        {
            loadError = "no model text";
        }
        else
        {
            modelText.assign (text, length);
            setModel (neural::loadModel (nlohmann::json::parse (modelText)));
            if (model == nullptr && loadError.empty())
                loadError = "the model file built no model";
        }
    }
    catch (const std::exception& e)
    {
        model.reset();
        loadError = e.what();
    }
    catch (...)
    {
        model.reset();
        loadError = "unknown error";
    }

    if (model == nullptr)
        modelText.clear();

    return model != nullptr;
}

void ModelHost::setModel (std::unique_ptr<neural::DSP> newModel)
{
    model = std::move (newModel);
    loadError.clear();
    modelRate = defaultModelRate;
    if (model == nullptr)
        return;

    const auto stated = model->getExpectedSampleRate();
    if (stated > 0.0 && ! SampleRateRange::contains (stated))
    {
        loadError = "the model's sample_rate " + std::to_string ((long long) stated) + " Hz is outside "
                  + std::to_string ((long long) SampleRateRange::min) + " to "
                  + std::to_string ((long long) SampleRateRange::max) + " Hz";
        model.reset();
        return;
    }
    if (stated > 0.0)
        modelRate = stated;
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

void ModelHost::settleModel() noexcept
{
    // Before prepare the model has no buffers sized for any block: there is nothing to settle.
    if (model == nullptr || modelInput.empty())
        return;

    std::fill (modelInput.begin(), modelInput.end(), 0.0f);
    const auto needed = model->warmUpSampleCount();
    for (int done = 0; done < needed; done += modelBlock)
        runModel (modelInput.data(), modelOutput.data(), std::min (modelBlock, needed - done));
}

void ModelHost::process (float* samples, int numSamples) noexcept
{
    if (modelInput.empty())
    {
        std::fill_n (samples, std::max (0, numSamples), 0.0f);
        return;
    }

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

    // Unity is skipped, not multiplied: the built-in models' output stays bit for bit.
    if (outputGain != 1.0f)
        for (int i = 0; i < count; ++i)
            output[i] *= outputGain;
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
    // A band-limited probe through the path without the model; the delay is the lag at which the
    // output matches the probe best. (An impulse will not do: at whole multiples of the model's rate the
    // interpolator can step over it.) Noise low-passed well below both Nyquist rates survives the
    // round trip almost unchanged, and has no second lag that fits nearly as well.
    bypassModel = true;
    reset();

    const auto maxLag = (int) std::ceil (ratio * 2.0 * primedOutput) + 64;
    constexpr int settle = 1024, window = 4096;
    const auto length = settle + window + maxLag;

    std::vector<float> probe ((size_t) length);
    std::uint32_t seed = 0x5eed;
    for (auto& x : probe)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) (seed >> 8) / (float) (1u << 24) - 0.5f;
    }
    const auto cutoff = std::min (4000.0, 0.1 * std::min (sampleRate, modelRate));
    for (int pass = 0; pass < 4; ++pass)
    {
        juce::IIRFilter lowPass;
        lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, cutoff));
        lowPass.processSamples (probe.data(), length);
    }

    auto output = probe;
    const auto chunk = std::min (maxBlock, 64);
    for (int start = 0; start < length; start += chunk)
        resampledStep (output.data() + start, std::min (chunk, length - start));

    auto bestLag = 0;
    auto bestError = std::numeric_limits<double>::max();
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double error = 0.0;
        for (int i = settle; i < settle + window; ++i)
        {
            const auto d = (double) output[(size_t) (i + lag)] - probe[(size_t) i];
            error += d * d;
        }
        if (error < bestError)
        {
            bestError = error;
            bestLag = lag;
        }
    }

    bypassModel = false;
    return bestLag;
}

} // namespace kerpow
