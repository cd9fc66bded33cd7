#include "editor/ComicOverlay.h"

#include "editor/ArtLayout.h"
#include "editor/OverlayPainter.h"

#include <cmath>

namespace kerpow::ui
{

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
} // namespace

void criticalStep (float& x, float& v, float target, float omega, float dt) noexcept
{
    const auto d = x - target;
    const auto e = std::exp (-omega * dt);
    const auto k = d * omega + v;
    x = (k * dt + d) * e + target;
    v = (v - k * omega * dt) * e;
}

void springStep (float& x, float& v, float target, float omega, float zeta, float dt) noexcept
{
    constexpr float maxStep = 1.0f / 240.0f;
    auto remaining = dt;
    while (remaining > 0.0f)
    {
        const auto h = std::min (remaining, maxStep);
        v += (-omega * omega * (x - target) - 2.0f * zeta * omega * v) * h;
        x += v * h;
        remaining -= h;
    }
}

void approach (float& x, float target, float rate, float dt) noexcept
{
    x += (target - x) * std::min (rate * dt, 1.0f);
}

juce::String formatOutputDb (float valueDb)
{
    if (valueDb <= silentVolumeDb)
        return "-INF dB";

    auto rounded = std::round (valueDb * 10.0f) / 10.0f;
    if (rounded == 0.0f)
        rounded = 0.0f; // no "-0.0"
    return (rounded >= 0.0f ? "+" : "") + juce::String (rounded, 1) + " dB";
}

juce::Rectangle<float> ComicOverlay::knobArea (int index) noexcept
{
    // The pointer's shadow and the highlight ring reach past the knob.
    const auto& knob = ArtLayout::knobs[(size_t) index];
    return squareAround (knob.cx, knob.cy, knob.radius + 22.0f);
}

juce::Rectangle<float> ComicOverlay::eyeArea (int index) noexcept
{
    // The lids close from beyond the eyeball.
    const auto& eye = ArtLayout::eyes[(size_t) index];
    return squareAround (eye.cx, eye.cy, eye.radius + 10.0f);
}

juce::Rectangle<float> ComicOverlay::displayArea() noexcept
{
    return ArtLayout::displayArea.rect().getUnion (ArtLayout::meterGlowArea.rect());
}

juce::Rectangle<float> ComicOverlay::meterArea() noexcept
{
    return OverlayPainter::litSegmentArea (0).getUnion (OverlayPainter::litSegmentArea (11));
}

juce::Rectangle<float> ComicOverlay::textArea() noexcept
{
    // The text's box and its shadow's, with room for glyphs reaching past them.
    const auto box = OverlayPainter::textBox();
    return box.getUnion (box.translated (2.0f, 3.0f)).expanded (6.0f);
}

juce::Rectangle<float> ComicOverlay::buttonArea (bool heavy) noexcept
{
    return (heavy ? ArtLayout::heavyRepaintArea : ArtLayout::cleanRepaintArea).rect();
}

ComicOverlay::ComicOverlay (juce::Random randomSource)
    : random (randomSource)
{
    drips.reserve (ArtLayout::numDrips);
    for (const auto& anchor : ArtLayout::dripAnchors)
    {
        Drip drip;
        drip.anchorX = anchor.x;
        drip.anchorY = anchor.y;
        drip.wait = nextRandom() * 5.0f + 0.5f;
        drips.push_back (drip);
    }
    drawn.drips = drips;
    for (auto* list : { &particles, &drawn.particles })
        list->reserve (160);
    newParticles.reserve (32);
    for (auto* list : { &splashes, &drawn.splashes })
        list->reserve (32);
}

