/*
 * Moves the eyes once per frame and reports which eye areas need repainting. update runs four
 * steps in a fixed order: the gaze target, the blink, the decay of sizeBias, and then each eye's
 * scale, pupil and jiggle, after which the blink phase is copied into the drawn state. jiggle and
 * react run between frames and only change velocities, sizeBias, crossEyedTime and blinkPhase,
 * which the next update then carries on. adopt records the mouse position so that the first update
 * does not treat it as a move.
 */
#include "editor/EyeMotion.h"

#include "editor/OverlayAreas.h"

#include <cmath>

namespace kerpow::ui
{

void EyeMotion::adopt (const OverlayInput& input) noexcept
{
    // Without this, the first updateGaze would compare against 0,0, count that as a move, and
    // follow the mouse straight away.
    lastMouseX = input.mouseX;
    lastMouseY = input.mouseY;
}

void EyeMotion::jiggle (float kick, float sizeDrop, juce::Random& random) noexcept
{
    for (auto& eye : eyes)
    {
        // A random direction, so each eye is thrown its own way at the same speed.
        const auto a = random.nextFloat() * juce::MathConstants<float>::twoPi;
        eye.jiggleX.velocity += std::cos (a) * kick;
        eye.jiggleY.velocity += std::sin (a) * kick;
    }
    // The drop goes into the shared sizeBias, so it shrinks both pupils and eases back through the
    // decay in update.
    sizeBias -= sizeDrop;
}

void EyeMotion::react (Channel newChannel) noexcept
{
    if (newChannel == Channel::heavy)
    {
        sizeBias = -0.38f; // squint
        crossEyedTime = 0.75f;
    }
    else
    {
        sizeBias = 0.28f; // wide eyes
        // Starting the phase at 0 begins a blink on the next updateBlink, whatever the blink timer
        // says.
        blinkPhase = 0.0f;
    }
}

void EyeMotion::update (const OverlayInput& input, Channel channel, float normalisedLevel, float dt,
                        juce::Random& random, DrawnState& drawn, DirtyAreas& dirty)
{
    updateGaze (input, dt, random);
    const auto blinking = updateBlink (dt, random);
    // sizeBias decays exponentially toward 0: after 0.14 s it is about half, so a squint of -0.38
    // is near -0.19 by then.
    sizeBias *= std::exp (-5.0f * dt);
    // Runs before blinkPhase is copied into drawn, so updateEyes compares this frame's phase with
    // the phase drawn last frame.
    updateEyes (channel, normalisedLevel, dt, blinking, drawn, dirty);
    drawn.blinkPhase = blinkPhase;
}

void EyeMotion::updateGaze (const OverlayInput& input, float dt, juce::Random& random)
{
    // Any move over 0.5 resets the stillness clock. A mouse that has not moved for 2.5 s stops
    // being followed.
    if (std::hypot (input.mouseX - lastMouseX, input.mouseY - lastMouseY) > 0.5f)
        mouseStillTime = 0.0f;
    else
        mouseStillTime += dt;
    lastMouseX = input.mouseX;
    lastMouseY = input.mouseY;

    // Both timers keep counting down while a higher-priority target holds the gaze. An expired
    // hold therefore picks an idle glance as soon as that target goes.
    gazeHoldTime -= dt;
    crossEyedTime -= dt;

    const auto lookAt = [this] (float x, float y) {
        lookX = x;
        lookY = y;
        stare = false;
    };

    // Priority order: crossed eyes after a switch to Heavy, then a dragged knob, then a recently
    // moved mouse over the editor, then idle glances.
    if (crossEyedTime > 0.0f)
    {
        lookAt (ArtLayout::gazeCrossEyed.x, ArtLayout::gazeCrossEyed.y);
    }
    else if (input.draggedKnob >= 0 && input.draggedKnob < ArtLayout::numKnobs)
    {
        const auto& knob = ArtLayout::knobs[(size_t) input.draggedKnob];
        lookAt (knob.cx, knob.cy);
    }
    else if (input.mouseOver && mouseStillTime < 2.5f)
    {
        lookAt (input.mouseX, input.mouseY);
    }
    else if (gazeHoldTime <= 0.0f)
    {
        // Idle: glance somewhere new, then hold that for a while.
        stare = false;
        // Chances: 35% aside, 17% the display, 16% a random knob, 17% a stare straight ahead, 15%
        // a random point in the art.
        const auto r = random.nextFloat();
        if (r < 0.35f)
        {
            lookX = ArtLayout::gazeAside.x;
            lookY = random.nextFloat() * ArtLayout::gazeAsideRangeY + ArtLayout::gazeAsideMinY;
        }
        else if (r < 0.52f)
        {
            lookX = ArtLayout::gazeDisplay.x;
            lookY = ArtLayout::gazeDisplay.y;
        }
        else if (r < 0.68f)
        {
            const auto& knob = ArtLayout::knobs[(size_t) random.nextInt (ArtLayout::numKnobs)];
            lookX = knob.cx;
            lookY = knob.cy;
        }
        else if (r < 0.85f)
        {
            stare = true;
        }
        else
        {
            lookX = random.nextFloat() * ArtLayout::width;
            lookY = random.nextFloat() * ArtLayout::height;
        }
        // Each idle choice holds for 0.6 to 3.0 seconds.
        gazeHoldTime = random.nextFloat() * 2.4f + 0.6f;
    }
}

bool EyeMotion::updateBlink (float dt, juce::Random& random)
{
    timeToNextBlink -= dt;
    if (blinkPhase < 0.0f && timeToNextBlink <= 0.0f)
        blinkPhase = 0.0f;

    if (blinkPhase < 0.0f)
        return false;

    // A blink takes 0.2 s: at 60 frames per second the phase grows by about 0.083 a frame.
    blinkPhase += dt / 0.2f;
    if (blinkPhase >= 1.0f)
    {
        blinkPhase = -1.0f;
        if (doubleBlink)
        {
            doubleBlink = false;
            // The second blink of a double starts 0.07 s after the first ends, and never chains
            // into a third.
            timeToNextBlink = 0.07f;
        }
        else
        {
            // Otherwise the next blink comes 1.8 to 6.3 s later, with a one-in-five chance that it
            // is a double.
            timeToNextBlink = random.nextFloat() * 4.5f + 1.8f;
            doubleBlink = random.nextFloat() < 0.2f;
        }
    }
    // True on every frame of a blink, including the frame it ends, so that frame's reset to -1 is
    // also drawn.
    return true;
}

void EyeMotion::updateEyes (Channel channel, float normalisedLevel, float dt, bool blinking, DrawnState& drawn,
                            DirtyAreas& dirty)
{
    const auto heavy = channel == Channel::heavy;
    for (size_t j = 0; j < eyes.size(); ++j)
    {
        auto& eye = eyes[j];
        const auto& geometry = ArtLayout::eyes[j];

        // For example, Clean at level 0.5 with no bias gives 1.04 - 0.05 = 0.99; Heavy at full
        // level just after a squint gives 0.88 - 0.1 - 0.38 = 0.40.
        const auto scaleTarget = (heavy ? 0.88f : 1.04f) - 0.1f * normalisedLevel + sizeBias;
        criticalStep (eye.scale.value, eye.scale.velocity, scaleTarget, 16.0f, dt);

        auto targetX = 0.0f;
        auto targetY = 0.0f;
        if (! stare)
        {
            const auto dx = lookX - geometry.cx;
            const auto dy = lookY - geometry.cy;
            const auto d = std::hypot (dx, dy);
            if (d >= 0.001f)
            {
                // The pupil nears the rim as the target gets far.
                const auto reach = (geometry.radius - eye.scale.value * geometry.pupilRadius - 7.0f) / (d + 110.0f);
                targetX = dx * reach;
                targetY = dy * reach;
            }
        }
        const auto omega = heavy ? 38.0f : 28.0f;
        criticalStep (eye.pupilX.value, eye.pupilX.velocity, targetX, omega, dt);
        criticalStep (eye.pupilY.value, eye.pupilY.velocity, targetY, omega, dt);

        for (auto* jiggle : { &eye.jiggleX, &eye.jiggleY })
        {
            // A damped spring with stiffness 900 and damping 22: about 30 rad/s with a damping
            // ratio near 0.37. It overshoots a few times and settles. The velocity is updated
            // before the position, and the position uses the new velocity.
            jiggle->velocity += (-900.0f * jiggle->value - 22.0f * jiggle->velocity) * dt;
            jiggle->value += jiggle->velocity * dt;
        }

        const juce::Point<float> pupil (eye.pupilX.value + eye.jiggleX.value, eye.pupilY.value + eye.jiggleY.value);
        // The eye is redrawn only when its pupil moves over 0.05 art pixels or its scale changes
        // over 0.001, or during a blink, or when the phase differs from the drawn phase (for
        // example, the reset to -1).
        if (pupil.getDistanceFrom (drawn.pupil[j]) > 0.05f || std::abs (eye.scale.value - drawn.pupilScale[j]) > 0.001f
            || blinking || blinkPhase != drawn.blinkPhase)
        {
            drawn.pupil[j] = pupil;
            drawn.pupilScale[j] = eye.scale.value;
            dirty.add (OverlayAreas::eyeArea ((int) j));
        }
    }
}

} // namespace kerpow::ui
