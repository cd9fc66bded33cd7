// The hot kernels, built once per instruction set level (see neural/CMakeLists.txt):
// KERPOW_KERNEL_LEVEL is 0 (x86-64), 1 (x86-64-v3) or 2 (x86-64-v4) and KERPOW_KERNEL_NAMESPACE
// names the level's namespace. Everything here except that namespace's table has internal linkage,
// and no standard library or Eigen header is included (only the compiler's intrinsics, which are
// never emitted out of line), so no function built with this file's -march flag can be merged
// with another level's copy by the linker. A test checks the built objects for that.
//
// Vectors are the compiler's generic vector types; loads and stores go through memcpy, so no
// kernel assumes any alignment of the model's buffers.

#include "neural/dispatch/KernelTable.h"

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace neural::dispatch::KERPOW_KERNEL_NAMESPACE
{

namespace
{
typedef float F4 __attribute__ ((vector_size (16)));
typedef float F8 __attribute__ ((vector_size (32)));
typedef float F16 __attribute__ ((vector_size (64)));
typedef int I4 __attribute__ ((vector_size (16)));
typedef int I8 __attribute__ ((vector_size (32)));
typedef int I16 __attribute__ ((vector_size (64)));

// The widest vector of the level, for the element-wise activations.
#if KERPOW_KERNEL_LEVEL == 2
using Wide = F16;
using WideInt = I16;
#elif KERPOW_KERNEL_LEVEL == 1
using Wide = F8;
using WideInt = I8;
#else
using Wide = F4;
using WideInt = I4;
#endif
constexpr int wideLanes = sizeof (Wide) / sizeof (float);

template <typename V>
inline V load (const float* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V>
inline void store (float* p, V v) noexcept
{
    __builtin_memcpy (p, &v, sizeof (V));
}

//==============================================================================
// Column product. Output rows go in vector chunks, a few chunks and several frames at a time:
// each weight chunk is loaded once per step of frames and each input value broadcast once per
// step of rows. Every output float is the same chain of multiply-adds (terms in order, input
// channels ascending, then the bias, then the addend) whichever step computes it.

template <typename V, int chunks, int frames>
inline void productStep (const ColumnTerm* terms, int numTerms, std::ptrdiff_t rows, const float* bias,
                         const float* addend, std::ptrdiff_t addendStride, float* out, std::ptrdiff_t outStride,
                         std::ptrdiff_t r0, std::ptrdiff_t t) noexcept
{
    constexpr int lanes = sizeof (V) / sizeof (float);
    V sums[chunks][frames];
    for (int c = 0; c < chunks; ++c)
        for (int f = 0; f < frames; ++f)
            sums[c][f] = V {};

    for (int term = 0; term < numTerms; ++term)
    {
        const float* weight = terms[term].weight + r0;
        const std::ptrdiff_t cols = terms[term].cols;
        const std::ptrdiff_t stride = terms[term].inStride;
        const float* x = terms[term].in + t * stride;
        for (std::ptrdiff_t i = 0; i < cols; ++i)
        {
            V column[chunks];
            for (int c = 0; c < chunks; ++c)
                column[c] = load<V> (weight + i * rows + c * lanes);
            for (int f = 0; f < frames; ++f)
            {
                const float value = x[f * stride + i];
                for (int c = 0; c < chunks; ++c)
                    sums[c][f] += column[c] * value;
            }
        }
    }

    for (int c = 0; c < chunks; ++c)
        for (int f = 0; f < frames; ++f)
        {
            V sum = sums[c][f];
            if (bias != nullptr)
                sum += load<V> (bias + r0 + c * lanes);
            if (addend != nullptr)
                sum += load<V> (addend + (t + f) * addendStride + r0 + c * lanes);
            store (out + (t + f) * outStride + r0 + c * lanes, sum);
        }
}

// Rows r0 .. r0 + chunks * lanes - 1 over all n frames.
template <typename V, int chunks, int frames>
inline void productPanel (const ColumnTerm* terms, int numTerms, std::ptrdiff_t rows, const float* bias,
                          const float* addend, std::ptrdiff_t addendStride, float* out, std::ptrdiff_t outStride,
                          std::ptrdiff_t r0, std::ptrdiff_t n) noexcept
{
    std::ptrdiff_t t = 0;
    for (; t + frames <= n; t += frames)
        productStep<V, chunks, frames> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, t);
    for (; t < n; ++t)
        productStep<V, chunks, 1> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, t);
}

void multiplyColumns (const ColumnTerm* terms, int numTerms, std::ptrdiff_t rows, const float* bias,
                      const float* addend, std::ptrdiff_t addendStride, float* out, std::ptrdiff_t outStride,
                      std::ptrdiff_t n) noexcept
{
    if (numTerms < 1)
        return;

    std::ptrdiff_t r0 = 0;
#if KERPOW_KERNEL_LEVEL == 2
    // 32 registers of 16 floats: sixteen-row chunks, eight frames per step.
    for (; r0 + 32 <= rows; r0 += 32)
        productPanel<F16, 2, 6> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, n);
    for (; r0 + 16 <= rows; r0 += 16)
        productPanel<F16, 1, 8> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, n);
    for (; r0 + 8 <= rows; r0 += 8)
        productPanel<F8, 1, 8> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, n);
