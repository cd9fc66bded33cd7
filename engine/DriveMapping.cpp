#include "engine/DriveMapping.h"

#include <cmath>

namespace kerpow
{

DriveMapping::Gains DriveMapping::gainsFor (float drive) const noexcept
{
    const auto negative = drive < 0.0f;
    const auto driveDb = drive * (negative ? negativeDb : positiveDb);
    const auto compensation = negative ? negativeCompensation : positiveCompensation;
    return { std::pow (10.0f, driveDb / 20.0f), std::pow (10.0f, -compensation * driveDb / 20.0f) };
}

} // namespace kerpow
