#pragma once

#include <Eigen/Dense>

namespace neural
{

/** One product of a sum: weight (rows x inputs) times the columns of a column-major block whose
    columns lie inStride floats apart. */
struct ColumnTerm
{
    const Eigen::MatrixXf* weight = nullptr;
    const float* in = nullptr;
    Eigen::Index inStride = 0;
};

/**
 * out(:, t) = sum over the terms of weight * in(:, t), then + bias when bias is not null, for the
 * columns t = 0 .. n-1 of a column-major block whose columns lie outStride floats apart. All terms
 * share the same row count.
 *
 * Every column is computed the same way (terms in order, input channels ascending), so a frame's
 * result never depends on the block length or on where the frame falls in the block. Eigen's own
 * product picks a different kernel (and so a different rounding) for one column, a few columns and
 * many columns, which would make a model's output depend on the host's block size.
 *
 * Audio thread; never allocates. The inputs must not overlap out.
 */
void multiplyColumns (const ColumnTerm* terms, int numTerms, const Eigen::VectorXf* bias, float* out,
                      Eigen::Index outStride, Eigen::Index n) noexcept;

} // namespace neural
