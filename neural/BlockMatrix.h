#pragma once

#include <Eigen/Dense>

namespace neural
{

/**
 * Block convention inside the model engine: a signal block is a column-major float matrix with one
 * row per channel and one column per frame, sized for the maximum block. After a call for n frames
 * only the first n columns are meaningful.
 */
using BlockMatrix = Eigen::MatrixXf;

/**
 * Read-only view of (the leading columns of) a block: pointer, rows, columns and column stride.
 * It binds without copying to a whole `BlockMatrix`, to `leftCols`/`topRows`/`block` views of one
 * and to an `Eigen::Map`. Binding anything else (a sum expression, a row-major or row view) makes
 * Eigen build a temporary copy, which allocates: never do that on the audio thread.
 */
using ConstBlockView = Eigen::Ref<const Eigen::MatrixXf>;

/** Writable view of (the leading columns of) a block; binds only without copying. */
using BlockView = Eigen::Ref<Eigen::MatrixXf>;

} // namespace neural
