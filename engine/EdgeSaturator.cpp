#include "engine/EdgeSaturator.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace kerpow
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Beyond |u| = 3.2 the curve is flat, so clamping u far above that changes nothing it puts out;
// it keeps the level detector finite whatever arrives.
constexpr float inputLimit = 32.0f;

// The rest runs at four times the host rate.
constexpr int factor = 4;

// Elliptic sections (b0, b1, b2, a1, a2) at four times the host rate, from tools/dsp/edge_filters.py.
// Interpolation: order 6, passband to 19/48 of the host rate, 80 dB stopband.
// clang-format off
constexpr std::array<double, 15> interpolationCoefficients {
    0.0010247513696135047, 0.0014810384488051888, 0.0010247513696135047, -1.4651656836965135, 0.55937830148160461,
    1.0,                   -0.12962530549048637,  1.0000000000000002,    -1.4564492454166156, 0.69709946727589456,
    1.0,                   -0.67368446249387326,  0.99999999999999989,   -1.501400997532357,  0.89217118220738989,
};
// Decimation: order 10, passband to 20/48 of the host rate, 100 dB stopband.
constexpr std::array<double, 25> decimationCoefficients {
    9.8425326893241893e-05, 0.00013769497647551939, 9.8425326893241866e-05, -1.6016876414373755, 0.65414129781040886,
    1.0,                    -0.3173631972242037,    1.0000000000000002,     -1.5792073674658711, 0.72307369669319732,
    1.0,                    -0.99084631051895522,   1.0000000000000002,     -1.5525395455217972, 0.81770983534876995,
    1.0,                    -1.2315785357164371,    0.99999999999999989,    -1.5397408215410209, 0.90208099784756224,
    1.0,                    -1.3147208372422823,    0.99999999999999967,    -1.552048101905372,  0.9693917302239019,
};
// clang-format on

/* Each filter runs in its parallel form: the same transfer function as a constant plus one
   section per pole pair, each fed the input directly (the cascade's partial fractions), each with
   the cascade's denominator and a first-order numerator. The interpolation filter's sections then
   all see the stuffed zeros, which leave them two products each, and no section waits for
   another. */
template <size_t sections>
struct ParallelForm
{
    double direct = 0.0;
    std::array<double, sections> b0 {}, b1 {}, a1 {}, a2 {};
};

// From cascade sections (b0, b1, b2, a1, a2 each) whose poles are distinct complex pairs, as the
// elliptic designs' are. In w = 1/z: H(w) = direct + the sum over poles p of A_p / (1 - p w), with
// A_p = ((1 - p w) H(w)) at w = 1/p and direct = H at w -> infinity, the product of b2 / a2; a pole
// and its conjugate sum to (2 Re A - 2 Re (A conj p) w) / (1 + a1 w + a2 w^2).
template <size_t values>
ParallelForm<values / 5> parallelForm (const std::array<double, values>& c)
{
    using Complex = std::complex<double>;
    constexpr size_t sections = values / 5;
    ParallelForm<sections> form;
    form.direct = 1.0;
    for (size_t i = 0; i < sections; ++i)
        form.direct *= c[5 * i + 2] / c[5 * i + 4];

    for (size_t own = 0; own < sections; ++own)
    {
        const double a1 = c[5 * own + 3], a2 = c[5 * own + 4];
        const Complex p = (-a1 + std::sqrt (Complex (a1 * a1 - 4.0 * a2))) / 2.0;
        const Complex w = 1.0 / p;
        Complex numerator = 1.0, denominator = 1.0 - std::conj (p) * w;
        for (size_t i = 0; i < sections; ++i)
        {
            numerator *= c[5 * i] + c[5 * i + 1] * w + c[5 * i + 2] * w * w;
            if (i != own)
                denominator *= 1.0 + c[5 * i + 3] * w + c[5 * i + 4] * w * w;
        }
        const Complex residue = numerator / denominator;
        form.b0[own] = 2.0 * residue.real();
        form.b1[own] = -2.0 * (residue * std::conj (p)).real();
        form.a1[own] = a1;
        form.a2[own] = a2;
    }
    return form;
}

const ParallelForm<3> interpolationForm = parallelForm (interpolationCoefficients);
const ParallelForm<5> decimationForm = parallelForm (decimationCoefficients);

