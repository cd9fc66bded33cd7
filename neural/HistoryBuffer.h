#pragma once

#include <Eigen/Dense>

#include <cstddef>
#include <cstring>

namespace neural
{

/**
 * Input history of a causal convolution, laid out so that every tap reads one contiguous run of
 * columns.
 *
 * The buffer holds channels x (maxBlockSize + 2 * lookback) floats. The `lookback` columns before
 * the write position always hold the most recent frames before the current block, oldest first.
 * When a block would not fit, the last `lookback` frames are copied to the front once (a rewind);
 * the extra 2 * lookback columns guarantee that copy never overlaps and happens at most once per
 * block, so reads need no wrap-around arithmetic.
 *
 * Owned by one `Conv1D`; used by its model's thread only.
 */
class HistoryBuffer
{
public:
    using ConstFrames = Eigen::Block<const Eigen::MatrixXf, Eigen::Dynamic, Eigen::Dynamic, true>;

    /** How many frames before the current block a tap may reach; takes effect at the next `reset`. */
    void setLookback (int frames) noexcept { lookback = frames; }
    int getLookback() const noexcept { return lookback; }

    /** Sizes the buffer for blocks of up to newMaxBlockSize frames and silences it (all zeros,
        write position = lookback). Allocates: preparation thread only. */
    void reset (int channels, int newMaxBlockSize)
    {
        maxBlockSize = newMaxBlockSize;
        data.setZero (channels, newMaxBlockSize + 2 * lookback);
        writePos = lookback;
    }

    /** Makes room for n frames (n <= maxBlockSize) as the current block, rewinding first if they
        would not fit, and returns where they go (rows floats a frame): a caller may compute the
        block straight into it. Never allocates. */
    float* reserve (int n) noexcept
    {
        const auto rows = data.rows();
        if (writePos + n > data.cols())
        {
            // Whole columns of one matrix: one flat copy, which the extra 2 * lookback columns
            // keep from overlapping.
            if (lookback > 0)
                std::memcpy (data.data(), data.data() + (writePos - lookback) * rows,
                             sizeof (float) * static_cast<size_t> (rows * lookback));
            writePos = lookback;
        }
        return data.data() + writePos * rows;
    }

    /** Stores the first n columns of block (n <= maxBlockSize, as many rows as the buffer) as the
        current block, rewinding first if they would not fit. Never allocates. */
    void write (const Eigen::Ref<const Eigen::MatrixXf>& block, int n) noexcept
    {
        const auto rows = data.rows();
        float* const destination = reserve (n);
        if (block.outerStride() == rows)
            std::memcpy (destination, block.data(), sizeof (float) * static_cast<size_t> (rows * n));
        else
            data.middleCols (writePos, n) = block.leftCols (n);
    }

    /** Read-only view of n frames starting delay frames before the current block's first frame
        (delay <= lookback). Never allocates. */
    ConstFrames read (int n, int delay) const noexcept
    {
        return ConstFrames (data, 0, writePos - delay, data.rows(), n);
    }

    /** Moves the write position past the n frames just written. */
    void advance (int n) noexcept { writePos += n; }

    /** The newest frame written (the column before the write position). */
    Eigen::MatrixXf::ConstColXpr newestFrame() const noexcept { return data.col (writePos - 1); }

    /** Makes every column equal frame, as if it had been the input forever, and moves the write
        position back to lookback. Never allocates. */
    void fillWith (const Eigen::VectorXf& frame) noexcept
    {
        data.colwise() = frame;
        writePos = lookback;
    }

    int getWritePos() const noexcept { return writePos; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getLength() const noexcept { return static_cast<int> (data.cols()); }
    const Eigen::MatrixXf& getData() const noexcept { return data; }

private:
    Eigen::MatrixXf data;
    int writePos = 0;
    int lookback = 0;
    int maxBlockSize = 0;
};

} // namespace neural
