#pragma once

// The boundary between the model code (built for the baseline x86-64) and the hot kernels (built
// once per instruction set level). Only plain pointers, sizes and function pointers cross it: no
// Eigen type and no inline function is shared between code built with different -march flags, so
// the linker can never pick an AVX-512 copy of a function for a caller on an older processor.

#include <cstddef>

namespace neural::dispatch
{

/** One product of a sum: weight (rows x cols, column-major, leading dimension rows) times the
    columns of a column-major block whose columns lie inStride floats apart. */
struct ColumnTerm
{
    const float* weight = nullptr;
    std::ptrdiff_t cols = 0;
    const float* in = nullptr;
    std::ptrdiff_t inStride = 0;
};

/** One layer of the A2 fast model at width W: its weights, the block buffers it reads and updates
    (W floats per frame), and the first frame of each tap's contiguous run in the history. */
struct A2LayerBlock
{
    const float* conv = nullptr;         // [tap][input channel][output channel]
    const float* bias = nullptr;         // W
    const float* mixin = nullptr;        // W, from the single input channel
    const float* layer1x1 = nullptr;     // [input channel][output channel]
    const float* layer1x1Bias = nullptr; // W
    const float* input = nullptr;        // one float per frame
    const float* const* taps = nullptr;  // kernelSize pointers, tap 0 the oldest
    int kernelSize = 0;                  // 6 or 15
    float* headSum = nullptr;            // W floats per frame, added to
    float* residual = nullptr;           // W floats per frame, added to
};

/** One WaveNet layer of `channels` rows throughout (8 or 16: the widths `tanhLayer` takes) with
    Tanh, no gating, a 1x1 projection back onto the residual stream and its activated block as its
    head contribution. Frames lie `channels` floats apart in every block except the condition. */
struct TanhLayerBlock
{
    const ColumnTerm* taps = nullptr; // the dilated convolution: one term per tap over its history
    int numTaps = 0;
    const float* convBias = nullptr;       // channels floats, or null
    ColumnTerm condition {};               // the condition mix (its weight has channels rows)
    const float* projection = nullptr;     // layer1x1: channels x channels, column-major
    const float* projectionBias = nullptr; // channels floats, or null
    const float* input = nullptr;          // the residual stream before the layer
    float* output = nullptr;               // the residual stream after it; must not overlap anything else
    float* headSum = nullptr;              // added to
    int channels = 0;
};

/** The channel counts `tanhLayer` handles; any other layer takes the general path. */
constexpr bool tanhLayerTakes (int channels) noexcept
{
    return channels == 8 || channels == 16;
}

/** The A2 fast model's 16-tap head over the summed layer outputs (W floats per frame). */
struct A2HeadBlock
{
    const float* weights = nullptr;     // [tap][channel]
    const float* const* taps = nullptr; // 16 pointers, tap 0 the oldest
    float bias = 0.0f;
    float scale = 1.0f;
    float* out = nullptr; // one float per frame
};

/**
 * The kernels of one instruction set level. Every function runs on the audio thread, never
 * allocates, and computes each frame (each float, for the activations) the same way wherever it
 * falls in the block, so a model's output does not depend on the host's block size.
 */
struct KernelTable
{
    /** out(:, t) = sum over the terms of weight * in(:, t), then + bias when bias is not null, then
        + addend(:, t) when addend is not null (its columns addendStride floats apart), for
        t = 0 .. n-1; rows output rows, columns outStride floats apart. Terms are summed in order,
        input channels ascending. The inputs and the addend must not overlap out. */
    void (*multiplyColumns) (const ColumnTerm* terms, int numTerms, std::ptrdiff_t rows, const float* bias,
                             const float* addend, std::ptrdiff_t addendStride, float* out, std::ptrdiff_t outStride,
                             std::ptrdiff_t n) noexcept;

    /** Element-wise activations over count contiguous floats, in place. */
    void (*tanh) (float* data, std::ptrdiff_t count) noexcept;
    void (*fastTanh) (float* data, std::ptrdiff_t count) noexcept;
    void (*hardTanh) (float* data, std::ptrdiff_t count) noexcept;
    void (*relu) (float* data, std::ptrdiff_t count) noexcept;
    void (*leakyRelu) (float* data, std::ptrdiff_t count, float slope) noexcept;
    void (*sigmoid) (float* data, std::ptrdiff_t count) noexcept;
    void (*silu) (float* data, std::ptrdiff_t count) noexcept;
    void (*hardSwish) (float* data, std::ptrdiff_t count) noexcept;
    void (*leakyHardTanh) (float* data, std::ptrdiff_t count, float minVal, float maxVal, float minSlope,
                           float maxSlope) noexcept;
    void (*softsign) (float* data, std::ptrdiff_t count) noexcept;
    /** tanh in place as `tanh` gives it, then each result added to the float at the same place in
        sum, in the same pass (sum must not overlap data). */
    void (*tanhAdding) (float* data, std::ptrdiff_t count, float* sum) noexcept;

    /** A `TanhLayerBlock` over n frames in one pass over tiles of a few frames: per frame the
        same sums in the same order as the layer's separate steps (convolution taps, bias, then the
        condition mix added; Tanh as `tanh` gives it, added to the head sum; the projection, its
        bias, then the input added), so the same bits. */
    void (*tanhLayer) (const TanhLayerBlock& layer, std::ptrdiff_t n) noexcept;

    /** One A2 layer over n frames: taps, mixin and bias, LeakyReLU (slope 0.01), then the head
        sum and the residual 1x1 update. */
    void (*a2Layer3) (const A2LayerBlock& layer, int n) noexcept;
    void (*a2Layer8) (const A2LayerBlock& layer, int n) noexcept;
    /** The A2 head over n frames into head.out. */
    void (*a2Head3) (const A2HeadBlock& head, int n) noexcept;
    void (*a2Head8) (const A2HeadBlock& head, int n) noexcept;

    /** For the benchmarks, never the model: the level's multiply-accumulate limit, `steps` steps of
        independent multiply-add chains that keep every floating-point port busy, fmaLimitMacsPerStep
        multiply-accumulates a step. Returns a value that depends on every chain. */
    float (*fmaLimit) (int steps) noexcept;
    int fmaLimitMacsPerStep;
};

// One table per level built into this binary (see neural/CMakeLists.txt); a level above the build's
// own cap is not compiled and its table is not defined.
namespace level_x86_64
{
extern const KernelTable table;
}
namespace level_x86_64_v3
{
extern const KernelTable table;
}
namespace level_x86_64_v4
{
extern const KernelTable table;
}

} // namespace neural::dispatch
