/*
 * Builds and runs one WaveNet layer from LayerParams. The constructor creates the dilated
 * convolution, the condition mix, the optional 1x1 projections, the gating or blending object and
 * every active FiLM stage, and checkShape throws the same shape errors without building anything.
 * setWeights and setMaxBlockSize walk the sub-layers in one fixed order. processAddingHead chooses
 * between two paths: processSinglePass hands raw pointers to a fused dispatch kernel, while run
 * goes step by step through pre_activation, layer_output and head_output. Both paths add the
 * layer's head share into the caller's head sum; process runs the general path with no head sum.
 */
#include "neural/wavenet/Layer.h"

#include "neural/dispatch/Dispatch.h"

#include <stdexcept>
#include <string>

namespace neural::wavenet
{

// Index is not range-checked here, so it must be below array.numLayers(); the LayerArrayParams
// constructor makes every per-layer vector exactly as long as dilations.
LayerParams LayerParams::fromArray (const LayerArrayParams& array, int index)
{
    const auto i = static_cast<size_t> (index);
    LayerParams p;
    p.condition_size = array.condition_size;
    p.channels = array.channels;
    p.bottleneck = array.bottleneck;
    p.kernel_size = array.kernel_sizes[i];
    p.dilation = array.dilations[i];
    p.activation_config = array.activation_configs[i];
    p.gating_mode = array.gating_modes[i];
    p.groups_input = array.groups_input;
    p.groups_input_mixin = array.groups_input_mixin;
    p.layer1x1 = array.layer1x1;
    p.head1x1 = array.head1x1;
    p.secondary_activation_config = array.secondary_activation_configs[i];
    // The order must follow FiLMStage's enumerators, because every other use indexes films by
    // stage.
    p.films = { array.conv_pre_film,         array.conv_post_film,      array.input_mixin_pre_film,
                array.input_mixin_post_film, array.activation_pre_film, array.activation_post_film,
                array.layer1x1_post_film,    array.head1x1_post_film };
    return p;
}

namespace
{
// Applies only to a layer without layer1x1, where the activated block goes straight into the
// residual sum.
void requireLayer1x1Fit (const LayerParams& p)
{
    // The activated block then feeds the residual sum directly, so its rows must match.
    if (p.bottleneck != p.channels)
        throw std::invalid_argument ("When layer1x1.active is false, bottleneck (" + std::to_string (p.bottleneck)
                                     + ") must equal channels (" + std::to_string (p.channels) + ")");
    if (p.films[static_cast<size_t> (FiLMStage::layer1x1Post)].active)
        throw std::invalid_argument ("layer1x1_post_film cannot be active when layer1x1 is not active");
}

// A head1x1 post FiLM has nothing to modulate when there is no head1x1.
void requireHead1x1ForItsFiLM (const LayerParams& p)
{
    if (p.films[static_cast<size_t> (FiLMStage::head1x1Post)].active)
        throw std::invalid_argument ("Do not use post-head 1x1 FiLM if there is no head 1x1");
}

/** The rows of the dilated convolution's output: the bottleneck, twice over when gated. */
int gatedRows (const LayerParams& p)
{
    // Example: bottleneck 8 gives 16 rows when GATED or BLENDED and 8 rows when NONE.
    return gatingRowMultiplier (p.gating_mode) * p.bottleneck;
}

/** The rows each FiLM stage modulates, in stage order. */
std::array<int, numFiLMStages> filmRows (const LayerParams& p)
{
    // Each entry is the row count of the block that stage sees, in FiLMStage order: the input
    // before the convolution, the G*B sums after it, the condition before the mix, the G*B mix
    // output, the G*B pre-activation, the B-row activated block, the channels-row projection, and
    // the head projection.
    const int gated = gatedRows (p);
    return { p.channels, gated, p.condition_size, gated, gated, p.bottleneck, p.channels, p.head1x1.out_channels };
}
} // namespace

void Layer::checkShape (const LayerParams& p)
{
    // Follows the constructor's order (conv, input_mixin, layer1x1, head1x1, gating, then FiLMs),
    // so the first error thrown is the one construction would throw.
    Conv1D::checkShape (p.channels, gatedRows (p), p.kernel_size, p.dilation, p.groups_input);
    Conv1x1::checkShape (p.condition_size, gatedRows (p), p.groups_input_mixin);
    if (p.layer1x1.active)
        Conv1x1::checkShape (p.bottleneck, p.channels, p.layer1x1.groups);
    else
        requireLayer1x1Fit (p);
    if (p.head1x1.active)
        Conv1x1::checkShape (p.bottleneck, p.head1x1.out_channels, p.head1x1.groups);
    else
        requireHead1x1ForItsFiLM (p);
    if (p.gating_mode == GatingMode::GATED)
        GatingActivation::checkChannels (p.bottleneck);
    const auto rows = filmRows (p);
    for (int s = 0; s < numFiLMStages; ++s)
    {
        const auto& film = p.films[static_cast<size_t> (s)];
        if (film.active)
            Conv1x1::checkShape (p.condition_size, (film.shift ? 2 : 1) * rows[static_cast<size_t> (s)], film.groups);
    }
}

// Only conv is given a bias (true), and input_mixin gets none (false), so their sum carries a
// single bias per row.
Layer::Layer (const LayerParams& p)
    : conv (p.channels, gatedRows (p), p.kernel_size, true, p.dilation, p.groups_input),
      input_mixin (p.condition_size, gatedRows (p), false, p.groups_input_mixin),
      gating_mode (p.gating_mode),
      bottleneck (p.bottleneck)
{
    const auto& stage = p.films;
    const auto filmParams = [&stage] (FiLMStage s) -> const FiLMParams& { return stage[static_cast<size_t> (s)]; };

    // This same activation object is handed to the gating or blending object below as its primary
    // activation.
    activation = activations::makeActivation (p.activation_config);

    if (p.layer1x1.active)
    {
        layer1x1.emplace (p.bottleneck, p.channels, true, p.layer1x1.groups);
    }
    else
    {
        // Checked again here so that a layer built without a prior checkShape still rejects the
        // configuration.
        requireLayer1x1Fit (p);
    }

    if (p.head1x1.active)
        head1x1.emplace (p.bottleneck, p.head1x1.out_channels, true, p.head1x1.groups);
    else
        requireHead1x1ForItsFiLM (p);

    // With no head1x1 and no gating, pre_activation has exactly B rows, all of them activated, so
    // the head share is read from pre_activation directly and no copy into head_output is made.
    head_is_pre_activation = ! head1x1 && gating_mode == GatingMode::NONE;

    if (gating_mode == GatingMode::GATED)
        gating.emplace (activation, activations::makeActivation (p.secondary_activation_config), bottleneck);
    else if (gating_mode == GatingMode::BLENDED)
        blending.emplace (activation, activations::makeActivation (p.secondary_activation_config), bottleneck);

    bool anyFiLM = false;
    const auto dims = filmRows (p);
    for (int s = 0; s < numFiLMStages; ++s)
    {
        const auto& params = filmParams (static_cast<FiLMStage> (s));
        anyFiLM = anyFiLM || params.active;
        // Each stage's 1x1 maps the condition onto the row count from filmRows, so a stage's
        // weights depend on where it sits.
        if (params.active)
            films[static_cast<size_t> (s)].emplace (p.condition_size, dims[static_cast<size_t> (s)], params);
    }

    // Every condition the fused Tanh kernel depends on: one activation, no FiLM, a layer1x1 and
    // convolutions that are not depthwise, no head1x1, and channels equal to bottleneck. With all
    // of these, the residual, the activated block and the head sum share one row count, which
    // dispatch must also accept.
    single_pass = p.activation_config.type == activations::ActivationType::Tanh && gating_mode == GatingMode::NONE
               && ! anyFiLM && layer1x1 && ! layer1x1->isDepthwise() && ! head1x1 && ! conv.isDepthwise()
               && ! input_mixin.isDepthwise() && p.bottleneck == p.channels && dispatch::tanhLayerTakes (p.channels);
}

void Layer::setWeights (WeightCursor& weights)
{
    // The cursor is consumed in sequence, so reordering these calls would misread every later
    // weight.
    conv.setWeights (weights);
    input_mixin.setWeights (weights);
    if (layer1x1)
        layer1x1->setWeights (weights);
    if (head1x1)
        head1x1->setWeights (weights);
    for (auto& stage : films)
        if (stage)
            stage->setWeights (weights);
}

void Layer::setMaxBlockSize (int n)
{
    conv.setMaxBlockSize (n);
    input_mixin.setMaxBlockSize (n);
    if (layer1x1)
        layer1x1->setMaxBlockSize (n);
    if (head1x1)
        head1x1->setMaxBlockSize (n);
    for (auto& stage : films)
        if (stage)
            stage->setMaxBlockSize (n);
    if (blending)
        blending->setMaxBlockSize (n);

    // G*B rows. Example: bottleneck 8 gated gives 16 rows by n frames, and only the top 8 are the
    // activated block.
    pre_activation.setZero (gatingRowMultiplier (gating_mode) * bottleneck, n);
    layer_output.setZero (conv.getInChannels(), n);
    head_output.setZero (getHeadRows(), n);
}

void Layer::process (const ConstBlockView& input, const ConstBlockView& condition, int n) noexcept
{
    // A null head sum means run adds nothing to a head sum; the contribution is still left
    // readable through getHeadContribution.
    run (input, condition, n, nullptr);
}

void Layer::processAddingHead (const ConstBlockView& input, const ConstBlockView& condition, BlockView headSum,
                               int n) noexcept
{
    // The kernel adds into whole columns of the head sum; a view into a taller block goes the
    // general way. (The input may be any view: it is copied into the history first.)
    if (single_pass && headSum.outerStride() == bottleneck)
        processSinglePass (&input, condition, headSum.data(), nullptr, n);
    else
        run (input, condition, n, &headSum);
}

const float* Layer::processSinglePass (const ConstBlockView* input, const ConstBlockView& condition, float* headSum,
                                       float* output, int n) noexcept
{
    // With no target given, the residual goes to layer_output, so getLayerOutput() is valid
    // afterwards.
    if (output == nullptr)
        output = layer_output.data();
    // Given input, the frames are first written into the convolution's history. With null input
    // they were already written where reserveInput pointed, and only the taps are gathered.
    const ColumnTerm* const taps = input != nullptr ? conv.writeTaps (*input, n) : conv.reservedTaps (n);
    const int numTaps = conv.getKernelSize();
    dispatch::TanhLayerBlock block;
    block.taps = taps;
    block.numTaps = numTaps;
    block.convBias = conv.getHasBias() ? conv.getBias().data() : nullptr;
    // The mix is passed as a weight plus condition columns, so the kernel computes it inside the
    // same pass instead of through input_mixin's output buffer.
    block.condition = columnTerm (input_mixin.getWeight(), condition.data(), condition.outerStride());
    // Dereferenced without a check: single_pass is only set when layer1x1 exists.
    block.projection = layer1x1->getWeight().data();
    block.projectionBias = layer1x1->getHasBias() ? layer1x1->getBias().data() : nullptr;
    block.input = taps[numTaps - 1].in; // the newest tap is the current block itself
    block.output = output;
    block.headSum = headSum;
    // Also the channel count, because single_pass requires bottleneck == channels.
    block.channels = bottleneck;
    dispatch::kernels().tanhLayer (block, n);
    // Moves the history on by n frames only after the kernel has read every tap of this block.
    conv.advance (n);
    return output;
}

void Layer::run (const ConstBlockView& input, const ConstBlockView& condition, int n, BlockView* headSum) noexcept
{
    // Condition mix first, the condition optionally modulated by itself: the convolution then adds
    // it to its sums while they are still in registers.
    if (auto& pre = film (FiLMStage::inputMixinPre))
    {
        pre->process (condition, condition, n);
        // The mix reads the modulated copy of the condition, while every later FiLM stage still
        // receives the raw condition.
        input_mixin.process (pre->getOutput().leftCols (n), n);
    }
    else
    {
        input_mixin.process (condition, n);
    }
    // A view into input_mixin's output, so the post FiLM below modulates it in place.
    auto mixed = input_mixin.getOutput().leftCols (n);
    if (auto& post = film (FiLMStage::inputMixinPost))
        post->processInPlace (mixed, condition, n);

    // Dilated convolution of the (optionally modulated) input; its history keeps what it was given.
    auto preActivation = pre_activation.leftCols (n);
    const auto convolve = [&] (const ConstBlockView& convInput) {
        if (auto& post = film (FiLMStage::convPost))
        {
            // The modulation applies to the convolution alone, so the sum comes after it.
            conv.process (convInput, n);
            auto convolved = conv.getOutput().leftCols (n);
            post->processInPlace (convolved, condition, n);
            preActivation = convolved + mixed;
        }
        else
        {
            // Convolution plus mixed, written into preActivation in one call.
            conv.processAdding (convInput, n, mixed, preActivation);
        }
    };
    if (auto& pre = film (FiLMStage::convPre))
    {
        pre->process (input, condition, n);
        convolve (pre->getOutput().leftCols (n));
    }
    else
    {
        convolve (input);
    }
    // Modulates all G*B rows, including the gate half, before gating.
    if (auto& pre = film (FiLMStage::activationPre))
        pre->processInPlace (preActivation, condition, n);

    // Without gating, projection or modulation after it, the activated block is the head's share.
    const bool headAddedByActivation = headSum != nullptr && head_is_pre_activation && ! film (FiLMStage::activationPost);
    switch (gating_mode)
    {
        case GatingMode::NONE:
            if (headAddedByActivation)
                activation->applyBlockAdding (preActivation, headSum->leftCols (n));
            else
                activation->applyBlock (preActivation);
            break;
        // Gating and blending leave their B-row result in the top rows of pre_activation, which
        // the next step reads as A.
        case GatingMode::GATED: gating->apply (preActivation); break;
        case GatingMode::BLENDED: blending->apply (preActivation); break;
    }

    // A: the activated block, the top B rows (all rows without gating).
    auto activated = pre_activation.topLeftCorner (bottleneck, n);
    if (auto& post = film (FiLMStage::activationPost))
        post->processInPlace (activated, condition, n);

    // Residual: the input as received (not the modulated copy) plus the layer's projection; without
    // layer1x1 the activated block itself, which has as many rows as the input by construction.
    if (layer1x1)
    {
        if (auto& post = film (FiLMStage::layer1x1Post))
        {
            layer1x1->process (activated, n);
            auto projected = layer1x1->getOutput().leftCols (n);
            post->processInPlace (projected, condition, n);
            layer_output.leftCols (n) = input.leftCols (n) + projected;
        }
        else
        {
            // x + y and y + x are the same float, so adding the input inside the product changes no bit.
            layer1x1->processAdding (activated, n, input, layer_output);
        }
    }
    else
    {
        // Rows match because requireLayer1x1Fit demands bottleneck == channels when there is no
        // layer1x1.
        layer_output.leftCols (n) = input.leftCols (n) + activated;
    }

    if (head1x1)
    {
        head1x1->process (activated, n);
        auto projected = head1x1->getOutput().leftCols (n);
        if (auto& post = film (FiLMStage::head1x1Post))
            post->processInPlace (projected, condition, n);
        head_output.leftCols (n) = projected;
    }
    else if (! head_is_pre_activation)
    {
        head_output.leftCols (n) = activated;
    }

    // Otherwise the share is added here: head_output (head1x1's out_channels rows, or B), or
    // pre_activation when an activation post FiLM prevented the fused add.
    if (headSum != nullptr && ! headAddedByActivation)
        headSum->leftCols (n) += getHeadContribution (n);
}

} // namespace neural::wavenet
