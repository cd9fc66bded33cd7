#pragma once

namespace kerpow
{

/**
 * How the Drive knob reaches a channel: dB of gain per unit of drive on each side of the knob's
 * centre, and the share of that gain the channel takes back after its cabinet. Each channel
 * declares its own beside its gate settings.
 */
struct DriveMapping
{
    float negativeDb, positiveDb;                     // dB per unit of drive below and above 0
    float negativeCompensation, positiveCompensation; // 0..1 of the drive gain taken back

    /** The linear gains before the model (pre) and after the cabinet (post) for a drive in
        -1..+1. Never allocates. */
    struct Gains
    {
        float pre, post;
    };
    Gains gainsFor (float drive) const noexcept;
};

} // namespace kerpow
