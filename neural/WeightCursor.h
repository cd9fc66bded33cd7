#pragma once

#include <cstddef>
#include <vector>

namespace neural
{

/**
 * Read position in a model file's flat weight list.
 *
 * Layers take their parameters one float after another in the order the file format fixes. The
 * cursor never reads past the end of the list: a read beyond it yields 0 and marks the cursor as
 * overrun, so that the model can report its own weight-mismatch error once all layers have read.
 *
 * The cursor does not own the floats; the list must outlive it. Loading thread only; never allocates.
 */
class WeightCursor
{
public:
    WeightCursor (const float* data, std::size_t count) noexcept : first (data), total (count) {}

    explicit WeightCursor (const std::vector<float>& weights) noexcept : WeightCursor (weights.data(), weights.size())
    {}

    /** The next float, or 0 (and `overran()` becomes true) when the list is used up. */
    float next() noexcept
    {
        if (position < total)
            return first[position++];

        ++missing;
        return 0.0f;
    }

    /** Floats read so far from the list (never more than `size()`). */
    std::size_t consumed() const noexcept { return position; }

    /** Floats asked for so far, including those the list did not have. */
    std::size_t requested() const noexcept { return position + missing; }

    /** Floats in the whole list. */
    std::size_t size() const noexcept { return total; }

    /** Floats not yet read. */
    std::size_t remaining() const noexcept { return total - position; }

    /** True once a read was asked for beyond the end of the list. */
    bool overran() const noexcept { return missing > 0; }

    /** True when the list has been read exactly to its end and no further. */
    bool atExactEnd() const noexcept { return position == total && missing == 0; }

private:
    const float* first;
    std::size_t total;
    std::size_t position = 0;
    std::size_t missing = 0;
};

} // namespace neural
