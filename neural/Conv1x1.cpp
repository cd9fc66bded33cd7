/*
 * Checks the group split before anything allocates, reads the grouped weights and optional bias
 * from a cursor, and multiplies each block either element-wise by the diagonal (one channel per
 * group) or through multiplyColumns with a single term. process writes into the layer's own
 * output; processAdding writes into the caller's block and adds the addend there.
 */
#include "neural/Conv1x1.h"

#include "neural/ColumnProduct.h"
#include "neural/GroupedLayout.h"

namespace neural
{

namespace
{
int checkedGroups (int inChannels, int outChannels, int groups)
{
    // Runs in the initializer list, before the weight matrix allocates.
    checkGroupSplit (inChannels, outChannels, groups);
    return groups;
}
} // namespace

Conv1x1::Conv1x1 (int inChannels, int outChannels, bool bias_, int groups_)
    : groups (checkedGroups (inChannels, outChannels, groups_)),
      hasBias (bias_),
      depthwise (inChannels == outChannels && inChannels == groups_)
{
    weight.setZero (outChannels, inChannels);
    if (hasBias)
        bias.setZero (outChannels);
    if (depthwise)
        diagonal.setZero (outChannels);
}

void Conv1x1::setWeights (WeightCursor& weights)
{
    forEachGroupedEntry (getInChannels(), getOutChannels(), groups,
                         [&] (int row, int column) { weight (row, column) = weights.next(); });
    if (hasBias)
        for (Eigen::Index c = 0; c < bias.size(); ++c)
            bias (c) = weights.next();
    if (depthwise)
        diagonal = weight.diagonal();
}

void Conv1x1::setMaxBlockSize (int n)
{
    // Not cleared: columns hold nothing meaningful until process writes them.
    output.resize (getOutChannels(), n);
}

void Conv1x1::process (const ConstBlockView& input, int n) noexcept
{
    multiply (input, n, nullptr, output.leftCols (n));
}

void Conv1x1::processAdding (const ConstBlockView& input, int n, const ConstBlockView& addend, BlockView out) noexcept
{
    multiply (input, n, &addend, out.leftCols (n));
}

void Conv1x1::multiply (const ConstBlockView& input, int n, const ConstBlockView* addend, BlockView out) noexcept
{
    if (depthwise)
    {
        // Bias first, then addend: the same order as the multiplyColumns path.
        out.array() = input.leftCols (n).array().colwise() * diagonal.array();
        if (hasBias)
            out.colwise() += bias;
        if (addend != nullptr)
            out += addend->leftCols (n);
        return;
    }
    // One term: the whole weight over input columns that lie outerStride floats apart.
    const ColumnTerm term = columnTerm (weight, input.data(), input.outerStride());
    multiplyColumns (&term, 1, getOutChannels(), hasBias ? bias.data() : nullptr, out.data(), out.outerStride(), n,
                     addend != nullptr ? addend->data() : nullptr, addend != nullptr ? addend->outerStride() : 0);
}

} // namespace neural
