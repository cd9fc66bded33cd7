/*
 * Animates the paint dripping off the artwork and tells the painter where to redraw. Each frame,
 * update grows or restarts the drips, turns a drip at full length into a falling drop, and moves
 * drops and sparks under gravity until they splash into spray. The splashes then age out. show
 * compares this state with the DrawnState copy of what was last painted and marks the old and new
 * areas dirty before taking a fresh copy. The drawn copy must keep one entry per drip, since show
 * pairs the two lists by index.
 */
#include "editor/DripMotion.h"

#include "editor/ArtLayout.h"

#include <algorithm>
#include <utility>

namespace kerpow::ui
{

DripMotion::DripMotion (juce::Random& random, DrawnState& drawn)
{
    drips.reserve (ArtLayout::numDrips);
    for (const auto& anchor : ArtLayout::dripAnchors)
    {
        Drip drip;
        drip.anchorX = anchor.x;
        drip.anchorY = anchor.y;
        // A first wait of 0.5 to 5.5. It counts down by the level-scaled speed, so it is in
        // seconds only for a quiet Clean channel.
        drip.wait = random.nextFloat() * 5.0f + 0.5f;
        drips.push_back (drip);
    }
    // Seeds the drawn copy with the same drips, so the index pairing in show is valid from the
    // first frame.
    drawn.drips = drips;
    for (auto* list : { &particles, &drawn.particles })
        list->reserve (160);
    newParticles.reserve (32);
    for (auto* list : { &splashes, &drawn.splashes })
        list->reserve (32);
}

void DripMotion::update (Channel channel, float normalisedLevel, float dt, juce::Random& random)
{
    // Drips come first, so a drop released this frame falls in the same particle sweep. Splashes
    // are aged after the particles, so a splash born this frame already ages by dt.
    updateDrips (channel, normalisedLevel, dt, random);
    updateParticles (dt, random);

    for (auto& splash : splashes)
        splash.age += dt;
    splashes.erase (std::remove_if (splashes.begin(), splashes.end(), [] (const Splash& s) { return s.age >= s.life; }),
                    splashes.end());
}

void DripMotion::updateDrips (Channel channel, float normalisedLevel, float dt, juce::Random& random)
{
    // For example, at level 0.5 on Heavy with dt 0.02: (0.5 * 2.2 + 1) * 1.35 * 0.02 = 0.0567.
    const auto speed = (normalisedLevel * 2.2f + 1.0f) * (channel == Channel::heavy ? 1.35f : 1.0f) * dt;
    for (auto& drip : drips)
    {
        if (drip.active)
        {
            // At speed dt (silence, Clean) a drip takes 1.7 s to reach full length. At full level
            // on Heavy it takes 1.7 / 4.32, about 0.39 s.
            drip.progress += speed / 1.7f;
            if (drip.progress >= 1.0f)
            {
                // Let go: the blob at full length falls as a drop.
                drip.progress = 1.0f;
                Particle drop;
                drop.x = drip.anchorX;
                drop.y = drip.blobCentreY();
                drop.vx = 0.0f;
                drop.vy = 60.0f;
                drop.size = drip.blobRadius();
                drop.life = 4.0f;
                // The drop lands between 45 and 140 art pixels below its anchor.
                drop.floorY = random.nextFloat() * 95.0f + drip.anchorY + 45.0f;
                drop.cream = false;
                drop.splashes = true;
                particles.push_back (drop);

                drip.active = false;
                drip.progress = 0.0f;
                drip.wait = random.nextFloat() * 7.0f + 2.0f;
            }
        }
        else
        {
            // Loud playing shortens the wait between drips as well as their growth.
            drip.wait -= speed;
            if (drip.wait <= 0.0f)
            {
                drip.active = true;
                drip.progress = 0.0f;
                drip.size = random.nextFloat() * 4.0f + 6.0f;
            }
        }
    }
}

void DripMotion::updateParticles (float dt, juce::Random& random)
{
    newParticles.clear();
    for (auto& p : particles)
    {
        // Velocity is updated before position, at 1800 art pixels per second squared.
        p.vy += 1800.0f * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.age += dt;

        if (p.splashes && p.y >= p.floorY)
        {
            // New spray goes into newParticles, because push_back on particles could reallocate
            // under this range-for loop.
            splashes.push_back ({ p.x, p.floorY, p.size, 0.0f, 0.5f, p.cream });
            for (int i = 0; i < 3; ++i)
            {
                Particle spray;
                spray.x = p.x;
                spray.y = p.floorY;
                spray.vx = (random.nextFloat() * 2.0f - 1.0f) * 220.0f;
                spray.vy = -(random.nextFloat() * 170.0f + 110.0f);
                spray.size = (random.nextFloat() * 0.15f + 0.25f) * p.size;
                spray.life = random.nextFloat() * 0.15f + 0.3f;
                // A floor this far down means spray never splashes again. It dies by age or by
                // falling past the cut-off below.
                spray.floorY = 1.0e9f;
                spray.cream = false;
                spray.splashes = false;
                newParticles.push_back (spray);
            }
            // Ageing the drop out makes the erase below remove it once it has splashed.
            p.age = p.life;
        }
    }

    particles.erase (std::remove_if (particles.begin(), particles.end(),
                                     [] (const Particle& p) { return p.age >= p.life || p.y > 1064.0f; }),
                     particles.end());
    // Spray joins the list only after the sweep, so it is not moved in the frame it is born.
    particles.insert (particles.end(), newParticles.begin(), newParticles.end());
}

void DripMotion::show (bool slowFrame, DrawnState& drawn, DirtyAreas& dirty) const
{
    // A drip that starts shows at once, and one that lets go shows its drop in the same frame.
    auto dripStartedOrLetGo = false;
    for (size_t i = 0; i < drips.size(); ++i)
        dripStartedOrLetGo = dripStartedOrLetGo || drips[i].active != drawn.drips[i].active;
    const auto isSpark = [] (const Particle& p) { return p.spark; };
    // Sparks in the drawn copy count too, so the frame after the last spark dies still repaints it
    // away.
    const auto sparksFlying = std::any_of (particles.begin(), particles.end(), isSpark)
                           || std::any_of (drawn.particles.begin(), drawn.particles.end(), isSpark);
    // Any other frame leaves both the drawn copy and the dirty list untouched, so the change is
    // held back for a later slow frame.
    if (! slowFrame && ! dripStartedOrLetGo && ! sparksFlying)
        return;

    // An inactive drip that stays inactive draws nothing and needs no repaint.
    for (size_t i = 0; i < drips.size(); ++i)
        if (drips[i].active != drawn.drips[i].active || (drips[i].active && drips[i].progress != drawn.drips[i].progress))
            dirty.add (drips[i].area());
    // Where each was and where it is now.
    for (const auto* list : { &std::as_const (drawn.particles), &particles })
        for (const auto& p : *list)
            dirty.add (p.area());
    for (const auto* list : { &std::as_const (drawn.splashes), &splashes })
        for (const auto& splash : *list)
            dirty.add (splash.area());

    // Within the reserved room these copies do not allocate.
    drawn.drips = drips;
    // The three copies are taken only after the dirty areas are added, since those loops read the
    // old positions from them.
    drawn.particles = particles;
    drawn.splashes = splashes;
}

} // namespace kerpow::ui
