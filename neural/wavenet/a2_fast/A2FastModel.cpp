#include "neural/wavenet/a2_fast/A2FastModel.h"

#include "neural/WeightCursor.h"

#include <Eigen/Dense>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace neural::wavenet::a2_fast
{

namespace
{
constexpr float leakySlope = 0.01f;

using Vector8 = Eigen::Matrix<float, 8, 1>;
using ConstVector8 = Eigen::Map<const Vector8>;

inline float leaky (float z) noexcept
{
    return z >= 0.0f ? z : leakySlope * z;
}

// One layer's weights and the block buffers it reads and updates, for the width-8 kernel.
struct Kernel8
{
    const float* conv;         // [tap][input channel][output channel]
    const float* bias;
    const float* mixin;
    const float* layer1x1;     // [input channel][output channel]
    const float* layer1x1Bias;
    const float* input;        // one float per frame
    float* headSum;            // eight floats per frame
    float* residual;           // eight floats per frame
};

// Frames t .. t + F - 1 of one layer: taps, mixin and bias, LeakyReLU, head sum, residual update.
template <int K, int F>
inline void fusedFrames8 (const Kernel8& k, const float* const* taps, int t) noexcept
{
    Vector8 z[F];
    const Vector8 bias = ConstVector8 (k.bias);
    const Vector8 mixin = ConstVector8 (k.mixin);
    for (int f = 0; f < F; ++f)
        z[f] = bias + mixin * k.input[t + f];

    for (int j = 0; j < K; ++j)
    {
        const float* frames = taps[j] + 8 * t;
        const float* weights = k.conv + 64 * j;
        for (int i = 0; i < 8; ++i)
        {
            const Vector8 column = ConstVector8 (weights + 8 * i);
            for (int f = 0; f < F; ++f)
                z[f] += column * frames[8 * f + i];
        }
    }

    // LeakyReLU with a slope below 1 is the larger of z and slope * z.
    for (int f = 0; f < F; ++f)
    {
        z[f] = z[f].cwiseMax (leakySlope * z[f]);
        Eigen::Map<Vector8> head (k.headSum + 8 * (t + f));
        head += z[f];
    }

    const Vector8 projectionBias = ConstVector8 (k.layer1x1Bias);
    Vector8 update[F];
    for (int f = 0; f < F; ++f)
        update[f] = projectionBias;
    for (int i = 0; i < 8; ++i)
    {
        const Vector8 column = ConstVector8 (k.layer1x1 + 8 * i);
        for (int f = 0; f < F; ++f)
            update[f] += column * z[f][i];
    }
    for (int f = 0; f < F; ++f)
    {
        Eigen::Map<Vector8> residual (k.residual + 8 * (t + f));
        residual += update[f];
    }
}

// Checks before every read, so a short list fails on its first missing float.
class StrictReader
{
public:
    explicit StrictReader (const std::vector<float>& weights) : cursor (weights) {}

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
A2FastModel<W>::A2FastModel (const std::vector<float>& weights, double expectedSampleRate)
    : DSP (1, 1, expectedSampleRate)
{
    StrictReader reader (weights);

    for (auto& weight : rechannel)
        weight = reader.next();

    for (size_t i = 0; i < layers.size(); ++i)
    {
        auto& layer = layers[i];
        layer.kernelSize = kernelSizes[i];
        layer.dilation = dilations[i];
        layer.extent = (layer.kernelSize - 1) * layer.dilation;
        if (layer.kernelSize != 6 && layer.kernelSize != 15)
            throw std::runtime_error ("A2FastModel: unexpected kernel_size " + std::to_string (layer.kernelSize));

        // File order is (output, input, tap); stored tap-major so that one tap and one input
        // channel give a contiguous vector over the output channels.
        const int k = layer.kernelSize;
        layer.conv.assign (static_cast<size_t> (k * W * W), 0.0f);
        for (int o = 0; o < W; ++o)
            for (int c = 0; c < W; ++c)
                for (int tap = 0; tap < k; ++tap)
                    layer.conv[static_cast<size_t> (tap * W * W + c * W + o)] = reader.next();
        for (auto& weight : layer.convBias)
            weight = reader.next();
        for (auto& weight : layer.mixin)
            weight = reader.next();
        for (int o = 0; o < W; ++o)
            for (int c = 0; c < W; ++c)
                layer.layer1x1[static_cast<size_t> (c * W + o)] = reader.next();
        for (auto& weight : layer.layer1x1Bias)
            weight = reader.next();
    }

    for (int c = 0; c < W; ++c)
        for (int tap = 0; tap < headTaps; ++tap)
            headWeights[static_cast<size_t> (tap * W + c)] = reader.next();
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

    for (auto& layer : layers)
        layer.ring.reset (newMaxBlockSize, layer.extent);
    headRing.reset (newMaxBlockSize, headTaps - 1);
}

template <int W>
void A2FastModel<W>::warmUp()
{
    if (snapshotsTaken)
    {
        for (auto& layer : layers)
            layer.ring.refill();
        headRing.refill();
        return;
    }

    DSP::warmUp();
    for (auto& layer : layers)
        layer.ring.takeSnapshot();
    headRing.takeSnapshot();
    snapshotsTaken = true;
}

template <int W>
template <int K>
void A2FastModel<W>::runLayer (LayerRecord& layer, int n) noexcept
{
    auto& ring = layer.ring;
    ring.append (residual.data(), n);

    // Tap K - 1 meets the current frame; tap j lies (K - 1 - j) * dilation frames earlier.
    std::array<const float*, K> taps;
    for (int j = 0; j < K; ++j)
        taps[static_cast<size_t> (j)] = ring.frame (ring.runStart (n, (K - 1 - j) * layer.dilation));

    if constexpr (W == 3)
    {
        std::array<float, K * 9> w;
        std::copy (layer.conv.begin(), layer.conv.end(), w.begin());
        const float b0 = layer.convBias[0], b1 = layer.convBias[1], b2 = layer.convBias[2];
        const float m0 = layer.mixin[0], m1 = layer.mixin[1], m2 = layer.mixin[2];
        const auto& l = layer.layer1x1;
        const auto& lb = layer.layer1x1Bias;

        const float* x = inputCopy.data();
        float* res = residual.data();
        float* head = headSum.data();
        for (int t = 0; t < n; ++t)
        {
            float z0 = b0 + m0 * x[t];
            float z1 = b1 + m1 * x[t];
            float z2 = b2 + m2 * x[t];
            for (int j = 0; j < K; ++j)
            {
                const float* r = taps[static_cast<size_t> (j)] + 3 * t;
                const float* wj = w.data() + 9 * j;
                z0 += wj[0] * r[0] + wj[3] * r[1] + wj[6] * r[2];
                z1 += wj[1] * r[0] + wj[4] * r[1] + wj[7] * r[2];
                z2 += wj[2] * r[0] + wj[5] * r[1] + wj[8] * r[2];
            }
            const float a0 = leaky (z0), a1 = leaky (z1), a2 = leaky (z2);

            float* h = head + 3 * t;
            h[0] += a0;
            h[1] += a1;
            h[2] += a2;

            float* s = res + 3 * t;
            s[0] += l[0] * a0 + l[3] * a1 + l[6] * a2 + lb[0];
            s[1] += l[1] * a0 + l[4] * a1 + l[7] * a2 + lb[1];
            s[2] += l[2] * a0 + l[5] * a1 + l[8] * a2 + lb[2];
        }
    }
    else
    {
        // Eight frames at a time: each weight column is loaded once per eight frames and the
        // sums stay in registers through every tap, the activation and the 1x1 projection.
        const Kernel8 kernel { layer.conv.data(), layer.convBias.data(), layer.mixin.data(), layer.layer1x1.data(),
                               layer.layer1x1Bias.data(), inputCopy.data(), headSum.data(), residual.data() };
        int t = 0;
        for (; t + 8 <= n; t += 8)
            fusedFrames8<K, 8> (kernel, taps.data(), t);
        for (; t < n; ++t)
            fusedFrames8<K, 1> (kernel, taps.data(), t);
    }
}

template <int W>
void A2FastModel<W>::runHead (int n) noexcept
{
    headRing.append (headSum.data(), n);

    std::array<const float*, headTaps> taps;
    for (int j = 0; j < headTaps; ++j)
        taps[static_cast<size_t> (j)] = headRing.frame (headRing.runStart (n, headTaps - 1 - j));

    if constexpr (W == 3)
    {
        const auto w = headWeights;
        for (int t = 0; t < n; ++t)
        {
            float acc = headBias;
            for (int j = 0; j < headTaps; ++j)
            {
                const float* r = taps[static_cast<size_t> (j)] + 3 * t;
                const float* wj = w.data() + 3 * j;
                acc += wj[0] * r[0] + wj[1] * r[1] + wj[2] * r[2];
            }
            out[static_cast<size_t> (t)] = acc * headScale;
        }
    }
    else
    {
        for (int t = 0; t < n; ++t)
        {
            Vector8 sums = ConstVector8 (headWeights.data()).cwiseProduct (ConstVector8 (taps[0] + 8 * t));
            for (int j = 1; j < headTaps; ++j)
                sums += ConstVector8 (headWeights.data() + 8 * j).cwiseProduct (ConstVector8 (taps[static_cast<size_t> (j)] + 8 * t));
            out[static_cast<size_t> (t)] = (sums.sum() + headBias) * headScale;
        }
    }
}

template <int W>
void A2FastModel<W>::process (const float* const* input, float* const* output, int numFrames) noexcept
{
    if (numFrames > getMaxBlockSize())
        setMaxBlockSize (numFrames);

    const int n = numFrames;
    const float* in = input[0];
    for (int t = 0; t < n; ++t)
    {
        inputCopy[static_cast<size_t> (t)] = in[t];
        for (int c = 0; c < W; ++c)
            residual[static_cast<size_t> (t * W + c)] = in[t] * rechannel[static_cast<size_t> (c)];
    }
    std::fill_n (headSum.begin(), n * W, 0.0f);

    for (auto& layer : layers)
    {
        if (layer.kernelSize == 6)
            runLayer<6> (layer, n);
        else
            runLayer<15> (layer, n); // the only other size the constructor accepts
    }

    runHead (n);
    std::copy_n (out.begin(), n, output[0]);
}

template class A2FastModel<3>;
template class A2FastModel<8>;

} // namespace neural::wavenet::a2_fast