void ComicOverlay::update (const OverlayInput& input, float dt, juce::Array<juce::Rectangle<float>>& dirty)
{
    clock += dt;
    // Two milliseconds early still counts, so that frames of a 60 Hz display jittering by a
    // millisecond keep every second one slow.
    sinceSlowFrame += dt;
    slowFrame = sinceSlowFrame >= 1.0f / slowFramesPerSecond - 0.002f;
    if (slowFrame)
        sinceSlowFrame = 0.0f;

    if (firstUpdatePending)
    {
        // Adopt the current state silently: opening the editor plays no burst.
        currentMode = input.mode;
        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i].angle = { input.knobPosition[i] * 270.0f - 135.0f, 0.0f };
        lastMouseX = input.mouseX;
        lastMouseY = input.mouseY;
        firstUpdatePending = false;
        dirty.add (ArtLayout::bounds());
    }

    if (input.mode != currentMode)
        switchChannel (input.mode);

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
    if (input.draggedKnob >= 0)
        captionTime = std::max (captionTime, 0.5f);

    updateLevel (input, dt);
    updateMeter (dt, dirty);
    updateKnobs (input, dt, dirty);
    updateButtons (input, dt, dirty);
    updateGaze (input, dt);
    const auto blinking = updateBlink (dt);
    eyeSizeBias *= std::exp (-5.0f * dt);
    updateEyes (dt, blinking, dirty);
    drawn.blinkPhase = blinkPhase;
    updateDrips (dt);
    updateParticles (dt);
    updateSplashesAndBurst (dt, dirty);
    showDripsAndParticles (dirty);
    updateShake (dt, dirty);
}

void ComicOverlay::switchChannel (Channel newMode)
{
    currentMode = newMode;
    const auto heavy = newMode == Channel::heavy;

    const auto centre = (heavy ? ArtLayout::heavyHotArea : ArtLayout::cleanHotArea).centre();
    burst.x = centre.x;
    burst.y = centre.y;
    burst.size = heavy ? 150.0f : 96.0f;
    burst.age = 0.0f;
    burst.cream = ! heavy;
    for (auto& ray : burst.rays)
        ray = nextRandom() * 0.5f + 0.62f;

    const auto sparks = heavy ? 28 : 14;
    const auto f = heavy ? 1.0f : 0.7f;
    for (int i = 0; i < sparks; ++i)
    {
        const auto a = nextRandom() * twoPi;
        const auto u = (nextRandom() * 720.0f + 280.0f) * f;
        const auto b = nextRandom() * 40.0f + 30.0f;
        Particle spark;
        spark.size = nextRandom() * 8.0f + 3.5f;
        spark.life = nextRandom() * 0.55f + 0.5f;
        spark.x = centre.x + b * std::cos (a);
        spark.y = centre.y + 0.6f * b * std::sin (a);
        spark.vx = u * std::cos (a);
        spark.vy = 0.75f * u * std::sin (a) - 260.0f * f;
        spark.floorY = 1.0e9f;
        spark.cream = ! heavy;
        spark.splashes = false;
        spark.spark = true;
        particles.push_back (spark);
    }

    (heavy ? heavyButton : cleanButton).pop.velocity += 2.4f;
    (heavy ? cleanButton : heavyButton).pop.velocity -= 1.0f;

    if (heavy)
    {
        shakeStrength = 9.0f;
        eyeSizeBias = -0.38f; // squint
        crossEyedTime = 0.75f;
        captionText = "HEAVY!";
    }
    else
    {
        eyeSizeBias = 0.28f; // wide eyes
        blinkPhase = 0.0f;
        captionText = "CLEAN";
    }
    captionTime = 1.0f;
    captionIsKnobValue = false;
}

void ComicOverlay::updateLevel (const OverlayInput& input, float dt)
{
    levelDb = input.level;
    normalisedLevel = juce::jlimit (0.0f, 1.0f, (levelDb + 54.0f) / 54.0f);
    approach (fastLevel, levelDb, 35.0f, dt);
    approach (slowLevel, levelDb, 3.0f, dt);
    transientCooldown -= dt;

    // A loud attack makes the pupils jump.
    if (fastLevel - slowLevel > 6.0f && levelDb > -42.0f && transientCooldown <= 0.0f)
    {
        transientCooldown = 0.14f;
        const auto heavy = currentMode == Channel::heavy;
        const auto kick = heavy ? 260.0f : 110.0f;
        for (auto& eye : eyes)
        {
            const auto a = nextRandom() * twoPi;
            eye.jiggleX.velocity += std::cos (a) * kick;
            eye.jiggleY.velocity += std::sin (a) * kick;
        }
        eyeSizeBias -= heavy ? 0.1f : 0.05f;
    }
}