#elif KERPOW_KERNEL_LEVEL == 1
    // 16 registers of 8 floats: two chunks by four frames, or one chunk by eight.
    for (; r0 + 16 <= rows; r0 += 16)
        productPanel<F8, 2, 4> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, n);
    for (; r0 + 8 <= rows; r0 += 8)
        productPanel<F8, 1, 8> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, n);
#else
    // 16 registers of 4 floats.
    for (; r0 + 16 <= rows; r0 += 16)
        productPanel<F4, 4, 2> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, n);
    for (; r0 + 8 <= rows; r0 += 8)
        productPanel<F4, 2, 4> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, n);
    for (; r0 + 4 <= rows; r0 += 4)
        productPanel<F4, 1, 4> (terms, numTerms, rows, bias, addend, addendStride, out, outStride, r0, n);
#endif

    // Remaining rows (fewer than a vector), one value at a time in the same order.
    for (std::ptrdiff_t r = r0; r < rows; ++r)
        for (std::ptrdiff_t t = 0; t < n; ++t)
        {
            float sum = 0.0f;
            for (int term = 0; term < numTerms; ++term)
            {
                const float* weight = terms[term].weight + r;
                const float* x = terms[term].in + t * terms[term].inStride;
                for (std::ptrdiff_t i = 0; i < terms[term].cols; ++i)
                    sum += weight[i * rows] * x[i];
            }
            if (bias != nullptr)
                sum += bias[r];
            if (addend != nullptr)
                sum += addend[t * addendStride + r];
            out[t * outStride + r] = sum;
        }
}

//==============================================================================
// Element-wise activations.

template <typename Op>
inline void eachVector (float* data, std::ptrdiff_t count, Op op) noexcept
{
    std::ptrdiff_t i = 0;
    for (; i + wideLanes <= count; i += wideLanes)
        store (data + i, op (load<Wide> (data + i)));
    if (i < count)
    {
        // The tail goes through the same vector code, so a float's result never depends on where
        // it falls in the block.
        float tail[wideLanes] = {};
        const auto bytes = static_cast<unsigned long> (count - i) * sizeof (float);
        __builtin_memcpy (tail, data + i, bytes);
        store (tail, op (load<Wide> (tail)));
        __builtin_memcpy (data + i, tail, bytes);
    }
}

inline Wide broadcast (float value) noexcept
{
    return Wide {} + value;
}

inline Wide vmin (Wide a, Wide b) noexcept
{
    return a < b ? a : b;
}

inline Wide vmax (Wide a, Wide b) noexcept
{
    return a > b ? a : b;
}

constexpr int signBit = static_cast<int> (0x80000000u);

inline Wide vabs (Wide x) noexcept
{
    return (Wide) ((WideInt) x & ~signBit);
}

// 1 / d to within about one float ulp: the processor's reciprocal estimate and one Newton step,
// far cheaper than a division (a 16-float division takes about ten cycles of its own unit).
inline Wide reciprocal (Wide d) noexcept
{
#if KERPOW_KERNEL_LEVEL == 2
    const Wide r = (Wide) _mm512_maskz_rcp14_ps (0xffff, (__m512) d); // maskz: no undefined source register
#elif KERPOW_KERNEL_LEVEL == 1
    const Wide r = (Wide) _mm256_rcp_ps ((__m256) d);
#elif defined(__SSE__)
    const Wide r = (Wide) _mm_rcp_ps ((__m128) d);
#else
    const Wide r = 1.0f / d;
#endif
    return r * (2.0f - d * r);
}

