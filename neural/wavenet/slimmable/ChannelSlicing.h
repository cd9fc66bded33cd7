#pragma once

#include "neural/wavenet/LayerArrayParams.h"

#include <cstdint>
#include <vector>

namespace neural::slimmable_wavenet
{

/**
 * Parameters of the same layer arrays running at fewer channels: array i gets selection[i]
 * channels, a bottleneck scaled with them (at least 1; equal to the channels without layer1x1),
 * the preceding array's channels as input and the following array's channels as head size.
 * Everything else is kept. Loading thread; allocates.
 */
std::vector<wavenet::LayerArrayParams> sliceLayerArrays (const std::vector<wavenet::LayerArrayParams>& full,
                                                         const std::vector<std::int32_t>& selection);

/**
 * The weight list of the sliced arrays: the full list walked in the full model's order, keeping
 * for every convolution the weights of its leading output rows and input columns (every tap) and
 * the leading bias entries; the final head_scale is kept.
 *
 * Throws std::runtime_error for what cannot be sliced: a head kernel above 1, grouped input,
 * input mixin, layer1x1 or head1x1 convolutions (checked per array before it is walked, in that
 * order), a grouped FiLM whose shape changes, and a weight list that does not fit the full arrays.
 * Loading thread; allocates.
 */
std::vector<float> sliceWeights (const std::vector<wavenet::LayerArrayParams>& full,
                                 const std::vector<std::int32_t>& selection, const std::vector<float>& weights);

} // namespace neural::slimmable_wavenet