// One step of a parallel form, every section in transposed direct form II from the same input;
// state holds z1 of every section, then z2 of every section.
template <size_t sections>
double runParallel (const ParallelForm<sections>& f, std::array<double, 2 * sections>& state, double x) noexcept
{
    double sum = f.direct * x;
    for (size_t k = 0; k < sections; ++k)
    {
        const double y = f.b0[k] * x + state[k];
        state[k] = f.b1[k] * x - f.a1[k] * y + state[sections + k];
        state[sections + k] = -(f.a2[k] * y);
        sum += y;
    }
    return sum;
}

// The same step for an input of zero, whose products vanish.
template <size_t sections>
double runParallelOnZero (const ParallelForm<sections>& f, std::array<double, 2 * sections>& state) noexcept
{
    double sum = 0.0;
    for (size_t k = 0; k < sections; ++k)
    {
        const double y = state[k];
        state[k] = state[sections + k] - f.a1[k] * y;
        state[sections + k] = -(f.a2[k] * y);
        sum += y;
    }
    return sum;
}

// The fundamental gain table: levels 0 .. 32 in steps of 1/8.
constexpr int tableSteps = 8;
constexpr int tableSize = static_cast<int> (inputLimit) * tableSteps + 1;

float clampedCurve (float s) noexcept
{
    return EdgeSaturator::curve (std::clamp (s, -3.0f, 3.0f));
}

const std::array<float, tableSize>& fundamentalGainTable()
{
    static const std::array<float, tableSize> table = [] {
        std::array<float, tableSize> gains {};
        // At level 0, the slope at the bias.
        const double s = EdgeSaturator::bias;
        const double slope = ((27.0 + 3.0 * s * s) * (27.0 + 9.0 * s * s) - (27.0 * s + s * s * s) * 18.0 * s)
                           / ((27.0 + 9.0 * s * s) * (27.0 + 9.0 * s * s));
        gains[0] = static_cast<float> (slope);
        constexpr int points = 2048;
        for (int i = 1; i < tableSize; ++i)
        {
            const double level = static_cast<double> (i) / tableSteps;
            double sum = 0.0;
            for (int p = 0; p < points; ++p)
            {
                const double sine = std::sin (2.0 * pi * p / points);
                sum += clampedCurve (static_cast<float> (s + level * sine)) * sine;
            }
            gains[static_cast<size_t> (i)] = static_cast<float> (2.0 * sum / points / level);
        }
        return gains;
    }();
    return table;
}

const float curveAtBias = EdgeSaturator::curve (EdgeSaturator::bias);

// What the gain part leaves of the curve at an interpolated sample.
float rest (double interpolated, float gain) noexcept
{
    const auto u = static_cast<float> (interpolated);
    return clampedCurve (EdgeSaturator::bias + u) - curveAtBias - gain * u;
}
} // namespace

EdgeSaturator::EdgeSaturator()
{
    fundamentalGainTable();
}

float EdgeSaturator::fundamentalGain (float level) noexcept
{
    const auto& table = fundamentalGainTable();
    const float position = std::clamp (level, 0.0f, inputLimit) * tableSteps;
    const int index = std::min (static_cast<int> (position), tableSize - 2);
    const float fraction = position - static_cast<float> (index);
    return table[static_cast<size_t> (index)]
         + fraction * (table[static_cast<size_t> (index + 1)] - table[static_cast<size_t> (index)]);
}

void EdgeSaturator::prepare (double sampleRate) noexcept
{
    // Two one-poles at 100 Hz: the level follows a pick attack within a few milliseconds, and its
    // ripple at twice the note's frequency stays small enough to add no audible modulation.
    levelCoefficient = static_cast<float> (1.0 - std::exp (-2.0 * pi * 100.0 / sampleRate));
    reset();
}

void EdgeSaturator::reset() noexcept
{
    interpolation = {};
    decimation = {};
    power1 = power2 = 0.0f;
}

float EdgeSaturator::process (float input) noexcept
{
    const float u = std::clamp (input, -inputLimit, inputLimit);
    power1 += (u * u - power1) * levelCoefficient;
    power2 += (power1 - power2) * levelCoefficient;
    const float gain = fundamentalGain (std::sqrt (2.0f * power2));

    // Four times the rate: u then three zeros, the zero-stuffed signal scaled by 4 to keep its
    // level. The output is the decimation filter's value after the first sub-sample, the one
    // aligned with u, so the rest lags no more than the filters make it.
    const auto interpolated = runParallel (interpolationForm, interpolation, factor * static_cast<double> (u));
    const double out = runParallel (decimationForm, decimation, rest (interpolated, gain));
    for (int i = 1; i < factor; ++i)
        runParallel (decimationForm, decimation, rest (runParallelOnZero (interpolationForm, interpolation), gain));
    return gain * u + static_cast<float> (out);
}

} // namespace kerpow
