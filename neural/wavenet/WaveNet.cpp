/*
 * Builds and runs a WaveNet model. The constructor first judges every shape: condition sizes,
 * chaining between arrays, and the head. It then counts the whole model with ModelSize against the
 * weights and the float ceiling, and only then builds arrays and head and reads weights through a
 * single cursor. setMaxBlockSize must run before process, because it sizes the input, condition
 * and head buffers. process fills the input, derives the condition, and runs the arrays in order,
 * each fed the previous one's outputs. It then scales the last head output and writes it either
 * directly or through the head. Without a condition model, warmUp caches each convolution's
 * settled state and restores it later.
 */
#include "neural/wavenet/WaveNet.h"

#include "neural/ModelLimits.h"
#include "neural/wavenet/ModelSize.h"

#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace neural::wavenet
{

namespace
{
// Runs before the base is built, so the "at least one array" check comes first.
int outputChannelsOf (const std::vector<LayerArrayParams>& arrays, bool withHead, const std::optional<HeadParams>& head)
{
    // The DSP base needs the output count before the constructor body runs. Checking here means
    // back() is never called on an empty vector, both here and in the body.
    if (arrays.empty())
        throw std::runtime_error ("WaveNet requires at least one layer array");
    // With a head the model emits its out_channels, otherwise the last array's head_size. If
    // with_head is set but the head is missing, this falls back to head_size and the body then
    // rejects the configuration.
    return withHead && head ? head->out_channels : arrays.back().head_size;
}

template <typename... Parts>
[[noreturn]] void fail (const Parts&... parts)
{
    // The fold expression streams every part in order, so strings and numbers mix in one message.
    std::ostringstream message;
    (message << ... << parts);
    throw std::runtime_error (message.str());
}

// Counts what the configuration asks for before any layer allocates: a file of a few hundred
// bytes must not make the loader allocate gigabytes just to find that its weights run short.
void checkSize (const std::vector<LayerArrayParams>& arrays, const HeadParams* head, std::size_t provided)
{
    ModelSize size;
    // Totals only grow, so the first part to cross the ceiling is the one the message blames.
    std::optional<size_t> pastCeiling; // the part that took the floats past the ceiling; arrays.size() for the head
    for (size_t i = 0; i < arrays.size(); ++i)
    {
        size.addLayerArray (arrays[i]);
        if (! pastCeiling && size.getFloats() > limits::maxModelFloats)
            pastCeiling = i;
    }
    if (head != nullptr)
    {
        size.addHead (*head);
        if (! pastCeiling && size.getFloats() > limits::maxModelFloats)
            pastCeiling = arrays.size();
    }
    size.addWeights (1); // the final scale

    // Only a shortfall is reported here; a surplus passes, and setWeights reports it after
    // assigning. Example: a model needing 500 weights given 400 fails here, while one given 600
    // fails in setWeights.
    if (size.getWeights() > static_cast<std::int64_t> (provided))
        fail ("Weight mismatch: provided ", provided, " weights, but the model expects ", size.getWeights(), ".");
    // An index below arrays.size() names a layer array; arrays.size() itself stands for the head.
    if (pastCeiling && *pastCeiling < arrays.size())
        fail ("WaveNet: with layers[", *pastCeiling, "] the model needs more than the supported ", limits::maxModelFloats,
              " floats of weights and history (from its channels, bottleneck, kernel sizes and dilations)");
    if (pastCeiling)
        fail ("WaveNet: with its head the model needs more than the supported ", limits::maxModelFloats,
              " floats of weights and history (from the head's channels and kernel_sizes)");
}
} // namespace

template <typename Visit>
void WaveNet::forEachStatefulConv (Visit&& visit)
{
    // Visits every convolution that keeps history: each layer's convolution and each array's head
    // rechannel, then the head's convolutions.
    for (auto& array : layer_arrays)
    {
        for (auto& layer : array.getLayers())
            visit (layer.getConv());
        visit (array.getHeadRechannel());
    }
    if (head)
        for (auto& conv : head->getConvs())
            visit (conv);
}

WaveNet::WaveNet (int in_channels, std::vector<LayerArrayParams> layer_array_params, float head_scale_, bool with_head,
                  std::optional<HeadParams> headParams, std::vector<float> weights, std::unique_ptr<DSP> condition_dsp_,
                  double expected_sample_rate)
    : DSP (in_channels, outputChannelsOf (layer_array_params, with_head, headParams), expected_sample_rate),
      condition_dsp (std::move (condition_dsp_)),
      head_scale (head_scale_)
{
    // The condition model reads the same input block as the WaveNet, so their input counts must
    // agree.
    if (condition_dsp && condition_dsp->getNumInputChannels() != in_channels)
        fail ("input channels of WaveNet (", in_channels, ") don't match input channels of condition DSP (",
              condition_dsp->getNumInputChannels(), "!\n");

    // Every shape is judged before anything is sized or allocated, so a file reports its own
    // configuration fault even when its weights also run short.
    const int lastHeadSize = layer_array_params.back().head_size;
    // back() is safe here because outputChannelsOf already threw on an empty list.
    if (with_head)
    {
        if (! headParams)
            fail ("WaveNet: with_head is true but head configuration is missing");
        if (lastHeadSize != headParams->in_channels)
            fail ("WaveNet head in_channels (", headParams->in_channels, ") must match last layer array head_size (",
                  lastHeadSize, ")");
        Head::checkShape (*headParams);
    }
    else if (headParams)
    {
        fail ("WaveNet: head configuration provided but with_head is false");
    }

    // Without a condition model every layer is conditioned on the input itself.
    const int conditionRows = condition_dsp ? condition_dsp->getNumOutputChannels() : in_channels;
    for (size_t i = 0; i < layer_array_params.size(); ++i)
    {
        const auto& params = layer_array_params[i];
        // Both branches compare against conditionRows; they differ only in naming the source in
        // the message.
        if (condition_dsp && params.condition_size != conditionRows)
            fail ("condition_size of layer ", i, " (", params.condition_size,
                  ") doesn't match output channels of condition DSP (", conditionRows, "!\n");
        if (! condition_dsp && params.condition_size != conditionRows)
            fail ("condition_size of layer ", i, " (", params.condition_size,
                  ") doesn't match input channels of WaveNet (", conditionRows, ")");

        // An array's own shape is judged before its links to the preceding array.
        LayerArray::checkShape (params);

        if (i == 0)
        {
            // The first array reads the model's input directly.
            if (params.input_size != in_channels)
                fail ("input_size of layer 0 (", params.input_size, ") doesn't match input channels of WaveNet (",
                      in_channels, ")");
            continue;
        }

        const auto& previous = layer_array_params[i - 1];
        // The preceding array's head output has head_size rows, and it becomes this array's
        // channel count.
        if (params.channels != previous.head_size)
            fail ("channels of layer ", i, " (", params.channels, ") doesn't match head_size of preceding layer (",
                  previous.head_size, "!\n");
        // process feeds the preceding array's output, which has that array's channel count, in as
        // this array's input.
        if (params.input_size != previous.channels)
            fail ("input_size of layer ", i, " (", params.input_size, ") doesn't match channels of preceding layer (",
                  previous.channels, ")");
        // The preceding head output becomes this array's head sum, row for row.
        if (params.headInputChannels() != previous.head_size)
            fail ("head input channels of layer ", i, " (", params.headInputChannels(),
                  ") don't match head_size of preceding layer (", previous.head_size, ")");
    }

    // headParams is dereferenced only when with_head is set, and the checks above guarantee it
    // holds a value then.
    checkSize (layer_array_params, with_head ? &*headParams : nullptr, weights.size());

    // Nothing is allocated until checkSize has passed.
    if (with_head)
        head = std::make_unique<Head> (*headParams);
    layer_arrays.reserve (layer_array_params.size());
    for (const auto& params : layer_array_params)
        layer_arrays.emplace_back (params);

    // Throws on any weight count mismatch, so a constructed model always has every weight
    // assigned.
    setWeights (weights);

    // Summed in 64 bits so an overlong total can be refused rather than wrap. Example: no
    // condition model and two arrays reaching 100 and 50 frames give 1 + 100 + 50 = 151.
    std::int64_t warmUpSamples = condition_dsp ? condition_dsp->warmUpSampleCount() : 1;
    for (const auto& array : layer_arrays)
        warmUpSamples += array.getReceptiveExtent();
    if (head)
        warmUpSamples += head->getReceptiveExtent();
    if (warmUpSamples > std::numeric_limits<int>::max())
        fail ("WaveNet: the warm-up of ", warmUpSamples, " samples is too long");
    warm_up_sample_count = static_cast<int> (warmUpSamples);
}

WaveNet::~WaveNet() = default;

void WaveNet::setWeights (const std::vector<float>& weights)
{
    WeightCursor cursor (weights);
    for (auto& array : layer_arrays)
        array.setWeights (cursor);
    if (head)
        head->setWeights (cursor);
    // The final scale is the last weight and replaces the head_scale given to the constructor.
    head_scale = cursor.next();

    // Overrun is checked first, because a cursor that ran short has no surplus to report.
    if (cursor.overran())
        fail ("Weight mismatch: provided ", weights.size(), " weights, but the model expects more.");
    if (cursor.remaining() > 0)
        fail ("Weight mismatch: assigned ", cursor.consumed(), " weights, but ", weights.size(), " were provided.");
}

void WaveNet::warmUp()
{
    // With a condition model, every warm-up takes the full path and nothing is captured.
    if (! condition_dsp)
    {
        bool allCaptured = true;
        // Restoring is allowed only when every convolution holds a capture; the && stops querying
        // after the first one without.
        forEachStatefulConv ([&allCaptured] (Conv1D& conv) { allCaptured = allCaptured && conv.hasCapturedState(); });
        if (allCaptured)
        {
            forEachStatefulConv ([] (Conv1D& conv) { conv.restoreState(); });
            return;
        }
    }

    DSP::warmUp();

    if (! condition_dsp)
        forEachStatefulConv ([] (Conv1D& conv) { conv.captureState(); });
}

void WaveNet::setWarmUpOnReset (bool shouldWarmUp)
{
    // Forwarded so the condition model follows the same reset policy as the WaveNet.
    DSP::setWarmUpOnReset (shouldWarmUp);
    if (condition_dsp)
        condition_dsp->setWarmUpOnReset (shouldWarmUp);
}

void WaveNet::setMaxBlockSize (int newMaxBlockSize)
{
    DSP::setMaxBlockSize (newMaxBlockSize);
    const int n = newMaxBlockSize;

    // setZero both sizes the buffers and silences them before the first block.
    input_matrix.setZero (conditionInputChannels(), n);
    if (condition_dsp)
    {
        condition_dsp->setMaxBlockSize (n);
        // Holds the condition model's outputs. Without a condition model it copies the input, so
        // it has the input's rows instead.
        condition_matrix.setZero (condition_dsp->getNumOutputChannels(), n);
        conditionInputs.resize (condition_dsp->getNumInputChannels(), n);
        conditionOutputs.resize (condition_dsp->getNumOutputChannels(), n);
    }
    else
    {
        condition_matrix.setZero (conditionInputChannels(), n);
    }

    for (auto& array : layer_arrays)
        array.setMaxBlockSize (n);

    if (head)
    {
        head->setMaxBlockSize (n);
        // The head reads the scaled stack output from this buffer, sized to the head's inputs.
        head_buffer.setZero (head->getInChannels(), n);
    }
}

void WaveNet::loadInput (const float* const* input, int n) noexcept
{
    // The Map wraps the caller's channel without copying it; the assignment then copies n frames
    // into the matrix.
    for (int c = 0; c < conditionInputChannels(); ++c)
        input_matrix.row (c).head (n) = Eigen::Map<const Eigen::RowVectorXf> (input[c], n);
}

void WaveNet::computeCondition (int n) noexcept
{
    if (! condition_dsp)
    {
        // Without a condition model, every layer is conditioned on the raw input.
        condition_matrix.leftCols (n) = input_matrix.leftCols (n);
        return;
    }

    // The condition model works on channel pointers, so the input is copied into its ChannelBlock
    // and its outputs copied back.
    for (int c = 0; c < conditionInputs.getNumChannels(); ++c)
        Eigen::Map<Eigen::RowVectorXf> (conditionInputs.channel (c), n) = input_matrix.row (c).head (n);
    condition_dsp->process (conditionInputs.read(), conditionOutputs.write(), n);
    for (int c = 0; c < conditionOutputs.getNumChannels(); ++c)
        condition_matrix.row (c).head (n) = Eigen::Map<const Eigen::RowVectorXf> (conditionOutputs.channel (c), n);
}

void WaveNet::process (const float* const* input, float* const* output, int numFrames) noexcept
{
    const int n = numFrames;
    loadInput (input, n);
    computeCondition (n);
    const ConstBlockView condition (condition_matrix.leftCols (n));

    auto& first = layer_arrays.front();
    // Only the first array starts its head sum from zero; each later array takes the preceding
    // head output as its head input.
    first.clearHeadInputs (n);
    first.process (input_matrix.leftCols (n), condition, n);
    for (size_t j = 1; j < layer_arrays.size(); ++j)
    {
        const auto& previous = layer_arrays[j - 1];
        layer_arrays[j].process (previous.getArrayOutput().leftCols (n), previous.getHeadOutput().leftCols (n),
                                 condition, n);
    }

    const auto& stackOutput = layer_arrays.back().getHeadOutput();
    if (! head)
    {
        // Without a head the output has head_size rows of the last array, as set by
        // outputChannelsOf, scaled by head_scale.
        for (int c = 0; c < getNumOutputChannels(); ++c)
            Eigen::Map<Eigen::RowVectorXf> (output[c], n) = head_scale * stackOutput.row (c).head (n);
        return;
    }

    // With a head, the scale is applied to the head's input rather than its output.
    head_buffer.leftCols (n) = head_scale * stackOutput.leftCols (n);
    head->process (head_buffer, n);
    const auto& headOutput = head->getOutput();
    for (int c = 0; c < getNumOutputChannels(); ++c)
        Eigen::Map<Eigen::RowVectorXf> (output[c], n) = headOutput.row (c).head (n);
}

} // namespace neural::wavenet
