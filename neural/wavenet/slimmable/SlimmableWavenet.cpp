/*
 * Keeps the full WaveNet configuration and weights, and gives the audio thread an ordinary WaveNet
 * built for one channel count per layer array. On the control side, setWidthRatio turns a ratio
 * into a selection, and stage builds and resets a model for it through buildModel and publishes it
 * in the single staged slot. At the start of a block, process exchanges that slot for nullptr,
 * swaps the arrival in as current and puts the outgoing model in a retired slot. Every control
 * call takes controlLock and first frees whatever was retired, so models are destroyed off the
 * audio thread. installedSelection and pendingSelection mirror on the control side what the audio
 * side runs or is about to take.
 */
#include "neural/wavenet/slimmable/SlimmableWavenet.h"

#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNet.h"
#include "neural/wavenet/slimmable/ChannelSlicing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace neural::slimmable_wavenet
{

namespace
{
// Called from the base initialiser, which runs before any member is set, so it reads the
// constructor argument rather than layer_arrays.
int lastHeadSize (const std::vector<wavenet::LayerArrayParams>& arrays)
{
    // An empty list fails the allowed-lists checks right after the base is built.
    return arrays.empty() ? 1 : arrays.back().head_size;
}

// An empty list keeps its array at full width in selectionForRatio. For a 16-channel array {4, 8,
// 16} passes, while {4, 8}, {8, 4}, {4, 4} and {0, 16} each throw.
void checkAllowed (const std::vector<wavenet::LayerArrayParams>& arrays,
                   const std::vector<std::vector<std::int32_t>>& allowed)
{
    if (allowed.size() != arrays.size())
        throw std::runtime_error ("SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays");

    bool anyList = false;
    for (size_t i = 0; i < arrays.size(); ++i)
    {
        const auto& list = allowed[i];
        if (list.empty())
            continue;
        anyList = true;
        for (size_t k = 0; k < list.size(); ++k)
        {
            if (list[k] < 1)
                throw std::runtime_error ("SlimmableWavenet: allowed_channels entries must be >= 1");
            // Strict order also rules out duplicates, so each index selectionForRatio can pick
            // gives a distinct width.
            if (k > 0 && list[k] <= list[k - 1])
                throw std::runtime_error ("SlimmableWavenet: allowed_channels must be sorted ascending");
        }
        if (list.back() != arrays[i].channels)
            throw std::runtime_error (
                "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array");
    }
    if (! anyList)
        throw std::runtime_error ("SlimmableWavenet: at least one layer array must have allowed_channels");
}
} // namespace

SlimmableWavenet::SlimmableWavenet (std::vector<wavenet::LayerArrayParams> layer_arrays_,
                                    std::vector<std::vector<std::int32_t>> per_array_allowed_channels_,
                                    int in_channels_, float head_scale_, bool with_head_, nlohmann::json condition_dsp_,
                                    std::vector<float> weights_, double expected_sample_rate)
    : DSP (in_channels_, lastHeadSize (layer_arrays_), expected_sample_rate),
      layer_arrays (std::move (layer_arrays_)),
      per_array_allowed_channels (std::move (per_array_allowed_channels_)),
      in_channels (in_channels_),
      head_scale (head_scale_),
      with_head (with_head_),
      condition_dsp (std::move (condition_dsp_)),
      weights (std::move (weights_))
{
    // Runs before any build, because selectionForRatio indexes one list per array.
    checkAllowed (layer_arrays, per_array_allowed_channels);
    // buildModel always passes no post-stack head to the WaveNet, so a config asking for one is
    // refused rather than run without it.
    if (with_head)
        throw std::runtime_error ("SlimmableWavenet: post-stack head is not supported");

    // The full selection is each array's own count, which buildModel recognises and builds from
    // the unsliced params and weights.
    std::vector<std::int32_t> full;
    for (const auto& params : layer_arrays)
        full.push_back (params.channels);
    // lastSampleRate is still -1 here, so this first build uses the expected sample rate.
    current = buildModel (full);
    current_selection = full;
    // Nothing is pending yet, so the control side's record equals current_selection.
    installedSelection = std::move (full);
}

SlimmableWavenet::~SlimmableWavenet()
{
    // The staged model is deleted first, then anything the audio side retired.
    delete staged.exchange (nullptr, std::memory_order_acquire);
    freeRetired();
}

std::vector<std::int32_t> SlimmableWavenet::selectionForRatio (double ratio) const
{
    std::vector<std::int32_t> selection;
    for (size_t i = 0; i < layer_arrays.size(); ++i)
    {
        const auto& list = per_array_allowed_channels[i];
        // An array without a list stays at full width whatever the ratio.
        if (list.empty())
        {
            selection.push_back (layer_arrays[i].channels);
            continue;
        }
        // With list {4, 8, 12, 16}: ratio 0.5 gives floor(2.0) = 2, entry 12. Ratio 1.0 gives 4,
        // which is clamped to index 3, entry 16. Ratio 0.1 gives 0, entry 4, and a negative ratio
        // also clamps to index 0.
        const double count = static_cast<double> (list.size());
        const double scaled = std::floor (count * ratio); // NaN fails both tests below: index 0
        const double index = scaled >= count ? count - 1.0 : (scaled > 0.0 ? scaled : 0.0);
        selection.push_back (list[static_cast<size_t> (index)]);
    }
    return selection;
}

void SlimmableWavenet::setWidthRatio (double ratio)
{
    stage (selectionForRatio (ratio));
}

std::unique_ptr<DSP> SlimmableWavenet::buildModel (const std::vector<std::int32_t>& selection) const
{
    // selection needs at least one entry per array. A selection equal to every full count skips
    // slicing, so full width never meets the limits that make sliceWeights throw.
    bool isFull = true;
    for (size_t i = 0; i < layer_arrays.size(); ++i)
        isFull = isFull && selection[i] == layer_arrays[i].channels;

    auto params = isFull ? layer_arrays : sliceLayerArrays (layer_arrays, selection);
    auto modelWeights = isFull ? weights : sliceWeights (layer_arrays, selection, weights);
    // A condition model is loaded anew for each build, so every WaveNet owns its own.
    std::unique_ptr<DSP> conditionModel = condition_dsp.is_null() ? nullptr : loadModel (condition_dsp);
    // Before any reset, lastSampleRate is -1 and the expected rate is used; after a reset, the
    // rate it stored is used.
    const double rate = lastSampleRate > 0.0 ? lastSampleRate : getExpectedSampleRate();

    auto model = std::make_unique<wavenet::WaveNet> (in_channels, std::move (params), head_scale, false, std::nullopt,
                                                     std::move (modelWeights), std::move (conditionModel), rate);
    // Copies the current flag so a width change keeps what setWarmUpOnReset chose.
    model->setWarmUpOnReset (getWarmUpOnReset());
    return model;
}

// Trace for one 16-channel array: staging {8} builds and publishes it. Staging {16} before any
// block takes the {8} record back, finds {16} installed and leaves the slot empty. Had a block run
// in between, {8} would count as installed and {16} would be built.
void SlimmableWavenet::stage (const std::vector<std::int32_t>& selection)
{
    const std::lock_guard<std::mutex> lock (controlLock);
    // Frees what the audio side handed back since the last control call, so the retired slots are
    // empty again.
    freeRetired();

    // Take the pending model back. If it is gone, the audio side has taken it over; either way
    // the audio side now runs exactly installedSelection until something is staged again.
    std::unique_ptr<StagedSlimModel> pending (staged.exchange (nullptr, std::memory_order_acq_rel));
    // A pending record that is no longer in the slot was taken over by process, so its selection
    // is now the installed one.
    if (pending == nullptr && hasPending)
        installedSelection = pendingSelection;
    hasPending = false;

    if (selection == installedSelection)
        return; // a pending change, if any, is cancelled

    // The selection is recorded before the release store. After the store, the audio side may take
    // the record and swap its selection out.
    const auto publish = [this] (std::unique_ptr<StagedSlimModel> model) {
        pendingSelection = model->selection;
        hasPending = true;
        staged.store (model.release(), std::memory_order_release);
    };

    // A pending model already built for this selection is put back instead of being rebuilt.
    if (pending != nullptr && pending->selection == selection)
    {
        publish (std::move (pending));
        return;
    }

    auto next = std::make_unique<StagedSlimModel>();
    try
    {
        next->model = buildModel (selection);
        next->selection = selection;
        // Resets only once a reset has supplied a block size, so the new model arrives prepared at
        // the rate and size the running one uses.
        if (lastMaxBlockSize > 0)
            next->model->reset (lastSampleRate, lastMaxBlockSize);
    }
    catch (...)
    {
        // On failure the taken-back pending model is republished, leaving the slot as it was
        // before the call, and the error goes to the caller.
        if (pending != nullptr)
            publish (std::move (pending));
        throw;
    }
    publish (std::move (next));
    // A replaced pending model is released here, on the control side.
}

void SlimmableWavenet::process (const float* const* input, float* const* output, int numFrames) noexcept
{
    // The relaxed load is a cheap test for the usual case of nothing staged. The acquire exchange
    // then claims the record, pairing with publish's release store.
    if (staged.load (std::memory_order_relaxed) != nullptr)
    {
        if (auto* arrived = staged.exchange (nullptr, std::memory_order_acquire))
        {
            // Swapping leaves the outgoing model in the arrived record, which goes back to the
            // control side: no reference count reaches zero here.
            std::swap (current, arrived->model);
            std::swap (current_selection, arrived->selection);
            // Hands the record back to the control side, which deletes it in freeRetired.
            retire (arrived);
        }
    }
    // current is never null: the constructor sets it and process only swaps it with a built model.
    current->process (input, output, numFrames);
}

void SlimmableWavenet::retire (StagedSlimModel* replaced) noexcept
{
    for (auto& slot : retired)
    {
        StagedSlimModel* empty = nullptr;
        // Takes the first empty slot. Release pairs with freeRetired's acquire exchange, so the
        // control side sees the fully swapped record.
        if (slot.compare_exchange_strong (empty, replaced, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
    delete replaced; // unreachable while the control side collects on every call
}

void SlimmableWavenet::freeRetired() noexcept
{
    // Deleting a record also destroys the outgoing model it holds; empty slots yield nullptr,
    // whose delete does nothing.
    for (auto& slot : retired)
        delete slot.exchange (nullptr, std::memory_order_acquire);
}

const DSP* SlimmableWavenet::peekStagedModel() const noexcept
{
    const auto* pending = staged.load (std::memory_order_acquire);
    return pending != nullptr ? pending->model.get() : nullptr;
}

void SlimmableWavenet::warmUp()
{
    const std::lock_guard<std::mutex> lock (controlLock);
    freeRetired();
    // The staged model is warmed as well, so taking it over later brings no cold model into the
    // audio path.
    current->warmUp();
    if (auto* pending = staged.load (std::memory_order_acquire))
        pending->model->warmUp();
}

void SlimmableWavenet::reset (double newSampleRate, int newMaxBlockSize)
{
    const std::lock_guard<std::mutex> lock (controlLock);
    freeRetired();
    // Stored for buildModel and stage, so models built later take this rate and block size.
    lastSampleRate = newSampleRate;
    lastMaxBlockSize = newMaxBlockSize;
    sampleRate = newSampleRate;
    haveSampleRate = true;
    DSP::setMaxBlockSize (newMaxBlockSize);

    current->reset (newSampleRate, newMaxBlockSize);
    if (auto* pending = staged.load (std::memory_order_acquire))
        pending->model->reset (newSampleRate, newMaxBlockSize);
}

void SlimmableWavenet::setWarmUpOnReset (bool shouldWarmUp)
{
    const std::lock_guard<std::mutex> lock (controlLock);
    // buildModel copies the base's flag into every later model.
    DSP::setWarmUpOnReset (shouldWarmUp);
    current->setWarmUpOnReset (shouldWarmUp);
    if (auto* pending = staged.load (std::memory_order_acquire))
        pending->model->setWarmUpOnReset (shouldWarmUp);
}

} // namespace neural::slimmable_wavenet