void ComicOverlay::updateMeter (float dt, juce::Array<juce::Rectangle<float>>& dirty)
{
    const auto target = juce::jlimit (0.0f, 12.0f, (levelDb + 54.0f) / 54.0f * 12.0f);
    if (target > meter)
        meter += (target - meter) * std::min (28.0f * dt, 1.0f);
    else
        meter = std::max (meter - 7.0f * dt, target);

    if (meter >= peak)
    {
        peak = meter;
        peakHoldTime = 0.8f;
    }
    else
    {
        peakHoldTime -= dt;
        if (peakHoldTime <= 0.0f)
            peak = std::max (peak - 5.0f * dt, meter);
    }

    approach (meterGlow, meter / 12.0f, 10.0f, dt);

    captionTime -= dt;
    // At rest the mouth shows the meter alone.
    const auto& text = captionTime > 0.0f ? captionText : restingText;

    // The glow reaches across the mouth: it moves on slow frames only, where the segments and the
    // text repaint their own smaller areas on every frame. A glow change of 0.005 moves its
    // brightest pixel by under half a level.
    if (slowFrame && std::abs (meterGlow - drawn.meterGlow) > 0.005f)
    {
        drawn.meter = meter;
        drawn.peak = peak;
        drawn.meterGlow = meterGlow;
        drawn.text = text;
        dirty.add (displayArea());
        return;
    }
    if (std::abs (meter - drawn.meter) > 0.01f || std::abs (peak - drawn.peak) > 0.01f)
    {
        drawn.meter = meter;
        drawn.peak = peak;
        dirty.add (meterArea());
    }
    if (text != drawn.text)
    {
        drawn.text = text;
        dirty.add (textArea());
    }
}

void ComicOverlay::updateKnobs (const OverlayInput& input, float dt, juce::Array<juce::Rectangle<float>>& dirty)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto target = input.knobPosition[i] * 270.0f - 135.0f;
        criticalStep (knob.angle.value, knob.angle.velocity, target, 30.0f, dt);

        const auto focused = input.hoveredKnob == (int) i || input.draggedKnob == (int) i;
        criticalStep (knob.highlight.value, knob.highlight.velocity, focused ? 1.0f : 0.0f, 14.0f, dt);

        // Both take the new value together, so neither lags behind a repaint.
        const auto turned = std::abs (knob.angle.value - drawn.knobAngle[i]) > 0.02f;
        const auto lit = std::abs (knob.highlight.value - drawn.knobHighlight[i]) > 0.002f;
        if (turned || lit)
        {
            drawn.knobAngle[i] = knob.angle.value;
            drawn.knobHighlight[i] = knob.highlight.value;
            dirty.add (knobArea ((int) i));
        }
    }
}

void ComicOverlay::updateButtons (const OverlayInput& input, float dt, juce::Array<juce::Rectangle<float>>& dirty)
{
    // A value shows as drawn until it moves 0.002 from it (0.2 pixels at the
    // picture's edge). Within that of where it comes to rest it shows at rest, so a
    // resting button always looks the same and its picture can be kept.
    const auto step = [dt] (ButtonAnimation& button, DrawnState::Button& look, bool hovered, bool down)
    {
        const auto held = hovered || down ? 1.0f : 0.0f;
        springStep (button.pop.value, button.pop.velocity, 0.0f, 17.0f, 0.22f, dt);
        springStep (button.press.value, button.press.velocity, down ? 1.0f : 0.0f, 40.0f, 0.4f, dt);
        criticalStep (button.hover.value, button.hover.velocity, held, 12.0f, dt);

        const auto shown = [] (float value, float rest) { return std::abs (value - rest) <= 0.002f ? rest : value; };
        const DrawnState::Button now { shown (button.pop.value, 0.0f), shown (button.press.value, down ? 1.0f : 0.0f),
                                       shown (button.hover.value, held) };
        const auto changed = [] (float value, float drawnValue)
        { return std::abs (value - drawnValue) > 0.002f || (value != drawnValue && (value == 0.0f || value == 1.0f)); };
        if (! changed (now.pop, look.pop) && ! changed (now.press, look.press) && ! changed (now.hover, look.hover))
            return false;
        look = now;
        return true;
    };

    const auto cleanMoved = step (cleanButton, drawn.clean, input.cleanHover, input.cleanDown);
    const auto heavyMoved = step (heavyButton, drawn.heavy, input.heavyHover, input.heavyDown);
    approach (buttonGlow, 0.35f + 0.65f * normalisedLevel, 8.0f, dt);

    // The selected button's glow rings pulse with the level. A pulse change of
    // 0.003 moves the brightest ring by about one and a half levels: smaller ones
    // wait, so the button is repainted a few times a second instead of every frame.
    const auto pulse = (0.8f + 0.2f * std::sin (2.6f * clock)) * buttonGlow * 0.11f;
    const auto pulsed = slowFrame && std::abs (pulse - drawn.buttonPulse) > 0.003f;
    if (pulsed)
        drawn.buttonPulse = pulse;
    if (cleanMoved || (pulsed && currentMode != Channel::heavy))
        dirty.add (buttonArea (false));
    if (heavyMoved || (pulsed && currentMode == Channel::heavy))
        dirty.add (buttonArea (true));

    criticalStep (linkHover.value, linkHover.velocity, input.linkHover ? 1.0f : 0.0f, 14.0f, dt);
    if (std::abs (linkHover.value - drawn.linkHover) > 0.002f)
    {
        drawn.linkHover = linkHover.value;
        dirty.add (ArtLayout::creditArea.rect());
    }
}

