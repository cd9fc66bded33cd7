#pragma once

#include "neural/Activations.h"
#include "neural/BlockMatrix.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace neural::wavenet
{

/** What the gated and the blended activation share: a primary activation for the top half of a
    2 * B row pre-activation block, a secondary one for the bottom half, and B. */
class ActivationHalves
{
public:
    ActivationHalves (std::shared_ptr<activations::Activation> primaryActivation,
                      std::shared_ptr<activations::Activation> secondaryActivation, int channels)
        : primary (std::move (primaryActivation)),
          secondary (std::move (secondaryActivation)),
          numChannels (channels)
    {}

    int getChannels() const noexcept { return numChannels; }

protected:
    std::shared_ptr<activations::Activation> primary;
    std::shared_ptr<activations::Activation> secondary;
    int numChannels;
};

/**
 * Gated activation of a layer: for a pre-activation block P of 2 * B rows,
 *
 *     P[r][t] = primary(P[r][t]) * secondary(P[B + r][t])    for r < B,
 *
 * written into the top B rows. Each half goes through its activation's `applyMatrix`, which treats
 * the strided half block column by column (PReLU: slope r for row r), exactly as one B x 1 column
 * at a time would. The bottom half is overwritten with the gate values.
 *
 * Holds no signal state; audio thread use never allocates.
 */
class GatingActivation : public ActivationHalves
{
public:
    /** Throws std::invalid_argument when channels is below 1. */
    GatingActivation (std::shared_ptr<activations::Activation> primaryActivation,
                      std::shared_ptr<activations::Activation> secondaryActivation, int channels)
        : ActivationHalves (std::move (primaryActivation), std::move (secondaryActivation), channels)
    {
        checkChannels (numChannels);
    }

    /** Throws what the constructor throws for this channel count, without allocating. */
    static void checkChannels (int channels)
    {
        if (channels < 1)
            throw std::invalid_argument ("GatingActivation: number of input channels must be positive");
    }

    /** preActivation: the first n frames of a 2 * B row block. Audio thread; never allocates. */
    void apply (BlockView preActivation) const noexcept
    {
        auto top = preActivation.topRows (numChannels);
        auto gate = preActivation.middleRows (numChannels, numChannels);
        primary->applyMatrix (top);
        secondary->applyMatrix (gate);
        top.array() *= gate.array();
    }
};

} // namespace neural::wavenet