// e^x for x in [-87.3, 88.3] (so 2^n stays a normal float): n = round(x / ln 2), then a degree-6
// Taylor polynomial of the remainder, |r| <= ln 2 / 2 (truncation 1.2e-7 relative at the ends).
inline Wide expInRange (Wide x) noexcept
{
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const Wide n = (x * 1.44269504f + roundingShift) - roundingShift;
    Wide r = x - n * 0.693359375f;          // ln 2 in two parts, the first exact in float
    r = r - n * -2.12194440e-4f;
    Wide p = broadcast (1.0f / 720.0f);
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const WideInt exponent = (__builtin_convertvector (n, WideInt) + 127) << 23;
    return p * (Wide) exponent;
}

inline Wide exp (Wide x) noexcept
{
    return expInRange (vmin (vmax (x, broadcast (-87.3f)), broadcast (88.3f)));
}

// Division to float accuracy. At v4 the reciprocal estimate and one Newton step are cheaper than
// a 16-float division (about ten cycles on its own unit); at the lower levels the division is as
// fast and one rounding more exact.
inline Wide divide (Wide n, Wide d) noexcept
{
#if KERPOW_KERNEL_LEVEL == 2
    return n * reciprocal (d);
#else
    return n / d;
#endif
}

// tanh as x P(x^2) / Q(x^2), degrees 13 over 6, a least-squares fit of our own on [-9, 9]: at most
// 2.4e-8 from tanh in exact arithmetic, a few float ulps as evaluated. No exponential and one
// division: it costs about half of 1 - 2 / (e^2x + 1). From |x| = 9 on tanh rounds to 1 in float,
// so the input is clamped there and the result to 1, which keeps it exactly odd and bounded.
inline Wide tanh (Wide x) noexcept
{
    const Wide limit = broadcast (9.0f);
    const Wide a = vmin (vabs (x), limit);
    const Wide a2 = a * a;
    Wide p = broadcast (-8.489288780e-14f);
    p = p * a2 + 5.278182058e-11f;
    p = p * a2 - 2.022572687e-08f;
    p = p * a2 + 1.115443501e-05f;
    p = p * a2 + 3.103968455e-03f;
    p = p * a2 + 1.308402121e-01f;
    p = p * a2 + 1.0f;
    Wide q = broadcast (2.546162868e-04f);
    q = q * a2 + 2.449522726e-02f;
    q = q * a2 + 4.641734958e-01f;
    q = q * a2 + 1.0f;
    Wide magnitude = vmin (divide (a * p, q), broadcast (1.0f));
    magnitude = a >= limit ? broadcast (1.0f) : magnitude;
    return (Wide) ((WideInt) magnitude | ((WideInt) x & signBit));
}

inline Wide sigmoid (Wide x) noexcept
{
    return reciprocal (1.0f + exp (-x));
}

void applyTanh (float* data, std::ptrdiff_t count) noexcept
{
    eachVector (data, count, [] (Wide x) { return tanh (x); });
}

void applyFastTanh (float* data, std::ptrdiff_t count) noexcept
{
    eachVector (data, count, [] (Wide x) {
        const Wide a = vabs (x);
        const Wide x2 = x * x;
        return x * (2.4555075f + 2.4555075f * a + (0.89322984f + 0.82122666f * a) * x2)
               / (2.4450665f + (2.4450665f + x2) * vabs (x + 0.8146427f * x * a));
    });
}

void applyHardTanh (float* data, std::ptrdiff_t count) noexcept
{
    eachVector (data, count, [] (Wide x) { return vmin (vmax (x, broadcast (-1.0f)), broadcast (1.0f)); });
}

void applyRelu (float* data, std::ptrdiff_t count) noexcept
{
    eachVector (data, count, [] (Wide x) { return x > 0.0f ? x : Wide {}; });
}

void applyLeakyRelu (float* data, std::ptrdiff_t count, float slope) noexcept
{
    eachVector (data, count, [slope] (Wide x) { return x > 0.0f ? x : x * slope; });
}

void applySigmoid (float* data, std::ptrdiff_t count) noexcept
{
    eachVector (data, count, [] (Wide x) { return sigmoid (x); });
}

void applySilu (float* data, std::ptrdiff_t count) noexcept
{
    eachVector (data, count, [] (Wide x) { return x * sigmoid (x); });
}

