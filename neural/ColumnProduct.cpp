/*
 * Computes out(:, t) as the sum over all terms of weight times that term's input column, plus the
 * bias when given, for frames 0..n-1, with a fixed order of additions for every output value. Rows
 * go in runs of sixteen, then eight, through chunkRowsOverFrames and chunkColumns, and the last
 * rows (fewer than eight) go through a scalar loop. Frames go four at a time, then one at a time,
 * so each weight chunk is loaded once per four frames.
 */
#include "neural/ColumnProduct.h"

namespace neural
{

namespace
{
// Output rows are handled in chunks of eight (one AVX register, two SSE registers), up to two
// chunks and four frames at a time: each weight chunk is then loaded once per four frames and
// each input value broadcast once per sixteen rows.
constexpr Eigen::Index chunkRows = 8;
using Chunk = Eigen::Matrix<float, chunkRows, 1>;
using ChunkMap = Eigen::Map<Chunk, Eigen::Unaligned>;
using ConstChunkMap = Eigen::Map<const Chunk, Eigen::Unaligned>;

// Accumulates chunks*8 rows from r0 for frames t..t+frames-1. Sums start at zero, take the terms
// in order and input channels ascending, then the bias, so each value is built in the same order
// as in the one-frame case and in the scalar tail.
template <int chunks, int frames>
inline void chunkColumns (const ColumnTerm* terms, int numTerms, const Eigen::VectorXf* bias, float* out,
                          Eigen::Index outStride, Eigen::Index r0, Eigen::Index t) noexcept
{
    Chunk sums[chunks][frames];
    for (int c = 0; c < chunks; ++c)
        for (int f = 0; f < frames; ++f)
            sums[c][f].setZero();

    for (int term = 0; term < numTerms; ++term)
    {
        const Eigen::MatrixXf& weight = *terms[term].weight;
        const Eigen::Index rows = weight.rows();
        const Eigen::Index stride = terms[term].inStride;
        const float* x = terms[term].in + t * stride;
        for (Eigen::Index i = 0; i < weight.cols(); ++i)
        {
            Chunk column[chunks];
            // Column i of a column-major weight starts i*rows floats in, and r0 + c*8 picks the
            // chunk: rows 20, i 2, r0 0, c 1 gives offset 48.
            for (int c = 0; c < chunks; ++c)
                column[c] = ConstChunkMap (weight.data() + i * rows + r0 + c * chunkRows);
            for (int f = 0; f < frames; ++f)
            {
                // Frame f of this term's input lies f*stride floats after x, and channel i sits at
                // offset i within it.
                const float value = x[f * stride + i];
                for (int c = 0; c < chunks; ++c)
                    sums[c][f] += column[c] * value;
            }
        }
    }

    for (int c = 0; c < chunks; ++c)
        for (int f = 0; f < frames; ++f)
        {
            if (bias != nullptr)
                sums[c][f] += ConstChunkMap (bias->data() + r0 + c * chunkRows);
            // Column t+f of out starts (t+f)*outStride floats in; the unaligned map allows any
            // stride.
            ChunkMap { out + (t + f) * outStride + r0 + c * chunkRows } = sums[c][f];
        }
}

template <int chunks>
inline void chunkRowsOverFrames (const ColumnTerm* terms, int numTerms, const Eigen::VectorXf* bias, float* out,
                                 Eigen::Index outStride, Eigen::Index r0, Eigen::Index n) noexcept
{
    // With n = 6: one four-frame call at t = 0, then single-frame calls at t = 4 and t = 5.
    Eigen::Index t = 0;
    for (; t + 4 <= n; t += 4)
        chunkColumns<chunks, 4> (terms, numTerms, bias, out, outStride, r0, t);
    for (; t < n; ++t)
        chunkColumns<chunks, 1> (terms, numTerms, bias, out, outStride, r0, t);
}
} // namespace

void multiplyColumns (const ColumnTerm* terms, int numTerms, const Eigen::VectorXf* bias, float* out,
                      Eigen::Index outStride, Eigen::Index n) noexcept
{
    // With no terms nothing is written, not even the bias.
    if (numTerms < 1)
        return;
    // The first term's row count sets the output rows, so every term's weight must have this many
    // rows.
    const Eigen::Index rows = terms[0].weight->rows();

    Eigen::Index r0 = 0;
    // With 28 rows: rows 0..15 as one pair of chunks, 16..23 as one chunk, and 24..27 in the
    // scalar loop below.
    for (; r0 + 2 * chunkRows <= rows; r0 += 2 * chunkRows)
        chunkRowsOverFrames<2> (terms, numTerms, bias, out, outStride, r0, n);
    for (; r0 + chunkRows <= rows; r0 += chunkRows)
        chunkRowsOverFrames<1> (terms, numTerms, bias, out, outStride, r0, n);

    // Remaining rows (fewer than a chunk), one value at a time in the same order.
    for (Eigen::Index r = r0; r < rows; ++r)
        for (Eigen::Index t = 0; t < n; ++t)
        {
            float sum = 0.0f;
            for (int term = 0; term < numTerms; ++term)
            {
                const Eigen::MatrixXf& weight = *terms[term].weight;
                const float* x = terms[term].in + t * terms[term].inStride;
                for (Eigen::Index i = 0; i < weight.cols(); ++i)
                    sum += weight (r, i) * x[i];
            }
            if (bias != nullptr)
                sum += (*bias) (r);
            out[t * outStride + r] = sum;
        }
}

} // namespace neural
