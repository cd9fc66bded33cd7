/*
 * Chains the layers of one array over a shared residual stream. rechannel maps the input to
 * channels rows, each layer in turn adds its head share into head_inputs, and head_rechannel
 * convolves that sum into the head output. Weights are read in the same order that blocks run. run
 * passes a raw residual pointer from layer to layer, so single-pass layers can write straight into
 * the next layer's history instead of into a copy.
 */
#include "neural/wavenet/LayerArray.h"

namespace neural::wavenet
{

void LayerArray::checkShape (const LayerArrayParams& p)
{
    // Same order as the constructor, so the first error thrown is the one construction would
    // raise.
    Conv1x1::checkShape (p.input_size, p.channels, 1);
    Conv1D::checkShape (p.headInputChannels(), p.head_size, p.head_kernel_size, p.head_dilation, 1);
    for (int i = 0; i < p.numLayers(); ++i)
        Layer::checkShape (LayerParams::fromArray (p, i));
}

LayerArray::LayerArray (const LayerArrayParams& p)
    : rechannel (p.input_size, p.channels, false, 1),
      head_rechannel (p.headInputChannels(), p.head_size, p.head_kernel_size, p.head_bias, p.head_dilation, 1),
      headInputRows (p.headInputChannels())
{
    // Reserving first lets the vector grow only once while the layers are built.
    layers.reserve (static_cast<size_t> (p.numLayers()));
    for (int i = 0; i < p.numLayers(); ++i)
        layers.emplace_back (LayerParams::fromArray (p, i));
}

void LayerArray::setWeights (WeightCursor& weights)
{
    rechannel.setWeights (weights);
    for (auto& layer : layers)
        layer.setWeights (weights);
    head_rechannel.setWeights (weights);
}

void LayerArray::setMaxBlockSize (int n)
{
    rechannel.setMaxBlockSize (n);
    head_rechannel.setMaxBlockSize (n);
    for (auto& layer : layers)
        layer.setMaxBlockSize (n);
    array_output.setZero (getChannels(), n);
    head_inputs.setZero (headInputRows, n);
}

void LayerArray::clearHeadInputs (int n) noexcept
{
    head_inputs.leftCols (n).setZero();
}

void LayerArray::process (const ConstBlockView& input, const ConstBlockView& condition, int n) noexcept
{
    run (input, condition, n);
}

void LayerArray::process (const ConstBlockView& input, const ConstBlockView& headInput, const ConstBlockView& condition,
                          int n) noexcept
{
    // The model guarantees the preceding head output has exactly R rows.
    head_inputs.leftCols (n) = headInput.topLeftCorner (headInputRows, n);
    run (input, condition, n);
}

void LayerArray::run (const ConstBlockView& input, const ConstBlockView& condition, int n) noexcept
{
    rechannel.process (input, n);

    // A single-pass layer followed by another computes its output straight into the next one's
    // history, and the last one into the array's output: the same sums, no copies in between.
    const auto rows = getChannels();
    const auto view = [rows, n] (const float* frames) {
        return ConstBlockView (Eigen::Map<const Eigen::MatrixXf> (frames, rows, n));
    };
    const float* residual = rechannel.getOutput().data();
    // True when the previous single-pass layer already wrote this layer's input through
    // reserveInput, so it is passed as null.
    bool residualIsReserved = false; // already in the current layer's history
    for (size_t i = 0; i < layers.size(); ++i)
    {
        auto& layer = layers[i];
        if (layer.isSinglePass())
        {
            const auto residualFrames = view (residual);
            const bool last = i + 1 == layers.size();
            const bool nextReserves = ! last && layers[i + 1].isSinglePass();
            // Example with three single-pass layers: layer 0 writes into layer 1's reserved input,
            // layer 1 into layer 2's, and layer 2 into array_output. A general layer next leaves
            // output null, so the result lands in layer_output.
            float* output = last ? array_output.data() : nextReserves ? layers[i + 1].reserveInput (n) : nullptr;
            // A single-pass layer has no head1x1, and every layer shares the array's head1x1
            // setting, so head_inputs here has bottleneck rows, as the kernel expects.
            residual = layer.processSinglePass (residualIsReserved ? nullptr : &residualFrames, condition,
                                                head_inputs.data(), output, n);
            residualIsReserved = nextReserves;
        }
        else
        {
            layer.processAddingHead (view (residual), condition, head_inputs, n);
            residual = layer.getLayerOutput().data();
            residualIsReserved = false;
        }
    }

    // Copies unless the last layer wrote array_output itself; with no layers, this copies
    // rechannel's output.
    if (residual != array_output.data())
        array_output.leftCols (n) = view (residual);
    head_rechannel.process (head_inputs.leftCols (n), n);
}

std::int64_t LayerArray::getReceptiveExtent() const noexcept
{
    // Widened before multiplying so that kernel size times dilation cannot overflow int. Example:
    // kernel 3, dilation 4 reaches back 8 frames.
    const auto reach = [] (const Conv1D& conv) {
        return std::int64_t { conv.getKernelSize() - 1 } * std::int64_t { conv.getDilation() };
    };
    std::int64_t extent = reach (head_rechannel);
    for (const auto& layer : layers)
        extent += reach (layer.getConv());
    return extent;
}

} // namespace neural::wavenet
