#pragma once

#include <cstdint>
#include <vector>

namespace neural
{

/**
 * A model that can run at reduced widths. The control side chooses a width; the model builds the
 * smaller network off the audio thread and takes it over at the start of a later audio block.
 */
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;

    /** Chooses and stages the width of every layer array from ratio (0 = smallest allowed,
        1 and above = full). Control side; allocates and may throw; never blocks the audio side. */
    virtual void setWidthRatio (double ratio) = 0;

    /** The channel counts each layer array may run at, ascending; an empty list means the array
        always runs at full width. */
    virtual std::vector<std::vector<std::int32_t>> getAllowedChannels() const = 0;
};

} // namespace neural
