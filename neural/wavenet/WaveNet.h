#pragma once

#include "neural/BlockMatrix.h"
#include "neural/ChannelBlock.h"
#include "neural/DSP.h"
#include "neural/WeightCursor.h"
#include "neural/wavenet/Head.h"
#include "neural/wavenet/LayerArray.h"
#include "neural/wavenet/LayerArrayParams.h"

#include <memory>
#include <optional>
#include <vector>

namespace neural::wavenet
{

/**
 * WaveNet model: a chain of layer arrays conditioned on the input itself (or on the output of a
 * nested condition model), an optional post-stack head, and a final scale.
 *
 * Every buffer is sized by `setMaxBlockSize`; `process` runs on the audio thread and never
 * allocates, locks or throws. Without a condition model the histories settled by the first full
 * warm-up are captured, and later warm-ups restore them instead of running silence again.
 */
class WaveNet : public DSP
{
public:
    /** Builds, checks and loads the model; the weights are read in file order (arrays, head
        convolutions, then the final scale, which replaces head_scale). Throws std::runtime_error
        for inconsistent shapes and for a weight count that does not match ("Weight mismatch: ...");
        layer errors propagate. Loading thread; allocates. */
    WaveNet (int in_channels, std::vector<LayerArrayParams> layer_array_params, float head_scale, bool with_head,
             std::optional<HeadParams> head, std::vector<float> weights, std::unique_ptr<DSP> condition_dsp,
             double expected_sample_rate);

    ~WaveNet() override;

    /** Restores the captured settled state when every convolution has one (and there is no
        condition model); otherwise runs silence through the model and then captures it.
        Preparation thread; allocates on the full path. */
    void warmUp() override;

    /** Audio thread; never allocates. numFrames <= the last `setMaxBlockSize`. */
    void process (const float* const* input, float* const* output, int numFrames) noexcept override;

    /** 1 (or the condition model's count) plus the frames every convolution reaches back. */
    int warmUpSampleCount() const override { return warm_up_sample_count; }

    /** Also forwarded to the condition model. */
    void setWarmUpOnReset (bool shouldWarmUp) override;

    /** Sizes every buffer for blocks of up to newMaxBlockSize frames and silences every history.
        Allocates: preparation thread only. */
    void setMaxBlockSize (int newMaxBlockSize) override;

    /** Fills the first n columns of `condition_matrix` from those of `input_matrix`, through the
        condition model when there is one. Audio thread; never allocates. */
    virtual void computeCondition (int n) noexcept;

    /** Copies n frames of every input channel into `input_matrix`. Audio thread; never allocates. */
    virtual void loadInput (const float* const* input, int n) noexcept;

    /** Rows of the model's input (its input channel count). */
    virtual int conditionInputChannels() const noexcept { return getNumInputChannels(); }

    const std::vector<LayerArray>& getLayerArrays() const noexcept { return layer_arrays; }
    float getHeadScale() const noexcept { return head_scale; }
    bool hasHead() const noexcept { return head != nullptr; }
    bool hasConditionDSP() const noexcept { return condition_dsp != nullptr; }

private:
    void setWeights (const std::vector<float>& weights);

    template <typename Visit>
    void forEachStatefulConv (Visit&& visit);

    BlockMatrix input_matrix;
    BlockMatrix condition_matrix;
    std::unique_ptr<DSP> condition_dsp;
    ChannelBlock conditionInputs;
    ChannelBlock conditionOutputs;
    std::vector<LayerArray> layer_arrays;
    float head_scale;
    std::unique_ptr<Head> head;
    BlockMatrix head_buffer;
    int warm_up_sample_count = 0;
};

} // namespace neural::wavenet