void ComicOverlay::updateGaze (const OverlayInput& input, float dt)
{
    if (std::hypot (input.mouseX - lastMouseX, input.mouseY - lastMouseY) > 0.5f)
        mouseStillTime = 0.0f;
    else
        mouseStillTime += dt;
    lastMouseX = input.mouseX;
    lastMouseY = input.mouseY;

    gazeHoldTime -= dt;
    crossEyedTime -= dt;

    const auto lookAt = [this] (float x, float y)
    {
        lookX = x;
        lookY = y;
        stare = false;
    };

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
        const auto r = nextRandom();
        if (r < 0.35f)
        {
            lookX = ArtLayout::gazeAside.x;
            lookY = nextRandom() * ArtLayout::gazeAsideRangeY + ArtLayout::gazeAsideMinY;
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
            lookX = nextRandom() * ArtLayout::width;
            lookY = nextRandom() * ArtLayout::height;
        }
        gazeHoldTime = nextRandom() * 2.4f + 0.6f;
    }
}

bool ComicOverlay::updateBlink (float dt)
{
    timeToNextBlink -= dt;
    if (blinkPhase < 0.0f && timeToNextBlink <= 0.0f)
        blinkPhase = 0.0f;

    if (blinkPhase < 0.0f)
        return false;

    blinkPhase += dt / 0.2f;
    if (blinkPhase >= 1.0f)
    {
        blinkPhase = -1.0f;
        if (doubleBlink)
        {
            doubleBlink = false;
            timeToNextBlink = 0.07f;
        }
        else
        {
            timeToNextBlink = nextRandom() * 4.5f + 1.8f;
            doubleBlink = nextRandom() < 0.2f;
        }
    }
    return true;
}

void ComicOverlay::updateEyes (float dt, bool blinking, juce::Array<juce::Rectangle<float>>& dirty)
{
    const auto heavy = currentMode == Channel::heavy;
    for (size_t j = 0; j < eyes.size(); ++j)
    {
        auto& eye = eyes[j];
        const auto& geometry = ArtLayout::eyes[j];

        const auto scaleTarget = (heavy ? 0.88f : 1.04f) - 0.1f * normalisedLevel + eyeSizeBias;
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
            jiggle->velocity += (-900.0f * jiggle->value - 22.0f * jiggle->velocity) * dt;
            jiggle->value += jiggle->velocity * dt;
        }

        const juce::Point<float> pupil (eye.pupilX.value + eye.jiggleX.value, eye.pupilY.value + eye.jiggleY.value);
        if (pupil.getDistanceFrom (drawn.pupil[j]) > 0.05f || std::abs (eye.scale.value - drawn.pupilScale[j]) > 0.001f
            || blinking || blinkPhase != drawn.blinkPhase)
        {
            drawn.pupil[j] = pupil;
            drawn.pupilScale[j] = eye.scale.value;
            dirty.add (eyeArea ((int) j));
        }
    }
}

void ComicOverlay::updateDrips (float dt)
{
    const auto speed = (normalisedLevel * 2.2f + 1.0f) * (currentMode == Channel::heavy ? 1.35f : 1.0f) * dt;
    for (auto& drip : drips)
    {
        if (drip.active)
        {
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
                drop.floorY = nextRandom() * 95.0f + drip.anchorY + 45.0f;
                drop.cream = false;
                drop.splashes = true;
                particles.push_back (drop);

                drip.active = false;
                drip.progress = 0.0f;
                drip.wait = nextRandom() * 7.0f + 2.0f;
            }
        }
        else
        {
            drip.wait -= speed;
            if (drip.wait <= 0.0f)
            {
                drip.active = true;
                drip.progress = 0.0f;
                drip.size = nextRandom() * 4.0f + 6.0f;
            }
        }
    }
}

