#pragma once

// The core's multiply-accumulate limit at the active kernel level: enough independent chains of
// multiply-adds to keep every floating-point port busy, so the model figures can be given as a
// share of what the processor can do in the same run and on the same machine state.

namespace kerpow::bench
{

/** Multiply-accumulates the limit loop does per call of `runFmaLimit`. */
double fmaLimitMacsPerCall();

/** One call of the active kernel level's limit loop (x86-64: 12 four-float chains of a multiply
    and an add; v3: 12 eight-float chains of fused multiply-adds; v4: 24 sixteen-float chains).
    Returns a value that depends on every chain, for DoNotOptimize. */
float runFmaLimit();

/** The limit in picoseconds per multiply-accumulate, from a short timed run of the loop the
    first time it is asked for (best of a few tries: other load only ever slows it down). */
double fmaLimitPsPerMac();

} // namespace kerpow::bench
