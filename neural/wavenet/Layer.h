#pragma once

#include "neural/Activations.h"
#include "neural/BlockMatrix.h"
#include "neural/Conv1D.h"
#include "neural/Conv1x1.h"
#include "neural/WeightCursor.h"
#include "neural/wavenet/BlendingActivation.h"
#include "neural/wavenet/FiLM.h"
#include "neural/wavenet/GatingActivation.h"
#include "neural/wavenet/LayerArrayParams.h"

#include <array>
#include <memory>
#include <optional>

namespace neural::wavenet
{

/** The eight points of a layer that may carry a FiLM stage, in their fixed (weight) order. */
enum class FiLMStage : int
{
    convPre = 0,
    convPost,
    inputMixinPre,
    inputMixinPost,
    activationPre,
    activationPost,
    layer1x1Post,
    head1x1Post,
};

constexpr int numFiLMStages = 8;

/** Description of one layer; a LayerArray fills it from its `LayerArrayParams` and the layer's index. */
struct LayerParams
{
    /** The shared settings of the array with the per-layer entries of layer `index`. */
    static LayerParams fromArray (const LayerArrayParams& array, int index);

    int condition_size = 1;
    int channels = 1;
    int bottleneck = 1;
    int kernel_size = 1;
    int dilation = 1;
    activations::ActivationConfig activation_config;
    GatingMode gating_mode = GatingMode::NONE;
    int groups_input = 1;
    int groups_input_mixin = 1;
    Layer1x1Params layer1x1;
    Head1x1Params head1x1;
    activations::ActivationConfig secondary_activation_config;
    std::array<FiLMParams, numFiLMStages> films; // indexed by FiLMStage
};

/**
 * One WaveNet layer: a dilated causal convolution of the residual stream plus a 1x1 mix of the
 * condition, an activation (plain, gated or blended), and optional 1x1 projections back onto the
 * residual stream (layer1x1) and onto the head sum (head1x1); any of eight points may be modulated
 * by the condition through a FiLM stage.
 *
 * With B the bottleneck and G = 2 for a gated or blended layer (else 1), the convolution and the
 * mix produce G * B rows; the activated block A is the top B rows of `pre_activation`.
 *
 * The only state carried between blocks is the convolution's history. Model thread only.
 */
class Layer
{
public:
    /** Builds conv, input_mixin, activation, layer1x1, head1x1, the gating object and the FiLM
        stages, in that order. Throws std::invalid_argument for an inactive layer1x1 whose bottleneck
        differs from channels, a layer1x1 or head1x1 post FiLM without its 1x1, or a gated layer
        with a bottleneck below 1; the convolutions' own errors propagate. Allocates. */
    explicit Layer (const LayerParams& params);

    /** Throws what the constructor throws for these parameters (its shape errors, in the same
        order), without allocating: a loader checks a whole configuration before building it. */
    static void checkShape (const LayerParams& params);

    /** conv; input_mixin; layer1x1 and head1x1 when present; each present FiLM in stage order.
        Loading thread. */
    void setWeights (WeightCursor& weights);

    /** Sizes every buffer and sub-layer for blocks of up to n frames; silences the convolution's
        history. Allocates: preparation thread only. */
    void setMaxBlockSize (int n);

    /** Runs the layer on the first n frames of input (channels rows) with condition
        (condition_size rows). Audio thread; never allocates. */
    void process (const ConstBlockView& input, const ConstBlockView& condition, int n) noexcept;

    /** `process`, then the layer's head contribution added to the first n frames of headSum
        (`getHeadRows()` rows): the same sums, the same bits. A layer that `isSinglePass()` computes
        them in one pass over tiles of frames and leaves `getHeadContribution` unwritten; any other
        adds in the activation's own pass where the contribution is the activated block. Audio
        thread; never allocates. */
    void processAddingHead (const ConstBlockView& input, const ConstBlockView& condition, BlockView headSum,
                            int n) noexcept;

    /** For a layer that `isSinglePass()`: where its next n input frames go (channels floats a
        frame), so that the layer before it can compute its output there instead of a copy being
        made. Never allocates. */
    float* reserveInput (int n) noexcept { return conv.reserveInput (n); }

    /** `processAddingHead` for a layer that `isSinglePass()`, on the n frames of input, or with
        input null on those already written where `reserveInput` pointed. The residual stream
        after the layer goes to output (channels floats a frame, not overlapping the input: it may
        be the next layer's reserved input), or to `getLayerOutput()` when output is null; returns
        where it went. headSum has bottleneck rows, its frames bottleneck floats apart. Audio
        thread; never allocates. */
    const float* processSinglePass (const ConstBlockView* input, const ConstBlockView& condition, float* headSum,
                                    float* output, int n) noexcept;

    /** channels x maxBlockSize: the residual stream after this layer. */
    const BlockMatrix& getLayerOutput() const noexcept { return layer_output; }

    /** The first n frames of this layer's contribution to the head sum (`getHeadRows()` rows):
        `pre_activation` itself when `head_is_pre_activation`, else `head_output`. Written by
        `process`, and by `processAddingHead` unless the layer `isSinglePass()`. */
    Eigen::Block<const BlockMatrix, Eigen::Dynamic, Eigen::Dynamic, true> getHeadContribution (int n) const noexcept
    {
        return head_is_pre_activation ? pre_activation.leftCols (n) : head_output.leftCols (n);
    }

    /** Rows of the head contribution: head1x1's output channels, else the bottleneck. */
    int getHeadRows() const noexcept { return head1x1 ? head1x1->getOutChannels() : bottleneck; }

    bool headIsPreActivation() const noexcept { return head_is_pre_activation; }

    /** True for the common form the kernels compute whole (Tanh, no gating, no FiLM, a full
        layer1x1 and no head1x1, as many channels as the bottleneck and a width the kernels take). */
    bool isSinglePass() const noexcept { return single_pass; }
    GatingMode getGatingMode() const noexcept { return gating_mode; }
    int getChannels() const noexcept { return conv.getInChannels(); }
    int getBottleneck() const noexcept { return bottleneck; }

    Conv1D& getConv() noexcept { return conv; }
    const Conv1D& getConv() const noexcept { return conv; }
    bool hasLayer1x1() const noexcept { return layer1x1.has_value(); }
    bool hasHead1x1() const noexcept { return head1x1.has_value(); }
    bool hasFiLM (FiLMStage stage) const noexcept { return film (stage).has_value(); }

private:
    void run (const ConstBlockView& input, const ConstBlockView& condition, int n, BlockView* headSum) noexcept;

    std::optional<FiLM>& film (FiLMStage stage) noexcept { return films[static_cast<size_t> (stage)]; }
    const std::optional<FiLM>& film (FiLMStage stage) const noexcept { return films[static_cast<size_t> (stage)]; }

    Conv1D conv;
    Conv1x1 input_mixin;
    std::optional<Conv1x1> layer1x1;
    std::optional<Conv1x1> head1x1;
    std::shared_ptr<activations::Activation> activation;
    GatingMode gating_mode;
    int bottleneck;
    bool head_is_pre_activation;
    bool single_pass = false;
    std::optional<GatingActivation> gating;
    std::optional<BlendingActivation> blending;
    std::array<std::optional<FiLM>, numFiLMStages> films;
    BlockMatrix pre_activation;
    BlockMatrix layer_output;
    BlockMatrix head_output;
};

} // namespace neural::wavenet
