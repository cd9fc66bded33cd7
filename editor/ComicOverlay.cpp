/*
 * Advances the overlay's scene by one frame and keeps the caption, the level followers, the burst
 * and the shake. update() works in a fixed order: slow-frame timing, adopting the first input, any
 * channel switch, caption, level, and then the meter, knobs, buttons, eyes, drips, burst and
 * shake, each adding the art rectangles it changed to dirty. The single random source feeds burst
 * rays, sparks, eye jiggles and shake offsets, and drawn is shared with the parts so that painting
 * shows what they reported. formatOutputDb lettering for the Output knob sits here as well.
 */
#include "editor/ComicOverlay.h"

#include "editor/ArtLayout.h"

#include <cmath>

namespace kerpow::ui
{

// Rounds to tenths: -12.46 gives "-12.5 dB", and 0.04 gives "+0.0 dB".
juce::String formatOutputDb (float valueDb)
{
    if (valueDb <= silentVolumeDb)
        return "-INF dB";

    auto rounded = std::round (valueDb * 10.0f) / 10.0f;
    // -0.04 rounds to -0.0, which compares equal to zero; assigning plain 0 lets the sign test
    // below print "+0.0".
    if (rounded == 0.0f)
        rounded = 0.0f; // no "-0.0"
    return (rounded >= 0.0f ? "+" : "") + juce::String (rounded, 1) + " dB";
}

ComicOverlay::ComicOverlay (juce::Random randomSource) : random (randomSource)
{}

void ComicOverlay::update (const OverlayInput& input, float dt, DirtyAreas& dirty)
{
    clock += dt;
    // Two milliseconds early still counts, so that frames of a 60 Hz display jittering by a
    // millisecond keep every second one slow.
    sinceSlowFrame += dt;
    // At 30 per second the limit is about 0.0313 s: one 60 Hz frame (0.0167) falls short, two
    // (0.0333) pass. The timer is reset to zero rather than reduced, so any overshoot is dropped.
    slowFrame = sinceSlowFrame >= 1.0f / slowFramesPerSecond - 0.002f;
    if (slowFrame)
        sinceSlowFrame = 0.0f;

    // The whole art is marked dirty once here so the first paint covers everything; setting
    // currentChannel before the check below keeps this first frame from counting as a switch.
    if (firstUpdatePending)
    {
        // Adopt the current state silently: opening the editor plays no burst.
        currentChannel = input.channel;
        knobMotion.adopt (input);
        eyeMotion.adopt (input);
        firstUpdatePending = false;
        dirty.add (ArtLayout::bounds());
    }

    if (input.channel != currentChannel)
        switchChannel (input.channel);

    updateCaption (input);
    updateLevel (input, dt);
    meterMotion.update (levelDb, dt);
    // Counting down after updateCaption means a caption set this frame still shows, for example
    // 1.3 - 0.016 seconds.
    captionTime -= dt;
    // At rest the mouth shows the meter alone.
    meterMotion.show (captionTime > 0.0f ? captionText : restingText, slowFrame, drawn, dirty);
    knobMotion.update (input, dt, drawn, dirty);
    buttonMotion.update (input, currentChannel, normalisedLevel, clock, slowFrame, dt, drawn, dirty);
    eyeMotion.update (input, currentChannel, normalisedLevel, dt, random, drawn, dirty);
    dripMotion.update (currentChannel, normalisedLevel, dt, random);
    updateBurst (dt, dirty);
    dripMotion.show (slowFrame, drawn, dirty);
    updateShake (dt, dirty);
}

void ComicOverlay::updateCaption (const OverlayInput& input)
{
    // Any other changedKnob, including -1 for no change, leaves the caption text as it was.
    switch (input.changedKnob)
    {
        case 0: captionText = "DRIVE " + juce::String (input.knobValue[0], 1); break;
        case 1: captionText = "TONE " + juce::String (input.knobValue[1], 1); break;
        // Named, so that it reads as the knob's setting and not as the level the meter shows.
        case 2: captionText = "OUT " + formatOutputDb (input.knobValue[2]); break;
        default: break;
    }
    if (input.changedKnob >= 0)
    {
        captionTime = knobCaptionSeconds;
        captionIsKnobValue = true;
    }
    // Holding a knob without moving it keeps at least half a second on the caption, so it does not
    // time out mid-drag; it does not mark the caption as a knob value.
    if (input.draggedKnob >= 0)
        captionTime = std::max (captionTime, 0.5f);
}

void ComicOverlay::switchChannel (Channel newChannel)
{
    currentChannel = newChannel;
    const auto heavy = newChannel == Channel::heavy;

    // The burst centres on the new channel's button, 150 art pixels for heavy and 96 for clean.
    const auto centre = (heavy ? ArtLayout::heavyHotArea : ArtLayout::cleanHotArea).centre();
    burst.x = centre.x;
    burst.y = centre.y;
    burst.size = heavy ? 150.0f : 96.0f;
    burst.age = 0.0f;
    burst.cream = ! heavy;
    for (auto& ray : burst.rays)
        ray = random.nextFloat() * 0.5f + 0.62f;

    // Heavy throws 28 sparks at full speed, clean 14 at 0.7 of it: speeds of 280 to 1000 against
    // 196 to 700. Each starts 30 to 70 pixels out on an ellipse flattened to 0.6 in height, and
    // 260 times f is taken off its vertical speed, toward smaller y.
    const auto sparks = heavy ? 28 : 14;
    const auto f = heavy ? 1.0f : 0.7f;
    for (int i = 0; i < sparks; ++i)
    {
        const auto a = random.nextFloat() * juce::MathConstants<float>::twoPi;
        const auto u = (random.nextFloat() * 720.0f + 280.0f) * f;
        const auto b = random.nextFloat() * 40.0f + 30.0f;
        Particle spark;
        spark.size = random.nextFloat() * 8.0f + 3.5f;
        spark.life = random.nextFloat() * 0.55f + 0.5f;
        spark.x = centre.x + b * std::cos (a);
        spark.y = centre.y + 0.6f * b * std::sin (a);
        spark.vx = u * std::cos (a);
        spark.vy = 0.75f * u * std::sin (a) - 260.0f * f;
        // A floor at 1e9 means the sparks never land, and with splashes off they leave no splash.
        spark.floorY = 1.0e9f;
        spark.cream = ! heavy;
        spark.splashes = false;
        spark.spark = true;
        dripMotion.throwParticle (spark);
    }

    buttonMotion.kick (newChannel);
    eyeMotion.react (newChannel);
    // Only the switch to heavy shakes the screen, starting at 9 art pixels.
    if (heavy)
        shakeStrength = 9.0f;
    // The channel name shows for one second and is not a knob value, so showsKnobValue stays
    // false.
    captionText = heavy ? "HEAVY!" : "CLEAN";
    captionTime = 1.0f;
    captionIsKnobValue = false;
}

void ComicOverlay::updateLevel (const OverlayInput& input, float dt)
{
    levelDb = input.level;
    normalisedLevel = DisplayScales::meterFraction (levelDb);
    // The level is followed at two speeds, 35 and 3; their gap in dB grows on a sudden rise in
    // level.
    approach (fastLevel, levelDb, 35.0f, dt);
    approach (slowLevel, levelDb, 3.0f, dt);
    transientCooldown -= dt;

    // A loud attack makes the pupils jump.
    if (fastLevel - slowLevel > 6.0f && levelDb > -42.0f && transientCooldown <= 0.0f)
    {
        transientCooldown = 0.14f;
        const auto heavy = currentChannel == Channel::heavy;
        eyeMotion.jiggle (heavy ? 260.0f : 110.0f, heavy ? 0.1f : 0.05f, random);
    }
}

void ComicOverlay::updateBurst (float dt, DirtyAreas& dirty)
{
    if (burst.isRunning())
    {
        burst.age += dt;
        // The burst's whole area is marked dirty on every frame it runs.
        dirty.add (burst.area());
    }
}

void ComicOverlay::updateShake (float dt, DirtyAreas& dirty)
{
    if (shakeStrength > 0.05f)
    {
        // The strength falls by exp(-8 dt): from 9 it is about 0.165 after half a second and drops
        // under 0.05 after about 0.65 s.
        shakeStrength *= std::exp (-8.0f * dt);
        shakeX = shakeStrength * (random.nextFloat() * 2.0f - 1.0f);
        shakeY = shakeStrength * (random.nextFloat() * 2.0f - 1.0f);
        dirty.add (ArtLayout::bounds());
    }
    else if (shakeX != 0.0f || shakeY != 0.0f)
    {
        shakeX = shakeY = shakeStrength = 0.0f;
        dirty.add (ArtLayout::bounds());
    }
}

} // namespace kerpow::ui
