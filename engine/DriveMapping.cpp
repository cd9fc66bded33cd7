/*
 * Turns a drive value into the linear gains before the model and after the cabinet, using the
 * mapping's per-side dB and compensation.
 */
#include "engine/DriveMapping.h"

#include "engine/Levels.h"

namespace kerpow
{

DriveMapping::Gains DriveMapping::gainsFor (float drive) const noexcept
{
    const auto negative = drive < 0.0f;
    const auto driveDb = drive * (negative ? negativeDb : positiveDb);
    const auto compensation = negative ? negativeCompensation : positiveCompensation;
    // With a positiveDb of 12 and a positiveCompensation of 0.64, drive 0.5 gives +6 dB before and
    // -3.84 dB after.
    return { gainForDb (driveDb), gainForDb (-compensation * driveDb) };
}

} // namespace kerpow
