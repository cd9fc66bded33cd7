/*
 * Loads the A2 weight list into fixed-size per-layer arrays and runs blocks through the 23 layers
 * and the head using kernels chosen by dispatch. The constructor consumes the list in file order,
 * transposing each convolution so that a kernel reads contiguous vectors over output channels.
 * `setMaxBlockSize` sizes the block buffers and rings, and `process` calls it when a block is
 * larger than the current maximum. Each `process` call fills residual and inputCopy from the input
 * and clears headSum. It then hands these to each layer in order and lets the head turn headSum
 * into the output. `warmUp` keeps each ring's settled frame so that later warm-ups restore that
 * state without processing.
 */
#include "neural/wavenet/a2_fast/A2FastModel.h"

#include "neural/WeightCursor.h"
#include "neural/dispatch/Dispatch.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace neural::wavenet::a2_fast
{

namespace
{
// Checks before every read, so a short list fails on its first missing float.
class StrictReader
{
public:
    explicit StrictReader (const std::vector<float>& weights) : cursor (weights) {}

    // Checks the count before every read, so a list that is one float short throws at that float
    // rather than reading past the end.
    float next()
    {
        if (cursor.remaining() == 0)
            throw std::runtime_error ("A2FastModel: weight stream exhausted");
        return cursor.next();
    }

    void expectEnd() const
    {
        if (cursor.remaining() > 0)
            throw std::runtime_error ("A2FastModel: weight stream has " + std::to_string (cursor.remaining())
                                      + " trailing bytes");
    }

private:
    WeightCursor cursor;
};
} // namespace

template <int W>
A2FastModel<W>::A2FastModel (const std::vector<float>& weights, double modelSampleRate) : DSP (1, 1, modelSampleRate)
{
    StrictReader reader (weights);

    // The first W floats scale the single input sample into each residual channel.
    for (auto& weight : rechannel)
        weight = reader.next();

    for (size_t i = 0; i < layers.size(); ++i)
    {
        auto& layer = layers[i];
        layer.kernelSize = kernelSizes[i];
        layer.dilation = dilations[i];
        // Frames the layer reaches back; for example, kernel 6 at dilation 239 gives 5 * 239 =
        // 1195.
        layer.extent = (layer.kernelSize - 1) * layer.dilation;
        // `runLayer` holds at most 15 tap pointers, so only kernel sizes 6 and 15 are admitted.
        if (layer.kernelSize != 6 && layer.kernelSize != 15)
            throw std::runtime_error ("A2FastModel: unexpected kernel_size " + std::to_string (layer.kernelSize));

        // File order is (output, input, tap); stored tap-major so that one tap and one input
        // channel give a contiguous vector over the output channels.
        const int k = layer.kernelSize;
        // Example with W = 3: tap 2, input 1, output 0 lands at 2*9 + 1*3 + 0 = 21.
        layer.conv.assign (static_cast<size_t> (k * W * W), 0.0f);
        for (int o = 0; o < W; ++o)
            for (int c = 0; c < W; ++c)
                for (int tap = 0; tap < k; ++tap)
                    layer.conv[static_cast<size_t> (tap * W * W + c * W + o)] = reader.next();
        for (auto& weight : layer.convBias)
            weight = reader.next();
        // One weight per channel, applied to the single condition input, which is the inputCopy
        // buffer passed to the kernel.
        for (auto& weight : layer.mixin)
            weight = reader.next();
        // File order is (output, input); storage is [input][output], matching the conv layout.
        for (int o = 0; o < W; ++o)
            for (int c = 0; c < W; ++c)
                layer.layer1x1[static_cast<size_t> (c * W + o)] = reader.next();
        for (auto& weight : layer.layer1x1Bias)
            weight = reader.next();
    }

    // File order is (channel, tap); storage is [tap][channel], so one tap's W weights are
    // contiguous.
    for (int c = 0; c < W; ++c)
        for (int tap = 0; tap < headTaps; ++tap)
            headWeights[static_cast<size_t> (tap * W + c)] = reader.next();
    // The head bias and then the head scale close the list, and `expectEnd` rejects any floats
    // left over.
    headBias = reader.next();
    headScale = reader.next();
    reader.expectEnd();
}

template <int W>
void A2FastModel<W>::setMaxBlockSize (int newMaxBlockSize)
{
    DSP::setMaxBlockSize (newMaxBlockSize);
    const auto frames = static_cast<size_t> (newMaxBlockSize);
    residual.assign (frames * W, 0.0f);
    headSum.assign (frames * W, 0.0f);
    scratch.assign (frames * W, 0.0f);
    inputCopy.assign (frames, 0.0f);
    out.assign (frames, 0.0f);

    // Each ring is sized for the new block with its own reach, and the head ring reaches back 15
    // frames.
    for (auto& layer : layers)
        layer.ring.reset (newMaxBlockSize, layer.extent);
    headRing.reset (newMaxBlockSize, headTaps - 1);
}

template <int W>
void A2FastModel<W>::warmUp()
{
    // Only the rings carry state between blocks, since residual, headSum and inputCopy are
    // rewritten for the first n frames on every call, so refilling them restores the warmed state.
    if (snapshotsTaken)
    {
        for (auto& layer : layers)
            layer.ring.refill();
        headRing.refill();
        return;
    }

    // Snapshots are taken after the base warm-up has run, so each one holds the frame the ring
    // settled to on silence.
    DSP::warmUp();
    for (auto& layer : layers)
        layer.ring.takeSnapshot();
    headRing.takeSnapshot();
    snapshotsTaken = true;
}

template <int W>
void A2FastModel<W>::runLayer (LayerRecord& layer, int n) noexcept
{
    auto& ring = layer.ring;
    // The block is appended before the tap pointers are taken, so the last tap sees the current
    // frames. Example with kernel 6 and dilation 3: tap 0 starts 15 frames before the block.
    // Capacity of at least maxBlock + extent keeps those frames, and the mirror makes each n-frame
    // run contiguous.
    ring.append (residual.data(), n);

    // Tap K - 1 meets the current frame; tap j lies (K - 1 - j) * dilation frames earlier.
    constexpr int maxKernelSize = 15;
    std::array<const float*, maxKernelSize> taps;
    const int k = layer.kernelSize;
    for (int j = 0; j < k; ++j)
        taps[static_cast<size_t> (j)] = ring.frame (ring.runStart (n, (k - 1 - j) * layer.dilation));

    const dispatch::A2LayerBlock block { layer.conv.data(),
                                         layer.convBias.data(),
                                         layer.mixin.data(),
                                         layer.layer1x1.data(),
                                         layer.layer1x1Bias.data(),
                                         inputCopy.data(),
                                         taps.data(),
                                         k,
                                         headSum.data(),
                                         residual.data() };
    // The width picks the kernel at compile time; `kernels()` supplies the instruction-set variant
    // chosen at load.
    if constexpr (W == 3)
        dispatch::kernels().a2Layer3 (block, n);
    else
        dispatch::kernels().a2Layer8 (block, n);
}

template <int W>
void A2FastModel<W>::runHead (int n) noexcept
{
    headRing.append (headSum.data(), n);

    std::array<const float*, headTaps> taps;
    // Tap 15 is the current frame and tap 0 lies 15 frames back, within the head ring's reach of
    // 15.
    for (int j = 0; j < headTaps; ++j)
        taps[static_cast<size_t> (j)] = headRing.frame (headRing.runStart (n, headTaps - 1 - j));

    const dispatch::A2HeadBlock head { headWeights.data(), taps.data(), headBias, headScale, out.data() };
    if constexpr (W == 3)
        dispatch::kernels().a2Head3 (head, n);
    else
        dispatch::kernels().a2Head8 (head, n);
}

template <int W>
void A2FastModel<W>::process (const float* const* input, float* const* output, int numFrames) noexcept
{
    if (numFrames > getMaxBlockSize())
        setMaxBlockSize (numFrames);

    const int n = numFrames;
    const float* in = input[0];
    // Example with W = 3, rechannel {a, b, c} and sample x: the residual frame becomes {x*a, x*b,
    // x*c}, and x is also kept as the condition input.
    for (int t = 0; t < n; ++t)
    {
        inputCopy[static_cast<size_t> (t)] = in[t];
        for (int c = 0; c < W; ++c)
            residual[static_cast<size_t> (t * W + c)] = in[t] * rechannel[static_cast<size_t> (c)];
    }
    // Cleared for every block, since headSum is handed to each layer in turn before the head reads
    // it.
    std::fill_n (headSum.begin(), n * W, 0.0f);

    for (auto& layer : layers)
        runLayer (layer, n);

    runHead (n);
    std::copy_n (out.begin(), n, output[0]);
}

// Explicit instantiations match the header's extern declarations, so the template code compiles
// only here.
template class A2FastModel<3>;
template class A2FastModel<8>;

} // namespace neural::wavenet::a2_fast