void applyHardSwish (float* data, std::ptrdiff_t count) noexcept
{
    eachVector (data, count, [] (Wide x) {
        return vmin (vmax (x + 3.0f, Wide {}), broadcast (6.0f)) * x * 0.16666667f;
    });
}

void applyLeakyHardTanh (float* data, std::ptrdiff_t count, float minVal, float maxVal, float minSlope,
                         float maxSlope) noexcept
{
    eachVector (data, count, [=] (Wide x) {
        const Wide below = (x - minVal) * minSlope + minVal;
        const Wide above = (x - maxVal) * maxSlope + maxVal;
        return x < minVal ? below : (x > maxVal ? above : x);
    });
}

void applySoftsign (float* data, std::ptrdiff_t count) noexcept
{
    eachVector (data, count, [] (Wide x) { return x / (1.0f + vabs (x)); });
}

//==============================================================================
// The A2 fast model's layers and head.

constexpr float a2Slope = 0.01f;

inline float leaky (float z) noexcept
{
    return z >= 0.0f ? z : a2Slope * z;
}

template <int K>
void a2Layer3Taps (const A2LayerBlock& k, int n) noexcept
{
    float w[K * 9];
    __builtin_memcpy (w, k.conv, sizeof (w));
    const float b0 = k.bias[0], b1 = k.bias[1], b2 = k.bias[2];
    const float m0 = k.mixin[0], m1 = k.mixin[1], m2 = k.mixin[2];
    const float* l = k.layer1x1;
    const float* lb = k.layer1x1Bias;

    for (int t = 0; t < n; ++t)
    {
        const float x = k.input[t];
        float z0 = b0 + m0 * x;
        float z1 = b1 + m1 * x;
        float z2 = b2 + m2 * x;
        for (int j = 0; j < K; ++j)
        {
            const float* r = k.taps[j] + 3 * t;
            const float* wj = w + 9 * j;
            z0 += wj[0] * r[0] + wj[3] * r[1] + wj[6] * r[2];
            z1 += wj[1] * r[0] + wj[4] * r[1] + wj[7] * r[2];
            z2 += wj[2] * r[0] + wj[5] * r[1] + wj[8] * r[2];
        }
        const float a0 = leaky (z0), a1 = leaky (z1), a2 = leaky (z2);

        float* h = k.headSum + 3 * t;
        h[0] += a0;
        h[1] += a1;
        h[2] += a2;

        float* s = k.residual + 3 * t;
        s[0] += l[0] * a0 + l[3] * a1 + l[6] * a2 + lb[0];
        s[1] += l[1] * a0 + l[4] * a1 + l[7] * a2 + lb[1];
        s[2] += l[2] * a0 + l[5] * a1 + l[8] * a2 + lb[2];
    }
}

// Eight channels are one 8-float vector, or two 4-float halves at the baseline level.
#if KERPOW_KERNEL_LEVEL == 0
using A2Vec = F4;
constexpr int a2FramesPerStep = 4; // eight would not fit the sixteen SSE registers
#else
using A2Vec = F8;
constexpr int a2FramesPerStep = 8;
#endif
constexpr int a2Lanes = sizeof (A2Vec) / sizeof (float);
constexpr int a2Parts = 8 / a2Lanes;

