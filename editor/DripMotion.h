#pragma once

#include "editor/DrawnState.h"
#include "editor/OverlayInput.h"

#include <vector>

namespace kerpow::ui
{

// The paint on the amp: drips grow under their anchors and let go as drops that
// fall, splash and spray; the same flight carries a channel switch's sparks. The
// random source is the scene's, passed to each call that draws from it. Message
// thread; allocates only when a burst or spray outgrows the reserved lists.
class DripMotion
{
public:
    // One drip under each anchor of the artwork, each with a random first wait.
    // Reserves the particle and splash lists, the drawn copies' too.
    DripMotion (juce::Random& random, DrawnState& drawn);

    // Throws a particle into the flight (a channel switch's spark).
    void throwParticle (const Particle& particle) { particles.push_back (particle); }

    // Moves the drips, the flying particles and the splashes on by dt seconds; drips
    // grow faster with the normalised level (0..1) and on the Heavy channel.
    void update (Channel channel, float normalisedLevel, float dt, juce::Random& random);

    // Draws anew where the drips and all that falls from them were and are now: on slow
    // frames, or at once when a drip starts or lets go or a switch's sparks are flying.
    void show (bool slowFrame, DrawnState& drawn, DirtyAreas& dirty) const;

    const std::vector<Drip>& getDrips() const noexcept { return drips; }
    const std::vector<Particle>& getParticles() const noexcept { return particles; }
    const std::vector<Splash>& getSplashes() const noexcept { return splashes; }

private:
    void updateDrips (Channel channel, float normalisedLevel, float dt, juce::Random& random);
    void updateParticles (float dt, juce::Random& random);

    std::vector<Drip> drips;
    std::vector<Particle> particles;
    std::vector<Particle> newParticles; // spray born this frame, appended after the sweep
    std::vector<Splash> splashes;
};

} // namespace kerpow::ui
