#include "engine/PartitionedConvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace kerpow
{
namespace
{
constexpr int smallestPartition = 16;
constexpr int largestPartition = 4096;
// The partitions chosen for a response: a cabinet's lies between them.
constexpr int shortestChosenPartition = 64;
constexpr int longestChosenPartition = 1024;
// Spectra start on 64-byte boundaries, so every slot of a delay line has the alignment of the
// buffers the plans were made with (FFTW's new-array execution requires it).
constexpr int floatsPerAlignment = 16;
// Bins whose sums the spectrum product keeps in registers at a time: it divides the stride.
constexpr int binsPerStep = 8;
static_assert (floatsPerAlignment % binsPerStep == 0);

/* FFTW's manual (Thread safety): only the execute functions, the new-array variants among them, are
   thread-safe; the planner, plan destruction and its other routines must run one thread at a time.
   Every such call here holds this lock; process only executes plans. */
std::mutex& fftwLock()
{
    static std::mutex lock;
    return lock;
}

bool isPowerOfTwo (int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

void PartitionedConvolution::FftwFree::operator() (float* data) const noexcept
{
    const std::lock_guard<std::mutex> guard (fftwLock());
    fftwf_free (data);
}

void PartitionedConvolution::PlanDestroy::operator() (fftwf_plan_s* plan) const noexcept
{
    const std::lock_guard<std::mutex> guard (fftwLock());
    fftwf_destroy_plan (plan);
}

PartitionedConvolution::AlignedFloats PartitionedConvolution::allocate (size_t count)
{
    float* data = nullptr;
    {
        const std::lock_guard<std::mutex> guard (fftwLock());
        data = fftwf_alloc_real (std::max<size_t> (count, 1));
    }
    if (data == nullptr)
        throw std::bad_alloc();
    std::fill_n (data, std::max<size_t> (count, 1), 0.0f);
    return AlignedFloats (data);
}

PartitionedConvolution::PartitionedConvolution() = default;
PartitionedConvolution::~PartitionedConvolution() = default;

int PartitionedConvolution::partitionSizeFor (int responseLength)
{
    // Per sample, the direct part costs a partition's worth of products and the frequency-domain
    // part about four per partition of the response (its transforms are small beside them): the
    // sum is least near a partition of 2 sqrt (length), taken to the nearest power of two.
    const auto best = std::log2 (2.0 * std::sqrt (std::max (responseLength, 1)));
    const auto size = 1 << static_cast<int> (std::lround (best));
    return std::clamp (size, shortestChosenPartition, longestChosenPartition);
}

void PartitionedConvolution::prepare (int maxBlockSize, int partition)
{
    if (maxBlockSize < 1)
        throw std::invalid_argument ("convolution block size must be at least 1");
    if (partition != 0 && (! isPowerOfTwo (partition) || partition < smallestPartition || partition > largestPartition))
        throw std::invalid_argument ("convolution partition must be a power of two from 16 to 4096");
    requestedPartition = partition;
    prepared = true;
    configure();
}

void PartitionedConvolution::configure()
{
    const auto size = requestedPartition != 0 ? requestedPartition : partitionSizeFor (getImpulseLength());
    try
    {
        if (size != partitionSize)
            makePlans (size);
        buildPartitions();
    }
    catch (...)
    {
        // New plans beside the old response's partitions would read past the new arrays: without
        // a response the convolution is silent, and whoever prepares it hears of the failure.
        tailPartitions = 0;
        headLength = 0;
        throw;
    }
}

void PartitionedConvolution::makePlans (int size)
{
    const auto stride = (size + 1 + floatsPerAlignment - 1) / floatsPerAlignment * floatsPerAlignment;
    auto newHistory = allocate ((size_t) (2 * size));
    auto newFrame = allocate ((size_t) (2 * size));
    auto newSumReal = allocate ((size_t) stride);
    auto newSumImag = allocate ((size_t) stride);

    // Split real and imaginary arrays, so that the products of spectra run as plain vector loops.
    fftwf_iodim length { 2 * size, 1, 1 };
    Plan newForward, newInverse;
    {
        const std::lock_guard<std::mutex> guard (fftwLock());
        // FFTW_ESTIMATE leaves the arrays alone and gives the same plan on every run.
        newForward.reset (fftwf_plan_guru_split_dft_r2c (1, &length, 0, nullptr, newHistory.get(), newSumReal.get(),
                                                         newSumImag.get(), FFTW_ESTIMATE));
        newInverse.reset (fftwf_plan_guru_split_dft_c2r (1, &length, 0, nullptr, newSumReal.get(), newSumImag.get(),
                                                         newFrame.get(), FFTW_ESTIMATE));
    }
    if (newForward == nullptr || newInverse == nullptr)
        throw std::runtime_error ("FFTW could not plan the convolution's transforms");

    auto newTailOutput = allocate ((size_t) size);
    auto newHead = allocate ((size_t) size);
    partitionSize = size;
    spectrumStride = stride;
    history = std::move (newHistory);
    frame = std::move (newFrame);
    tailOutput = std::move (newTailOutput);
    head = std::move (newHead);
    sumReal = std::move (newSumReal);
    sumImag = std::move (newSumImag);
    forward = std::move (newForward);
    inverse = std::move (newInverse);
}

void PartitionedConvolution::loadImpulse (const float* impulse, int numSamples)
{
    if (numSamples < 0 || (impulse == nullptr && numSamples > 0))
        throw std::invalid_argument ("convolution impulse needs samples for its length");
    taps.assign (impulse, impulse + numSamples);
    if (prepared)
        configure();
}

void PartitionedConvolution::buildPartitions()
{
    const auto length = static_cast<int> (taps.size());
    const auto size = partitionSize;
    const auto partitions = std::max (0, (length - size + size - 1) / size);

    const auto spectraFloats = (size_t) partitions * (size_t) spectrumStride;
    auto newInputReal = allocate (spectraFloats);
    auto newInputImag = allocate (spectraFloats);
    auto newResponseReal = allocate (spectraFloats);
    auto newResponseImag = allocate (spectraFloats);

    // FFTW's transforms are unscaled: a forward and inverse pair multiplies by 2 x partition, undone
    // once here in the response's spectra.
    const auto scale = 1.0f / static_cast<float> (2 * size);
    for (int p = 0; p < partitions; ++p)
    {
        const auto first = size * (p + 1);
        const auto count = std::min (size, length - first);
        std::fill_n (frame.get(), 2 * size, 0.0f);
        for (int i = 0; i < count; ++i)
            frame[(size_t) i] = taps[(size_t) (first + i)] * scale;
        const auto offset = (size_t) p * (size_t) spectrumStride;
        fftwf_execute_split_dft_r2c (forward.get(), frame.get(), newResponseReal.get() + offset,
                                     newResponseImag.get() + offset);
    }

    std::fill_n (head.get(), size, 0.0f);
    headLength = std::min (size, length);
    std::copy_n (taps.data(), headLength, head.get());
    tailPartitions = partitions;
    inputReal = std::move (newInputReal);
    inputImag = std::move (newInputImag);
    responseReal = std::move (newResponseReal);
    responseImag = std::move (newResponseImag);
    reset();
}

int PartitionedConvolution::getReach() const noexcept
{
    // The oldest spectrum joined the delay line tailPartitions blocks before the block whose
    // output it is summed into, and covers the block before it too: (tailPartitions + 2) blocks.
    return tailPartitions > 0 ? (tailPartitions + 2) * partitionSize : headLength;
}

void PartitionedConvolution::reset() noexcept
{
    if (partitionSize == 0)
        return;
    std::fill_n (history.get(), 2 * partitionSize, 0.0f);
    std::fill_n (tailOutput.get(), partitionSize, 0.0f);
    const auto spectraFloats = (size_t) tailPartitions * (size_t) spectrumStride;
    std::fill_n (inputReal.get(), spectraFloats, 0.0f);
    std::fill_n (inputImag.get(), spectraFloats, 0.0f);
    position = 0;
    newestSpectrum = 0;
}

void PartitionedConvolution::process (const float* input, float* output, int numSamples) noexcept
{
    if (partitionSize == 0)
    {
        std::fill_n (output, std::max (0, numSamples), 0.0f);
        return;
    }

    // In steps that end at the partition's boundaries, where the frequency-domain work runs.
    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (numSamples - done, partitionSize - position);
        processSegment (input + done, output + done, count);
        done += count;
        position += count;
        if (position == partitionSize)
        {
            transformCompletedBlock();
            position = 0;
        }
    }
}

void PartitionedConvolution::processSegment (const float* input, float* output, int count) noexcept
{
    // Copied first, so that the output may overwrite the input.
    float* const current = history.get() + partitionSize + position;
    std::memmove (current, input, (size_t) count * sizeof (float));

    // Each sample starts from the frequency-domain taps' share and adds the direct taps in order of
    // delay: the same sums in the same order whatever the block sizes. The history holds the
    // previous block, so a delay up to the partition length never reaches before it.
    // Nothing reads the input after the copy: the output aliases none of what is read below.
    float* __restrict const out = output;
    const float* const tail = tailOutput.get() + position;
    for (int i = 0; i < count; ++i)
        out[i] = tail[i];
    // Four taps a pass over the outputs, each output still adding them one by one in order of
    // delay: a quarter of the loads and stores of the outputs (eight a pass gain nothing more).
    const float* const t = head.get();
    int delay = 0;
    for (; delay + 4 <= headLength; delay += 4)
    {
        const float* const d = current - delay;
        const float t0 = t[delay], t1 = t[delay + 1], t2 = t[delay + 2], t3 = t[delay + 3];
        for (int i = 0; i < count; ++i)
            out[i] = out[i] + t0 * d[i] + t1 * d[i - 1] + t2 * d[i - 2] + t3 * d[i - 3];
    }
    for (; delay < headLength; ++delay)
    {
        const float tap = t[delay];
        const float* const delayed = current - delay;
        for (int i = 0; i < count; ++i)
            out[i] += tap * delayed[i];
    }
}

void PartitionedConvolution::transformCompletedBlock() noexcept
{
    const auto size = partitionSize;

    if (tailPartitions > 0)
    {
        // The spectrum of the last two blocks joins the delay line in place of the oldest.
        newestSpectrum = newestSpectrum + 1 == tailPartitions ? 0 : newestSpectrum + 1;
        const auto newestOffset = (size_t) newestSpectrum * (size_t) spectrumStride;
        fftwf_execute_split_dft_r2c (forward.get(), history.get(), inputReal.get() + newestOffset,
                                     inputImag.get() + newestOffset);

        // Partition p of the response meets the input spectrum p blocks old. A few bins at a time
        // through every partition, their sums held in registers rather than stored and loaded
        // again for each partition; each bin's sum takes its products in the same order.
        float* __restrict const sumRe = sumReal.get();
        float* __restrict const sumIm = sumImag.get();
        for (int first = 0; first < spectrumStride; first += binsPerStep)
        {
            float re[binsPerStep] = {}, im[binsPerStep] = {};
            auto slot = newestSpectrum;
            for (int p = 0; p < tailPartitions; ++p)
            {
                const auto inputOffset = (size_t) slot * (size_t) spectrumStride + (size_t) first;
                const auto responseOffset = (size_t) p * (size_t) spectrumStride + (size_t) first;
                const float* __restrict const xr = inputReal.get() + inputOffset;
                const float* __restrict const xi = inputImag.get() + inputOffset;
                const float* __restrict const hr = responseReal.get() + responseOffset;
                const float* __restrict const hi = responseImag.get() + responseOffset;
                for (int bin = 0; bin < binsPerStep; ++bin)
                {
                    re[bin] += xr[bin] * hr[bin] - xi[bin] * hi[bin];
                    im[bin] += xr[bin] * hi[bin] + xi[bin] * hr[bin];
                }
                slot = slot == 0 ? tailPartitions - 1 : slot - 1;
            }
            std::copy_n (re, binsPerStep, sumRe + first);
            std::copy_n (im, binsPerStep, sumIm + first);
        }

        // Overlap-save: the second half of the circular result is the linear convolution. Those
        // taps are a partition late, so this is the output of the block that comes next.
        fftwf_execute_split_dft_c2r (inverse.get(), sumRe, sumIm, frame.get());
        std::copy_n (frame.get() + size, size, tailOutput.get());
    }

    std::copy_n (history.get() + size, size, history.get());
}

} // namespace kerpow
