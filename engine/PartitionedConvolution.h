#pragma once

#include <memory>
#include <vector>

struct fftwf_plan_s;

namespace kerpow
{

/**
 * Convolution of one channel with a long impulse response (a cabinet), without delay.
 *
 * The response is cut into partitions of equal length. The first partition is applied directly
 * in the time domain, sample by sample, so the output starts with the input. The others are
 * applied in the frequency domain (overlap-save on FFTW's single-precision real transforms, with a
 * delay line of input spectra): those taps only reach output a whole partition after the input
 * that feeds them, so each partition's frequency-domain work is done once its input is complete,
 * in time for the samples that need it. The output is therefore sample-aligned with the input
 * (no latency) for any block size.
 *
 * The frequency-domain work runs at fixed points of the input stream, independent of how it is cut
 * into blocks, and the direct part adds its products in a fixed order, so the output does not
 * depend on the block sizes it is processed in.
 *
 * Lifecycle: prepare and loadImpulse allocate and plan (on the preparing thread, never the audio
 * thread); reset and process never allocate, lock, throw or log. Neither prepare nor loadImpulse
 * may run while process does on another thread.
 */
class PartitionedConvolution
{
public:
    PartitionedConvolution();
    ~PartitionedConvolution();

    PartitionedConvolution (const PartitionedConvolution&) = delete;
    PartitionedConvolution& operator= (const PartitionedConvolution&) = delete;

    /** The partition length chosen for a response of responseLength samples: the one that costs
        least per sample (128 for a 7200-sample cabinet, 256 for twice that). */
    static int partitionSizeFor (int responseLength);

    /** Sizes the buffers and makes the transform plans, with partitions of partitionSize samples
        (a power of two from 16 to 4096), or, when it is 0, of partitionSizeFor the response's
        length, planned again whenever a response of another size class is loaded. Blocks of any
        size up to and beyond maxBlockSize work: nothing is sized by it, the partition suits
        every block size alike (measured). Keeps a response already loaded and clears the state.
        Allocates and plans: preparing thread only. Throws std::invalid_argument for a block size
        below 1 or a partition size that is not a power of two in that range. */
    void prepare (int maxBlockSize, int partitionSize = 0);

    /** Copies `numSamples` samples of a response at the processing rate (no resampling here) and
        clears the state. An empty response gives silence. Allocates, and plans when prepared and
        the partition changes: preparing thread only. Throws std::invalid_argument for a negative
        length or null samples with a positive one. */
    void loadImpulse (const float* impulse, int numSamples);

    /** Clears the input history and the pending tail: what follows starts from silence.
        Audio thread; never allocates. */
    void reset() noexcept;

    /** Convolves numSamples samples of `input` into `output` (they may be the same buffer). Any
        block size works; before prepare the output is silence. Audio thread; never allocates,
        locks, throws or logs. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** The partition length in samples (0 before prepare). */
    int getPartitionSize() const noexcept { return partitionSize; }

    /** How many input samples each output sample is computed from, rounding included: an input
        this many samples or more before an output has no part in it, so two streams that agree
        from some sample on give the very same output from getReach() - 1 samples later. Longer
        than the response when it has frequency-domain partitions: every output of a block comes
        through one inverse transform of all the spectra in the delay line, and each spectrum
        spans two partitions of input, the oldest of them one partition beyond the response's
        last. 0 before prepare. */
    int getReach() const noexcept;

    /** The number of samples of the loaded response. */
    int getImpulseLength() const noexcept { return static_cast<int> (taps.size()); }

private:
    struct FftwFree
    {
        void operator() (float* data) const noexcept;
    };
    using AlignedFloats = std::unique_ptr<float[], FftwFree>;

    struct PlanDestroy
    {
        void operator() (fftwf_plan_s* plan) const noexcept;
    };
    using Plan = std::unique_ptr<fftwf_plan_s, PlanDestroy>;

    static AlignedFloats allocate (size_t count);
    void configure();
    void makePlans (int size);
    void buildPartitions();
    void processSegment (const float* input, float* output, int count) noexcept;
    void transformCompletedBlock() noexcept;

    std::vector<float> taps;
    bool prepared = false;
    int requestedPartition = 0; // 0: chosen from the response's length

    int partitionSize = 0;
    int spectrumStride = 0; // bins of one spectrum (partitionSize + 1), padded for alignment
    int headLength = 0;     // taps applied directly: min (partitionSize, response length)
    int tailPartitions = 0; // partitions applied in the frequency domain
    int position = 0;       // next sample of the current block in `history`
    int newestSpectrum = 0; // slot of the delay line holding the latest input spectrum

    AlignedFloats head;                       // the first partition's taps
    AlignedFloats history;                    // 2 x partition: the previous block of input, then the current one
    AlignedFloats frame;                      // 2 x partition: a transform's time-domain side
    AlignedFloats tailOutput;                 // the frequency-domain taps' output for the current block
    AlignedFloats sumReal, sumImag;           // one spectrum: the products' sum
    AlignedFloats inputReal, inputImag;       // tailPartitions spectra: the input's delay line
    AlignedFloats responseReal, responseImag; // tailPartitions spectra: the response's partitions

    Plan forward, inverse;
};

} // namespace kerpow
