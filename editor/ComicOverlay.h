#pragma once

#include "editor/ButtonMotion.h"
#include "editor/DrawnState.h"
#include "editor/DripMotion.h"
#include "editor/EyeMotion.h"
#include "editor/KnobMotion.h"
#include "editor/MeterMotion.h"
#include "editor/OverlayInput.h"
#include "editor/OverlayShapes.h"
#include "editor/DisplayScales.h"

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// The display text for an Output value in dB: "-INF dB" at silentVolumeDb and below,
// otherwise a signed value with one decimal ("+0.0 dB", "-12.5 dB"). Allocates.
juce::String formatOutputDb (float valueDb);

// The animated cartoon scene drawn over the painted artwork (by OverlayPainter):
// knob pointers, the level meter and caption in the mouth, eyes that look around
// and blink, paint drips, particles and splashes, the channel-switch burst and the
// screen shake. It holds the caption, the burst and the shake itself and runs each
// of the other parts in turn, all from one seeded random source. Plain logic on
// the message thread, no components: the editor feeds it a snapshot per frame and
// repaints the art-space rectangles it reports.
class ComicOverlay
{
public:
    // The random source drives glances, blinks, drips and sparks; pass a seeded
    // one for repeatable behaviour. Reserves the particle and splash lists.
    explicit ComicOverlay (juce::Random randomSource = juce::Random());

    // Advances the scene by dt seconds (the editor never passes more than 0.05) and
    // appends every art-space rectangle whose drawing changed. Allocates only when
    // a burst or spray outgrows the reserved lists, and for caption texts.
    void update (const OverlayInput& input, float dt, DirtyAreas& dirty);

    // The idle scene's motion (the drips and what falls from them, the glow rings' pulse, the
    // meter's glow) moves its pictures only on slow frames, at most about slowFramesPerSecond: an
    // idle scene then repaints half as often. Whether the last update was one; the editor's own slow animations follow it,
    // so that they share the frames.
    static constexpr float slowFramesPerSecond = 30.0f;
    bool isSlowFrame() const noexcept { return slowFrame; }

    // Screen shake, art pixels, read by the editor every frame.
    float getShakeX() const noexcept { return shakeX; }
    float getShakeY() const noexcept { return shakeY; }

    // Read access for painting and tests.
    float getClock() const noexcept { return clock; }
    Channel getChannel() const noexcept { return currentChannel; }
    float getNormalisedLevel() const noexcept { return normalisedLevel; }
    float getMeter() const noexcept { return meterMotion.getMeter(); }
    float getPeak() const noexcept { return meterMotion.getPeak(); }
    // What painting draws: the state as last reported dirty.
    const DrawnState& getDrawn() const noexcept { return drawn; }
    float getMeterGlow() const noexcept { return meterMotion.getGlow(); }
    float getGlowLevel() const noexcept { return buttonMotion.getGlowLevel(); }
    float getTransientCooldown() const noexcept { return transientCooldown; }
    const juce::String& getDisplayText() const noexcept { return drawn.text; }
    float getCaptionTime() const noexcept { return captionTime; }
    // How long a turned knob's value shows, seconds.
    static constexpr float knobCaptionSeconds = 1.3f;
    // True while the display shows a knob's value: the mouth then shows it whatever else it says.
    bool showsKnobValue() const noexcept { return captionIsKnobValue && captionTime > 0.0f; }
    const KnobAnimation& getKnob (int index) const noexcept { return knobMotion.get (index); }
    const ButtonAnimation& getCleanButton() const noexcept { return buttonMotion.get (Channel::clean); }
    const ButtonAnimation& getHeavyButton() const noexcept { return buttonMotion.get (Channel::heavy); }
    float getLinkHover() const noexcept { return buttonMotion.getLinkHover(); }
    const EyeAnimation& getEye (int index) const noexcept { return eyeMotion.get (index); }
    juce::Point<float> getLookTarget() const noexcept { return eyeMotion.getLookTarget(); }
    bool isStaring() const noexcept { return eyeMotion.isStaring(); }
    float getCrossEyedTime() const noexcept { return eyeMotion.getCrossEyedTime(); }
    float getBlinkPhase() const noexcept { return eyeMotion.getBlinkPhase(); }
    float getEyeSizeBias() const noexcept { return eyeMotion.getSizeBias(); }
    float getShakeStrength() const noexcept { return shakeStrength; }
    const std::vector<Drip>& getDrips() const noexcept { return dripMotion.getDrips(); }
    const std::vector<Particle>& getParticles() const noexcept { return dripMotion.getParticles(); }
    const std::vector<Splash>& getSplashes() const noexcept { return dripMotion.getSplashes(); }
    const Burst& getBurst() const noexcept { return burst; }

private:
    void switchChannel (Channel newChannel);
    void updateLevel (const OverlayInput& input, float dt);
    void updateCaption (const OverlayInput& input);
    void updateBurst (float dt, DirtyAreas& dirty);
    void updateShake (float dt, DirtyAreas& dirty);

    juce::Random random;
    DrawnState drawn;

    float clock = 0.0f;
    float sinceSlowFrame = 0.0f; // seconds
    bool slowFrame = false;
    bool firstUpdatePending = true;
    Channel currentChannel = Channel::heavy;

    float levelDb = DisplayScales::silenceDb;
    float normalisedLevel = 0.0f;
    float fastLevel = DisplayScales::silenceDb;
    float slowLevel = DisplayScales::silenceDb;
    float transientCooldown = 0.0f;

    KnobMotion knobMotion;
    MeterMotion meterMotion;
    ButtonMotion buttonMotion;
    EyeMotion eyeMotion;
    DripMotion dripMotion { random, drawn };
    Burst burst;

    float shakeX = 0.0f;
    float shakeY = 0.0f;
    float shakeStrength = 0.0f;

    juce::String captionText;
    const juce::String restingText;
    float captionTime = 0.0f;
    bool captionIsKnobValue = false;
};

} // namespace kerpow::ui
