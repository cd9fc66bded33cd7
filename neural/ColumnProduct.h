#pragma once

#include "neural/dispatch/Dispatch.h"

#include <Eigen/Dense>

namespace neural
{

/** One product of a sum: weight (rows x cols, column-major, leading dimension rows) times the
    columns of a column-major block whose columns lie inStride floats apart. */
using dispatch::ColumnTerm;

/** The product term of a weight matrix over a block's columns. */
inline ColumnTerm columnTerm (const Eigen::MatrixXf& weight, const float* in, Eigen::Index inStride) noexcept
{
    return { weight.data(), weight.cols(), in, inStride };
}

/**
 * out(:, t) = sum over the terms of weight * in(:, t), then + bias when bias is not null, then
 * + addend(:, t) when addend is not null (columns addendStride floats apart), for the columns
 * t = 0 .. n-1 of a column-major block of `rows` rows whose columns lie outStride floats apart.
 * Adding a following sum here saves a pass over the block and gives the same bits as adding it
 * afterwards. Runs the kernel of the instruction set level chosen at load (neural/dispatch).
 *
 * Every column is computed the same way (terms in order, input channels ascending), so a frame's
 * result never depends on the block length or on where the frame falls in the block. Eigen's own
 * product picks a different kernel (and so a different rounding) for one column, a few columns and
 * many columns, which would make a model's output depend on the host's block size.
 *
 * Audio thread; never allocates. The inputs and the addend must not overlap out.
 */
inline void multiplyColumns (const ColumnTerm* terms, int numTerms, Eigen::Index rows, const float* bias, float* out,
                             Eigen::Index outStride, Eigen::Index n, const float* addend = nullptr,
                             Eigen::Index addendStride = 0) noexcept
{
    dispatch::kernels().multiplyColumns (terms, numTerms, rows, bias, addend, addendStride, out, outStride, n);
}

} // namespace neural
