#pragma once

#include "neural/DSP.h"
#include "neural/wavenet/a2_fast/FrameRing.h"

#include <array>
#include <vector>

namespace neural::wavenet::a2_fast
{

/** The A2 shape: one layer array of 23 layers, layer 0 first. */
constexpr int numLayers = 23;
constexpr std::array<int, numLayers> kernelSizes { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
constexpr std::array<int, numLayers> dilations { 1,   3,   7, 17, 41, 101, 239, 1,  3,  7,   17, 41,
                                                 101, 239, 1, 13, 1,  3,   7,   17, 41, 101, 239 };
constexpr int headTaps = 16;

/** Frames the layers reach back: the sum of (kernel size - 1) * dilation. */
constexpr int layersExtent()
{
    int total = 0;
    for (int i = 0; i < numLayers; ++i)
        total += (kernelSizes[static_cast<size_t> (i)] - 1) * dilations[static_cast<size_t> (i)];
    return total;
}

/** Silence the first warm-up feeds: every layer's reach plus the head's 16 taps. */
constexpr int warmUpSamples = layersExtent() + headTaps;

/**
 * Hand-specialised WaveNet of the A2 shape at width W (3 or 8): one input, one output, 23 layers
 * of LeakyReLU (slope 0.01) with a 1x1 residual projection, and a 16-tap head. Computes the same
 * function as the general WaveNet from the same weight list, with every size fixed at compile
 * time, each layer fused into one pass over the block (a kernel of the instruction set level chosen
 * at load, see neural/dispatch), and power-of-two ring histories.
 *
 * Threads: `process` on the audio thread (never locks or throws; it allocates only when handed
 * more frames than the maximum block, which then grows and silences the histories). Everything
 * else on the preparing thread, never concurrently with `process`.
 */
template <int W>
class A2FastModel : public DSP
{
    static_assert (W == 3 || W == 8, "the A2 shape comes in widths 3 and 8");

public:
    /** Reads the weights in the general WaveNet's order. Throws std::runtime_error
        "A2FastModel: weight stream exhausted" when the list is short and "A2FastModel: weight
        stream has <n> trailing bytes" when n weights are left over. Loading thread; allocates. */
    A2FastModel (const std::vector<float>& weights, double modelSampleRate);

    /** The first time, runs silence through the model and keeps every history's settled frame;
        every later time refills the histories with those frames instead of processing.
        Preparation thread; the first call allocates. */
    void warmUp() override;

    /** Reads input[0] and writes output[0]. Audio thread. */
    void process (const float* const* input, float* const* output, int numFrames) noexcept override;

    int warmUpSampleCount() const override { return warmUpSamples; }

    /** Sizes the block buffers and silences every history. Allocates: preparation thread. */
    void setMaxBlockSize (int newMaxBlockSize) override;

    float getHeadScale() const noexcept { return headScale; }

private:
    // The width as the arrays count it.
    static constexpr std::size_t frameSize = static_cast<std::size_t> (W);

    struct LayerRecord
    {
        int kernelSize = 0;
        int dilation = 0;
        int extent = 0;
        std::vector<float> conv; // [tap][input channel][output channel]
        std::array<float, frameSize> convBias {};
        std::array<float, frameSize> mixin {};                // from the single condition channel
        std::array<float, frameSize * frameSize> layer1x1 {}; // [input channel][output channel]
        std::array<float, frameSize> layer1x1Bias {};
        FrameRing<W> ring;
    };

    void runLayer (LayerRecord& layer, int n) noexcept;
    void runHead (int n) noexcept;

    std::array<LayerRecord, numLayers> layers;
    std::array<float, frameSize> rechannel {};
    std::array<float, static_cast<std::size_t> (headTaps) * frameSize> headWeights {}; // [tap][channel]
    float headBias = 0.0f;
    float headScale = 1.0f;
    FrameRing<W> headRing;

    // Block buffers, W floats per frame (one for the input copy and the output).
    std::vector<float> residual;
    std::vector<float> headSum;
    std::vector<float> scratch;
    std::vector<float> inputCopy;
    std::vector<float> out;

    bool snapshotsTaken = false;
};

extern template class A2FastModel<3>;
extern template class A2FastModel<8>;

} // namespace neural::wavenet::a2_fast
