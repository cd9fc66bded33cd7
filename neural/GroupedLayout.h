#pragma once

#include <stdexcept>
#include <string>

namespace neural
{

/**
 * Channel grouping shared by both convolutions: with g groups, group j connects input channels
 * j*(in/g) .. (j+1)*(in/g)-1 to output channels j*(out/g) .. (j+1)*(out/g)-1 only.
 */

/** Rejects a grouping that cannot split the channels (groups below 1 or negative channel counts
    with std::invalid_argument, uneven splits with std::runtime_error, input side first). */
inline void checkGroupSplit (int inChannels, int outChannels, int groups)
{
    if (groups < 1)
        throw std::invalid_argument ("numGroups (" + std::to_string (groups) + ") must be at least 1");
    if (inChannels < 0)
        throw std::invalid_argument ("in_channels (" + std::to_string (inChannels) + ") must not be negative");
    if (outChannels < 0)
        throw std::invalid_argument ("out_channels (" + std::to_string (outChannels) + ") must not be negative");
    if (inChannels % groups != 0)
        throw std::runtime_error ("in_channels (" + std::to_string (inChannels) + ") must be divisible by numGroups ("
                                  + std::to_string (groups) + ")");
    if (outChannels % groups != 0)
        throw std::runtime_error ("out_channels (" + std::to_string (outChannels) + ") must be divisible by numGroups ("
                                  + std::to_string (groups) + ")");
}

/** Calls visit(row, column) for every weight inside the group blocks, in file order: group by
    group, then output row, then input column. */
template <typename Visit>
void forEachGroupedEntry (int inChannels, int outChannels, int groups, Visit&& visit)
{
    const int inPerGroup = inChannels / groups;
    const int outPerGroup = outChannels / groups;
    for (int j = 0; j < groups; ++j)
        for (int o = 0; o < outPerGroup; ++o)
            for (int i = 0; i < inPerGroup; ++i)
                visit (j * outPerGroup + o, j * inPerGroup + i);
}

} // namespace neural
