#pragma once

#include "neural/DSP.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kerpow
{

/**
 * Runs one neural amplifier model at its training rate whatever the device rate is: the rate its
 * file states, or 48 kHz when it states none (the built-in models say 48 kHz).
 *
 * Away from the model's rate the device-rate signal is queued, resampled to the model's rate with
 * a Lagrange interpolator, run through the model, queued again and brought back to the device
 * rate with a second interpolator. The path's delay is measured once at prepare and published as `latency`
 * so the engine can line the channels up.
 *
 * Threads: load and prepare allocate and run while audio is stopped; reset and process run on the
 * audio thread and never allocate, lock or throw. Without a model the host passes its input
 * through the same (possibly resampled) path.
 */
class ModelHost
{
public:
    ModelHost();
    ~ModelHost();

    ModelHost (const ModelHost&) = delete;
    ModelHost& operator= (const ModelHost&) = delete;

    /** Parses `length` bytes of model-file JSON and builds the model, registering the WaveNet parser
        first (once per process). Any failure, a null text included, leaves no model, an empty
        model text and the reason in getLoadError(); returns whether a model exists. Call before
        prepare. Allocates. */
    bool load (const char* text, size_t length);

    /** Why the last load failed (the parser's or the model builder's message), or empty after a
        successful load or setModel. Message thread; for tests, tools and the command line. */
    const std::string& getLoadError() const noexcept { return loadError; }

    /** Records a reason the model could not be loaded before load was reached (a missing resource). */
    void setLoadError (std::string reason) { loadError = std::move (reason); }

    /** Installs an already built model (or none), for tools and tests that build their own. Call
        before prepare. A model whose stated rate is outside SampleRateRange is refused: no
        model, and the reason in getLoadError(). */
    void setModel (std::unique_ptr<neural::DSP> newModel);

    /** Linear gain on the model's output (1 unless set): how a model of the player's reaches the
        built-in model's level. Call before prepare. */
    void setOutputGain (float gain) noexcept { outputGain = gain; }
    float getOutputGain() const noexcept { return outputGain; }

    /** Sizes the queues for runs of up to maxBlockSize device samples (at least 16), resets the
        model for its rate and the matching block at that rate, measures `latency`, then resets. Allocates. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Restarts both interpolators and empties the queues, leaving 8 samples of silence ahead of
        the downsampler. The model's own state is not touched. Audio thread safe. */
    void reset() noexcept;

    /** Feeds the model its warm-up's worth of silence, so its history is what prepare left and
        the next output is a freshly prepared host's. Never allocates, but costs as much as that
        many samples of audio (about 85 ms for the embedded shape): for a reset while playback is
        stopped, not for the middle of a stream. Does nothing before prepare. */
    void settleModel() noexcept;

    /** Runs numSamples device-rate samples through the model in place. NaN and infinite samples
        are replaced by 0 first, so they never reach the model's history or the interpolators.
        Any run length works; the model never sees more than the model block at once. Before
        prepare it writes silence. */
    void process (float* samples, int numSamples) noexcept;

    /** Delay of the resampling path in device samples; 0 when the device runs at the model's
        rate. Set by
        prepare; read by the engine to line up the channels. */
    int latency = 0;

    bool hasModel() const noexcept { return model != nullptr; }
    const neural::DSP* getModel() const noexcept { return model.get(); }
    const std::string& getModelText() const noexcept { return modelText; }
    bool isResampling() const noexcept { return resampling; }
    double getRatio() const noexcept { return ratio; }
    int getModelBlockSize() const noexcept { return modelBlock; }
    /** Model-rate samples waiting for the downsampler. */
    int getOutputFill() const noexcept { return outputFill; }
    /** The rate the model runs at in Hz: its file's, or defaultModelRate. */
    double getModelRate() const noexcept { return modelRate; }

    /** The rate of a model whose file states none, in Hz. */
    static constexpr double defaultModelRate = 48000.0;

private:
    void runModel (const float* input, float* output, int count) noexcept;
    void resampledStep (float* samples, int numSamples) noexcept;
    int measureLatency();

    std::string modelText;
    std::string loadError;
    std::unique_ptr<neural::DSP> model;
    double modelRate = defaultModelRate;
    float outputGain = 1.0f;
    double sampleRate = 48000.0;
    bool resampling = false;
    double ratio = 1.0;
    int maxBlock = 512;
    int modelBlock = 512;
    juce::LagrangeInterpolator upsampler, downsampler;
    std::vector<float> inputQueue, modelInput, modelOutput, outputQueue;
    int inputFill = 0, outputFill = 0;
    bool bypassModel = false;
};

} // namespace kerpow