// Frames t .. t + F - 1 of one width-8 layer: the sums stay in registers through every tap, the
// activation and the 1x1 projection.
template <int K, int F>
inline void a2Frames8 (const A2LayerBlock& k, int t) noexcept
{
    A2Vec z[F][a2Parts];
    for (int p = 0; p < a2Parts; ++p)
    {
        const A2Vec bias = load<A2Vec> (k.bias + p * a2Lanes);
        const A2Vec mixin = load<A2Vec> (k.mixin + p * a2Lanes);
        for (int f = 0; f < F; ++f)
            z[f][p] = bias + mixin * k.input[t + f];
    }

    for (int j = 0; j < K; ++j)
    {
        const float* frames = k.taps[j] + 8 * t;
        const float* weights = k.conv + 64 * j;
        for (int i = 0; i < 8; ++i)
        {
            A2Vec column[a2Parts];
            for (int p = 0; p < a2Parts; ++p)
                column[p] = load<A2Vec> (weights + 8 * i + p * a2Lanes);
            for (int f = 0; f < F; ++f)
            {
                const float value = frames[8 * f + i];
                for (int p = 0; p < a2Parts; ++p)
                    z[f][p] += column[p] * value;
            }
        }
    }

    // LeakyReLU with a slope below 1 is the larger of z and slope * z.
    for (int f = 0; f < F; ++f)
        for (int p = 0; p < a2Parts; ++p)
        {
            const A2Vec scaled = z[f][p] * a2Slope;
            z[f][p] = z[f][p] > scaled ? z[f][p] : scaled;
            float* head = k.headSum + 8 * (t + f) + p * a2Lanes;
            store (head, load<A2Vec> (head) + z[f][p]);
        }

    A2Vec update[F][a2Parts];
    for (int p = 0; p < a2Parts; ++p)
    {
        const A2Vec projectionBias = load<A2Vec> (k.layer1x1Bias + p * a2Lanes);
        for (int f = 0; f < F; ++f)
            update[f][p] = projectionBias;
    }
    for (int i = 0; i < 8; ++i)
    {
        A2Vec column[a2Parts];
        for (int p = 0; p < a2Parts; ++p)
            column[p] = load<A2Vec> (k.layer1x1 + 8 * i + p * a2Lanes);
        for (int f = 0; f < F; ++f)
        {
            const float value = z[f][i / a2Lanes][i % a2Lanes];
            for (int p = 0; p < a2Parts; ++p)
                update[f][p] += column[p] * value;
        }
    }
    for (int f = 0; f < F; ++f)
        for (int p = 0; p < a2Parts; ++p)
        {
            float* residual = k.residual + 8 * (t + f) + p * a2Lanes;
            store (residual, load<A2Vec> (residual) + update[f][p]);
        }
}

template <int K>
void a2Layer8Taps (const A2LayerBlock& k, int n) noexcept
{
    int t = 0;
    for (; t + a2FramesPerStep <= n; t += a2FramesPerStep)
        a2Frames8<K, a2FramesPerStep> (k, t);
    for (; t < n; ++t)
        a2Frames8<K, 1> (k, t);
}

// The A2 shape has kernel sizes 6 and 15 only (the model's constructor checks).
void a2Layer3 (const A2LayerBlock& k, int n) noexcept
{
    if (k.kernelSize == 6)
        a2Layer3Taps<6> (k, n);
    else
        a2Layer3Taps<15> (k, n);
}

void a2Layer8 (const A2LayerBlock& k, int n) noexcept
{
    if (k.kernelSize == 6)
        a2Layer8Taps<6> (k, n);
    else
        a2Layer8Taps<15> (k, n);
}

constexpr int a2HeadTaps = 16;

void a2Head3 (const A2HeadBlock& head, int n) noexcept
{
    float w[a2HeadTaps * 3];
    __builtin_memcpy (w, head.weights, sizeof (w));
    for (int t = 0; t < n; ++t)
    {
        float acc = head.bias;
        for (int j = 0; j < a2HeadTaps; ++j)
        {
            const float* r = head.taps[j] + 3 * t;
            const float* wj = w + 3 * j;
            acc += wj[0] * r[0] + wj[1] * r[1] + wj[2] * r[2];
        }
        head.out[t] = acc * head.scale;
    }
}

void a2Head8 (const A2HeadBlock& head, int n) noexcept
{
    for (int t = 0; t < n; ++t)
    {
        A2Vec sums[a2Parts];
        for (int p = 0; p < a2Parts; ++p)
            sums[p] = load<A2Vec> (head.weights + p * a2Lanes) * load<A2Vec> (head.taps[0] + 8 * t + p * a2Lanes);
        for (int j = 1; j < a2HeadTaps; ++j)
            for (int p = 0; p < a2Parts; ++p)
                sums[p] += load<A2Vec> (head.weights + 8 * j + p * a2Lanes) * load<A2Vec> (head.taps[j] + 8 * t + p * a2Lanes);
        float sum = 0.0f;
        for (int p = 0; p < a2Parts; ++p)
            for (int lane = 0; lane < a2Lanes; ++lane)
                sum += sums[p][lane];
        head.out[t] = (sum + head.bias) * head.scale;
    }
}
} // namespace

extern const KernelTable table;
const KernelTable table {
    multiplyColumns,
    applyTanh,
    applyFastTanh,
    applyHardTanh,
    applyRelu,
    applyLeakyRelu,
    applySigmoid,
    applySilu,
    applyHardSwish,
    applyLeakyHardTanh,
    applySoftsign,
    a2Layer3,
    a2Layer8,
    a2Head3,
    a2Head8,
};

} // namespace neural::dispatch::KERPOW_KERNEL_NAMESPACE
