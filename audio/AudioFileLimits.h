#pragma once

#include "audio/SampleRateRange.h"

namespace kerpow::audio
{

/** What an audio file we take in may hold. Outside these a file is refused with a reason
    before anything sized from it is allocated. Its rate must lie in SampleRateRange. */
struct AudioFileLimits
{
    static constexpr int minChannels = 1;
    static constexpr int maxChannels = 64;
    /** Longer takes are refused: 30 minutes keeps a file and its render within a few GB, and
        at the highest rate still within the int frame counts of the audio buffers. */
    static constexpr double maxSeconds = 30.0 * 60.0;
};

} // namespace kerpow::audio
