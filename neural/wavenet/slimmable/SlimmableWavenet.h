#pragma once

#include "neural/DSP.h"
#include "neural/SlimmableModel.h"
#include "neural/wavenet/LayerArrayParams.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace neural::slimmable_wavenet
{

/** A model built by the control side for one width, with the channel count of every array. */
struct StagedSlimModel
{
    std::shared_ptr<DSP> model;
    std::vector<std::int32_t> selection;
};

/**
 * A WaveNet whose layer arrays may run at fewer channels. Holds the full configuration and
 * weights, builds an ordinary WaveNet for the chosen width on the control side, and takes a newly
 * built one over at the start of an audio block.
 *
 * Threads. The control side (`setWidthRatio`) builds and stages models; the audio side
 * (`process`) takes a staged model over with one atomic exchange and hands the model it replaces
 * back through a small set of atomic slots, so that the control side frees it on its next call
 * (or the destructor does). The audio side never waits, allocates or frees. `reset`, `warmUp` and
 * `setWarmUpOnReset` run while audio is stopped. Control-side calls serialise on a mutex that the
 * audio side never touches.
 */
class SlimmableWavenet : public DSP, public SlimmableModel
{
public:
    /** Checks the allowed lists (one per array; entries at least 1, strictly ascending, the last
        one the array's full channel count; at least one list non-empty), rejects a post-stack head
        and builds the full-width WaveNet. Throws std::runtime_error ("SlimmableWavenet: ..." and the
        WaveNet's own messages). Loading thread; allocates. */
    SlimmableWavenet (std::vector<wavenet::LayerArrayParams> layer_arrays,
                      std::vector<std::vector<std::int32_t>> per_array_allowed_channels, int in_channels,
                      float head_scale, bool with_head, nlohmann::json condition_dsp, std::vector<float> weights,
                      double expected_sample_rate);

    ~SlimmableWavenet() override;

    /** The running model's warm-up, then the staged one's. Audio stopped; allocates. */
    void warmUp() override;

    /** Takes over a staged model if one is waiting, then runs the current one. Audio thread;
        never allocates, locks or frees. */
    void process (const float* const* input, float* const* output, int numFrames) noexcept override;

    /** Stores rate and block size for later builds, then resets the running and the staged model.
        Audio stopped; allocates. */
    void reset (double sampleRate, int maxBlockSize) override;

    /** Applies to this model, the running and the staged one, and every later build. */
    void setWarmUpOnReset (bool shouldWarmUp) override;

    /** Per array: the allowed entry at index floor(count * ratio), limited to the list, or the full
        channels for an array without a list; then stages that selection. Building a reduced
        width may throw (slicing limits); the running and staged models then stay as they were.
        Control side; allocates. */
    void setWidthRatio (double ratio) override;

    std::vector<std::vector<std::int32_t>> getAllowedChannels() const override { return per_array_allowed_channels; }

    /** The selection `setWidthRatio` stages for ratio. */
    std::vector<std::int32_t> selectionForRatio (double ratio) const;

    /** Control side: the model waiting to be taken over, or nullptr. For inspection only; it may
        be taken over by the audio side at any moment. */
    const DSP* peekStagedModel() const noexcept;

    /** Audio side, or while audio is stopped: the running model and its selection. */
    const DSP* getCurrentModel() const noexcept { return current.get(); }
    const std::vector<std::int32_t>& getCurrentSelection() const noexcept { return current_selection; }

private:
    std::unique_ptr<DSP> buildModel (const std::vector<std::int32_t>& selection) const;
    void stage (const std::vector<std::int32_t>& selection);
    void retire (StagedSlimModel* replaced) noexcept;
    void freeRetired() noexcept;

    std::vector<wavenet::LayerArrayParams> layer_arrays;
    std::vector<std::vector<std::int32_t>> per_array_allowed_channels;
    int in_channels;
    float head_scale;
    bool with_head;
    nlohmann::json condition_dsp;
    std::vector<float> weights;

    // Audio side (written only by construction and `process`).
    std::shared_ptr<DSP> current;
    std::vector<std::int32_t> current_selection;

    // Owning slot from the control side to the audio side: holds a StagedSlimModel or nullptr.
    std::atomic<StagedSlimModel*> staged { nullptr };

    // Owning slots from the audio side back to the control side: models taken out of service.
    // Between two control calls at most two models can be retired, so four slots never run out.
    std::array<std::atomic<StagedSlimModel*>, 4> retired {};

    // Control side, under controlLock: what the audio side runs (or will run once it takes the
    // pending model), so that staging never reads the audio side's members.
    std::mutex controlLock;
    std::vector<std::int32_t> installedSelection;
    std::vector<std::int32_t> pendingSelection;
    bool hasPending = false;

    int lastMaxBlockSize = 0;
    double lastSampleRate = -1.0;
};

} // namespace neural::slimmable_wavenet