void ComicOverlay::updateParticles (float dt)
{
    newParticles.clear();
    for (auto& p : particles)
    {
        p.vy += 1800.0f * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.age += dt;

        if (p.splashes && p.y >= p.floorY)
        {
            splashes.push_back ({ p.x, p.floorY, p.size, 0.0f, 0.5f, p.cream });
            for (int i = 0; i < 3; ++i)
            {
                Particle spray;
                spray.x = p.x;
                spray.y = p.floorY;
                spray.vx = (nextRandom() * 2.0f - 1.0f) * 220.0f;
                spray.vy = -(nextRandom() * 170.0f + 110.0f);
                spray.size = (nextRandom() * 0.15f + 0.25f) * p.size;
                spray.life = nextRandom() * 0.15f + 0.3f;
                spray.floorY = 1.0e9f;
                spray.cream = false;
                spray.splashes = false;
                newParticles.push_back (spray);
            }
            p.age = p.life;
        }
    }

    particles.erase (std::remove_if (particles.begin(), particles.end(),
                                     [] (const Particle& p) { return p.age >= p.life || p.y > 1064.0f; }),
                     particles.end());
    particles.insert (particles.end(), newParticles.begin(), newParticles.end());
}

void ComicOverlay::updateSplashesAndBurst (float dt, juce::Array<juce::Rectangle<float>>& dirty)
{
    for (auto& splash : splashes)
        splash.age += dt;
    splashes.erase (std::remove_if (splashes.begin(), splashes.end(),
                                    [] (const Splash& s) { return s.age >= s.life; }),
                    splashes.end());

    if (burst.isRunning())
    {
        burst.age += dt;
        dirty.add (burst.area());
    }
}

void ComicOverlay::showDripsAndParticles (juce::Array<juce::Rectangle<float>>& dirty)
{
    // A drip that starts shows at once, and one that lets go shows its drop in the same frame.
    auto dripStartedOrLetGo = false;
    for (size_t i = 0; i < drips.size(); ++i)
        dripStartedOrLetGo = dripStartedOrLetGo || drips[i].active != drawn.drips[i].active;
    const auto sparksFlying = std::any_of (particles.begin(), particles.end(), [] (const Particle& p) { return p.spark; })
                           || std::any_of (drawn.particles.begin(), drawn.particles.end(), [] (const Particle& p) { return p.spark; });
    if (! slowFrame && ! dripStartedOrLetGo && ! sparksFlying)
        return;

    for (size_t i = 0; i < drips.size(); ++i)
        if (drips[i].active != drawn.drips[i].active || (drips[i].active && drips[i].progress != drawn.drips[i].progress))
            dirty.add (drips[i].area());
    // Where each was and where it is now.
    for (const auto* list : { &drawn.particles, &particles })
        for (const auto& p : *list)
            dirty.add (p.area());
    for (const auto* list : { &drawn.splashes, &splashes })
        for (const auto& splash : *list)
            dirty.add (splash.area());

    // Within the reserved room these copies do not allocate.
    drawn.drips = drips;
    drawn.particles = particles;
    drawn.splashes = splashes;
}

void ComicOverlay::updateShake (float dt, juce::Array<juce::Rectangle<float>>& dirty)
{
    if (shakeStrength > 0.05f)
    {
        shakeStrength *= std::exp (-8.0f * dt);
        shakeX = shakeStrength * (nextRandom() * 2.0f - 1.0f);
        shakeY = shakeStrength * (nextRandom() * 2.0f - 1.0f);
        dirty.add (ArtLayout::bounds());
    }
    else if (shakeX != 0.0f || shakeY != 0.0f)
    {
        shakeX = shakeY = shakeStrength = 0.0f;
        dirty.add (ArtLayout::bounds());
    }
}

void ComicOverlay::paint (juce::Graphics& g, const ComicArt& art) const
{
    OverlayPainter::paint (*this, g, art);
}

} // namespace kerpow::ui
