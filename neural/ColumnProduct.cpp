#include "neural/ColumnProduct.h"

namespace neural
{

namespace
{
// Output rows are handled eight at a time (one AVX register, two SSE registers) and, for those,
// four frames at a time so that each weight chunk is loaded once per four frames.
constexpr Eigen::Index chunkRows = 8;
using Chunk = Eigen::Matrix<float, chunkRows, 1>;
using ChunkMap = Eigen::Map<Chunk, Eigen::Unaligned>;
using ConstChunkMap = Eigen::Map<const Chunk, Eigen::Unaligned>;

template <int frames>
inline void chunkColumns (const ColumnTerm* terms, int numTerms, const Eigen::VectorXf* bias, float* out,
                          Eigen::Index outStride, Eigen::Index r0, Eigen::Index t) noexcept
{
    Chunk sums[frames];
    for (int f = 0; f < frames; ++f)
        sums[f].setZero();

    for (int term = 0; term < numTerms; ++term)
    {
        const Eigen::MatrixXf& weight = *terms[term].weight;
        const Eigen::Index rows = weight.rows();
        const float* x = terms[term].in + t * terms[term].inStride;
        for (Eigen::Index i = 0; i < weight.cols(); ++i)
        {
            const Chunk column = ConstChunkMap (weight.data() + i * rows + r0);
            for (int f = 0; f < frames; ++f)
                sums[f] += column * x[f * terms[term].inStride + i];
        }
    }

    for (int f = 0; f < frames; ++f)
    {
        if (bias != nullptr)
            sums[f] += ConstChunkMap (bias->data() + r0);
        ChunkMap { out + (t + f) * outStride + r0 } = sums[f];
    }
}
} // namespace

void multiplyColumns (const ColumnTerm* terms, int numTerms, const Eigen::VectorXf* bias, float* out,
                      Eigen::Index outStride, Eigen::Index n) noexcept
{
    if (numTerms < 1)
        return;
    const Eigen::Index rows = terms[0].weight->rows();

    Eigen::Index r0 = 0;
    for (; r0 + chunkRows <= rows; r0 += chunkRows)
    {
        Eigen::Index t = 0;
        for (; t + 4 <= n; t += 4)
            chunkColumns<4> (terms, numTerms, bias, out, outStride, r0, t);
        for (; t < n; ++t)
            chunkColumns<1> (terms, numTerms, bias, out, outStride, r0, t);
    }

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
