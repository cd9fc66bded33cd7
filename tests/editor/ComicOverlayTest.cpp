#include "editor/ArtLayout.h"
#include "editor/ComicOverlay.h"
#include "editor/OverlayAreas.h"
#include "tests/editor/OverlayDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kerpow::ui;
using kerpow::Channel;
using kerpow::ui::test::OverlayDriver;

namespace
{
constexpr float heavySparks = 28;
constexpr float cleanSparks = 14;

bool isKnobCentre (juce::Point<float> p)
{
    for (const auto& knob : ArtLayout::knobs)
        if (p == knob.centre())
            return true;
    return false;
}

float pupilScale (const OverlayDriver& d)
{
    return d.overlay.getEye (1).scale.value;
}

// How the eyes answer a rise from -40 to -20 dB in a channel over the next 0.1 s:
// the farthest the pupils are thrown and how much they shrink.
struct AttackResponse
{
    float throw_ = 0.0f;    // art pixels
    float narrowing = 0.0f; // pupil scale
};

AttackResponse respondToAttack (Channel channel)
{
    OverlayDriver d;
    d.input.channel = channel;
    d.input.level = -40.0f;
    d.run (3.0f);
    const auto before = pupilScale (d);

    AttackResponse response;
    d.input.level = -20.0f;
    for (int i = 0; i < 10; ++i)
    {
        d.step();
        for (int e = 0; e < 2; ++e)
        {
            const auto& eye = d.overlay.getEye (e);
            response.throw_ = std::max (response.throw_, std::hypot (eye.jiggleX.value, eye.jiggleY.value));
        }
        response.narrowing = std::max (response.narrowing, before - pupilScale (d));
    }
    return response;
}

// The mean launch speed of the sparks a switch to a channel throws, over the
// frame they were born in.
float meanSparkSpeed (const OverlayDriver& d)
{
    auto sum = 0.0f;
    for (const auto& spark : d.overlay.getParticles())
        sum += std::hypot (spark.vx, spark.vy);
    return sum / (float) std::max<size_t> (1, d.overlay.getParticles().size());
}

// What painting shows of the drips, drops, splashes and spray: drip by drip the growth, and every
// drop, splash and spray particle by its position and age.
std::vector<float> shownDripsAndParticles (const DrawnState& drawn)
{
    std::vector<float> shown;
    for (const auto& drip : drawn.drips)
        shown.insert (shown.end(), { drip.active ? 1.0f : 0.0f, drip.progress });
    for (const auto& p : drawn.particles)
        shown.insert (shown.end(), { p.x, p.y, p.age });
    for (const auto& splash : drawn.splashes)
        shown.insert (shown.end(), { splash.x, splash.age });
    return shown;
}
} // namespace

TEST (ComicOverlay, FormatsTheOutputInDecibels)
{
    const struct
    {
        float db;
        const char* text;
    } cases[] = {
        { -60.0f, "-INF dB" }, { -59.9f, "-INF dB" }, { -59.89f, "-59.9 dB" }, { -12.54f, "-12.5 dB" },
        { -3.25f, "-3.3 dB" }, { -0.04f, "+0.0 dB" }, { 0.0f, "+0.0 dB" },     { 0.04f, "+0.0 dB" },
        { 3.25f, "+3.3 dB" },  { 12.0f, "+12.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatOutputDb (c.db), juce::String (c.text)) << c.db;
}

// ---------------------------------------------------------------- knobs and display

TEST (ComicOverlay, PointerAnglesFollowKnobPositions)
{
    OverlayDriver d;
    d.input.knobPosition = { 0.0f, 0.5f, 1.0f };
    d.step();
    // The first update places the pointers without animating.
    EXPECT_FLOAT_EQ (d.overlay.getKnob (0).angle.value, -135.0f);
    EXPECT_FLOAT_EQ (d.overlay.getKnob (1).angle.value, 0.0f);
    EXPECT_FLOAT_EQ (d.overlay.getKnob (2).angle.value, 135.0f);
    EXPECT_TRUE (d.dirtyHasWholeArt());

    d.input.knobPosition = { 1.0f, 0.25f, 0.0f };
    d.step();
    EXPECT_GT (d.overlay.getKnob (0).angle.value, -135.0f);
    EXPECT_LT (d.overlay.getKnob (0).angle.value, 135.0f);
    d.run (1.0f);
    EXPECT_NEAR (d.overlay.getKnob (0).angle.value, 135.0f, 0.01f);
    EXPECT_NEAR (d.overlay.getKnob (1).angle.value, -67.5f, 0.01f);
    EXPECT_NEAR (d.overlay.getKnob (2).angle.value, -135.0f, 0.01f);
}

// At rest the mouth shows the meter alone; a turned knob shows its setting, the Output knob's
// named so that it does not read as a level, for 1.3 s.
TEST (ComicOverlay, DisplayShowsATurnedKnobsValueForAWhile)
{
    OverlayDriver d;
    d.input.knobValue = { 5.0f, 5.0f, -60.0f };
    d.run (0.2f);
    EXPECT_EQ (d.overlay.getDisplayText(), "");
    EXPECT_FALSE (d.overlay.showsKnobValue());

    const struct
    {
        int knob;
        float value;
        const char* text;
    } cases[] = {
        { 2, -60.0f, "OUT -INF dB" }, { 2, -0.04f, "OUT +0.0 dB" }, { 0, 7.26f, "DRIVE 7.3" }, { 1, 0.0f, "TONE 0.0" }
    };
    for (const auto& c : cases)
    {
        d.input.knobValue[(size_t) c.knob] = c.value;
        d.input.changedKnob = c.knob;
        d.step();
        EXPECT_EQ (d.overlay.getDisplayText(), c.text);
        EXPECT_TRUE (d.overlay.showsKnobValue()) << c.text;
        EXPECT_TRUE (d.dirtyCovers (OverlayAreas::textArea())) << c.text;
        EXPECT_FALSE (d.dirtyCovers (ArtLayout::displayArea.rect())) << c.text << ": only the text's area";
    }

    // The caption stays 1.3 s, then the mouth shows the meter alone again.
    d.input.changedKnob = -1;
    d.run (1.25f);
    EXPECT_EQ (d.overlay.getDisplayText(), "TONE 0.0");
    d.run (0.1f);
    EXPECT_EQ (d.overlay.getDisplayText(), "");
    EXPECT_FALSE (d.overlay.showsKnobValue());

    // A channel's name is not a knob's value.
    d.input.channel = Channel::clean;
    d.step();
    EXPECT_EQ (d.overlay.getDisplayText(), "CLEAN");
    EXPECT_FALSE (d.overlay.showsKnobValue());
}

TEST (ComicOverlay, HeldKnobKeepsItsCaptionAndTheEyesOnIt)
{
    OverlayDriver d;
    d.step();
    d.input.knobValue[2] = -6.0f;
    d.input.changedKnob = 2;
    d.input.draggedKnob = 2;
    d.run (5.0f);
    EXPECT_EQ (d.overlay.getDisplayText(), "OUT -6.0 dB");
    EXPECT_GE (d.overlay.getCaptionTime(), 0.45f);
    EXPECT_EQ (d.overlay.getLookTarget(), ArtLayout::knobs[2].centre());
    EXPECT_FALSE (d.overlay.isStaring());

    d.input.draggedKnob = -1;
    d.input.knobValue[2] = -7.0f; // the knob moved but was not reported as changed
    d.run (0.6f);
    EXPECT_EQ (d.overlay.getDisplayText(), "");
}

TEST (ComicOverlay, MeterSettlesAndPeakHoldsThenFalls)
{
    OverlayDriver d;
    d.input.level = -20.0f;
    d.run (3.0f);
    const auto settled = d.overlay.getMeter();
    EXPECT_GT (settled, 6.0f); // -20 dB lights more than half the meter
    EXPECT_NEAR (d.overlay.getPeak(), settled, 1.0e-3f);

    d.input.level = -100.0f;
    d.run (0.75f);
    EXPECT_NEAR (d.overlay.getPeak(), settled, 1.0e-3f) << "held for 0.8 s";
    EXPECT_LT (d.overlay.getMeter(), settled - 7.0f * 0.7f);

    d.run (0.55f); // 1.3 s after the drop: 0.5 s of falling at 5 segments per second
    EXPECT_NEAR (d.overlay.getPeak(), settled - 2.5f, 5.0f * OverlayDriver::frame + 1.0e-3f);
    EXPECT_EQ (d.overlay.getMeter(), 0.0f);

    d.run (1.5f);
    EXPECT_EQ (d.overlay.getPeak(), 0.0f);
}

// While the level moves, the segments repaint their own area on every frame; the glow, reaching
// across the mouth, repaints the whole display on slow frames only.
TEST (ComicOverlay, MeterRepaintsItsSegmentsOnEveryFrameAndItsGlowOnSlowFrames)
{
    OverlayDriver d;
    d.run (1.0f);
    d.input.level = -6.0f;
    auto wholeDisplay = 0;
    for (int i = 0; i < 12; ++i) // the meter rising
    {
        d.step();
        EXPECT_TRUE (d.dirtyCovers (OverlayAreas::meterArea())) << "frame " << i;
        if (d.dirtyCovers (OverlayAreas::displayArea()))
        {
            ++wholeDisplay;
            EXPECT_TRUE (d.overlay.isSlowFrame()) << "frame " << i;
        }
    }
    EXPECT_GE (wholeDisplay, 3); // every fourth frame at 100 a second
}

// ---------------------------------------------------------------- transients

TEST (ComicOverlay, LoudAttackJiggleThePupilsWithACooldown)
{
    OverlayDriver d;
    d.input.level = -45.0f; // rising from silence to -45 dB is too quiet to jump
    d.run (1.0f);
    d.input.level = -40.0f;
    d.run (3.0f);
    ASSERT_EQ (d.overlay.getEye (0).jiggleX.velocity, 0.0f);

    d.input.level = -20.0f;
    d.step();
    EXPECT_NEAR (d.overlay.getTransientCooldown(), 0.14f, 1.0e-6f);
    for (int e = 0; e < 2; ++e)
        EXPECT_GT (std::hypot (d.overlay.getEye (e).jiggleX.velocity, d.overlay.getEye (e).jiggleY.velocity), 0.0f);
    const auto dt = OverlayDriver::frame;

    // Level steps between -40 and -20 dB every second: each rise keeps the fast
    // level 6 dB over the slow one for about 0.4 s, and the cooldown spaces the jumps.
    std::vector<float> kicks;
    auto time = 0.0f;
    auto previousCooldown = d.overlay.getTransientCooldown();
    for (int i = 0; i < 400; ++i)
    {
        d.input.level = (i / 100) % 2 == 0 ? -40.0f : -20.0f;
        d.step();
        time += dt;
        if (d.overlay.getTransientCooldown() > previousCooldown)
            kicks.push_back (time);
        previousCooldown = d.overlay.getTransientCooldown();
    }
    ASSERT_GE (kicks.size(), 4u);
    auto closest = 1.0f;
    for (size_t i = 1; i < kicks.size(); ++i)
    {
        EXPECT_GE (kicks[i] - kicks[i - 1], 0.14f - 1.0e-4f);
        closest = std::min (closest, kicks[i] - kicks[i - 1]);
    }
    EXPECT_LE (closest, 0.15f + 1.0e-4f) << "the cooldown, not the level, limits the rate";
}

TEST (ComicOverlay, QuietAttackOrCleanAttackIsGentler)
{
    {
        // A jump that ends at -45 dB is too quiet to count.
        OverlayDriver d;
        d.input.level = -100.0f;
        d.run (2.0f);
        d.input.level = -45.0f;
        d.run (1.0f);
        EXPECT_EQ (d.overlay.getEye (0).jiggleX.velocity, 0.0f);
        EXPECT_EQ (d.overlay.getEye (0).jiggleY.velocity, 0.0f);
    }

    // Heavy throws the pupils about twice as far and narrows the eyes more.
    const auto heavy = respondToAttack (Channel::heavy);
    const auto clean = respondToAttack (Channel::clean);
    EXPECT_GT (clean.throw_, 1.0f) << "Clean still jumps";
    EXPECT_GT (heavy.throw_, 1.8f * clean.throw_);
    EXPECT_GT (clean.narrowing, 0.0f);
    EXPECT_GT (heavy.narrowing, 1.3f * clean.narrowing);
}

// ---------------------------------------------------------------- channel switch

TEST (ComicOverlay, OpeningAdoptsTheChannelSilently)
{
    OverlayDriver d;
    d.input.channel = Channel::clean;
    d.step();
    EXPECT_EQ (d.overlay.getChannel(), Channel::clean);
    EXPECT_FALSE (d.overlay.getBurst().isRunning());
    EXPECT_TRUE (d.overlay.getParticles().empty());
    EXPECT_EQ (d.overlay.getShakeStrength(), 0.0f);
}

TEST (ComicOverlay, SwitchingToCleanBurstsSparksAndBlinks)
{
    OverlayDriver d;
    d.step();
    d.input.channel = Channel::clean;
    d.step();

    const auto& burst = d.overlay.getBurst();
    EXPECT_TRUE (burst.isRunning());
    EXPECT_EQ (burst.size, 96.0f);
    EXPECT_TRUE (burst.cream);
    EXPECT_EQ (juce::Point<float> (burst.x, burst.y), ArtLayout::cleanHotArea.centre());
    for (auto ray : burst.rays)
    {
        EXPECT_GE (ray, 0.62f);
        EXPECT_LT (ray, 1.12f);
    }
    EXPECT_TRUE (d.dirtyCovers (burst.area()));

    const auto& sparks = d.overlay.getParticles();
    ASSERT_EQ (sparks.size(), (size_t) cleanSparks);
    for (const auto& spark : sparks)
    {
        EXPECT_TRUE (spark.cream);
        EXPECT_FALSE (spark.splashes);
        // Born within 70 pixels of the button's centre, then one frame of flight.
        EXPECT_LT (juce::Point<float> (spark.x, spark.y).getDistanceFrom (ArtLayout::cleanHotArea.centre()),
                   70.0f + 10.0f);
        EXPECT_GE (spark.size, 3.5f);
        EXPECT_LT (spark.size, 11.5f);
        EXPECT_TRUE (d.dirtyCovers (spark.area()));
    }

    // The eyes blink and open wide: the pupils grow.
    EXPECT_GE (d.overlay.getBlinkPhase(), 0.0f);
    const auto scaleAtSwitch = pupilScale (d);
    d.run (0.1f);
    EXPECT_GT (pupilScale (d), scaleAtSwitch + 0.05f);
    EXPECT_EQ (d.overlay.getShakeX(), 0.0f);
    EXPECT_EQ (d.overlay.getShakeY(), 0.0f);
    EXPECT_FALSE (d.dirtyHasWholeArt());
    EXPECT_EQ (d.overlay.getDisplayText(), "CLEAN");
    EXPECT_GT (d.overlay.getCleanButton().pop.value, 0.0f) << "the new channel's button pops out";
    EXPECT_LT (d.overlay.getHeavyButton().pop.value, 0.0f);

    d.run (0.7f);
    EXPECT_FALSE (d.overlay.getBurst().isRunning());
}

TEST (ComicOverlay, SwitchingToHeavyShakesCrossesTheEyesAndShouts)
{
    OverlayDriver d;
    d.input.channel = Channel::clean;
    d.step();
    d.run (0.5f);
    const auto scaleBefore = pupilScale (d);
    OverlayDriver clean;
    clean.step();
    clean.input.channel = Channel::clean;
    clean.step();

    d.input.mouseOver = true; // the mouse arrives and rests
    d.input.mouseX = 200.0f;
    d.input.mouseY = 200.0f;
    d.input.channel = Channel::heavy;
    d.step();

    EXPECT_EQ (d.overlay.getBurst().size, 150.0f);
    EXPECT_FALSE (d.overlay.getBurst().cream);
    ASSERT_EQ (d.overlay.getParticles().size(), (size_t) heavySparks);
    for (const auto& spark : d.overlay.getParticles())
        EXPECT_FALSE (spark.cream);
    EXPECT_GT (meanSparkSpeed (d), 1.2f * meanSparkSpeed (clean)) << "Heavy's sparks fly faster than Clean's";
    EXPECT_EQ (d.overlay.getDisplayText(), "HEAVY!");
    EXPECT_EQ (d.overlay.getLookTarget(), juce::Point<float> (942.0f, 178.0f)) << "cross-eyed beats the mouse";

    // Shake: whole repaints while it lasts, about two thirds of a second, then one
    // more to put the window back; the offsets start within 9 pixels and die down.
    EXPECT_TRUE (d.dirtyHasWholeArt());
    auto wholeRepaints = 1;
    auto restFrame = -1;
    auto earlyShake = std::max (std::abs (d.overlay.getShakeX()), std::abs (d.overlay.getShakeY()));
    auto lateShake = 0.0f;
    for (int i = 0; i < 150; ++i)
    {
        d.step();
        if (d.dirtyHasWholeArt())
            ++wholeRepaints;
        if (restFrame < 0 && d.overlay.getShakeX() == 0.0f && d.overlay.getShakeY() == 0.0f)
            restFrame = i;
        const auto shake = std::max (std::abs (d.overlay.getShakeX()), std::abs (d.overlay.getShakeY()));
        if (i < 10)
            earlyShake = std::max (earlyShake, shake);
        else if (i >= 40 && i < 50)
            lateShake = std::max (lateShake, shake);
        if (i == 10) // 0.11 s: squinting
        {
            EXPECT_LT (pupilScale (d), scaleBefore - 0.1f);
        }
        if (i == 70) // 0.72 s after the switch: still cross-eyed and shouting
        {
            EXPECT_EQ (d.overlay.getLookTarget(), juce::Point<float> (942.0f, 178.0f));
            EXPECT_EQ (d.overlay.getDisplayText(), "HEAVY!");
        }
        if (i == 75) // 0.77 s: the eyes go back to the mouse
        {
            EXPECT_EQ (d.overlay.getLookTarget(), juce::Point<float> (200.0f, 200.0f));
        }
        if (i == 100) // 1.02 s: the caption is gone
        {
            EXPECT_EQ (d.overlay.getDisplayText(), "");
        }
    }
    EXPECT_GT (restFrame, 50);
    EXPECT_LT (restFrame, 80);
    EXPECT_EQ (wholeRepaints, restFrame + 2);
    EXPECT_LE (earlyShake, 9.0f);
    EXPECT_GT (earlyShake, 2.0f);
    EXPECT_LT (lateShake, 0.5f * earlyShake) << "0.4 to 0.5 s after the switch";
}

TEST (ComicOverlay, CaptionAfterSwitchLastsOneSecond)
{
    OverlayDriver d;
    d.step();
    d.input.channel = Channel::clean;
    d.step();
    d.run (0.97f);
    EXPECT_EQ (d.overlay.getDisplayText(), "CLEAN");
    d.run (0.05f);
    EXPECT_EQ (d.overlay.getDisplayText(), "");
}

// ---------------------------------------------------------------- gaze and blinks

TEST (ComicOverlay, EyesFollowAStillMouseFor2Point5Seconds)
{
    OverlayDriver d;
    d.step();
    // A mouse that has not moved since the editor opened does not count as resting on it.
    d.input.mouseOver = true;
    d.input.mouseX = 300.0f;
    d.input.mouseY = 800.0f;
    d.run (2.4f);
    EXPECT_EQ (d.overlay.getLookTarget(), juce::Point<float> (300.0f, 800.0f));
    EXPECT_FALSE (d.overlay.isStaring());
    // The pupils look down and left, inside the eye.
    for (int e = 0; e < 2; ++e)
    {
        const auto& eye = d.overlay.getEye (e);
        const auto& geometry = ArtLayout::eyes[(size_t) e];
        EXPECT_LT (eye.pupilX.value, 0.0f);
        EXPECT_GT (eye.pupilY.value, 0.0f);
        EXPECT_LT (std::hypot (eye.pupilX.value, eye.pupilY.value),
                   geometry.radius - eye.scale.value * geometry.pupilRadius);
    }

    d.run (0.2f);
    EXPECT_TRUE (d.overlay.isStaring() || d.overlay.getLookTarget() != juce::Point<float> (300.0f, 800.0f))
        << "after 2.5 s of stillness the eyes go idle";

    // Moving the mouse brings them back.
    d.input.mouseX = 1400.0f;
    d.step();
    EXPECT_EQ (d.overlay.getLookTarget(), juce::Point<float> (1400.0f, 800.0f));
}

TEST (ComicOverlay, IdleGlancesPickFromTheFiveChoices)
{
    OverlayDriver d (99);
    d.step();
    std::set<int> kinds;
    auto lastTarget = d.overlay.getLookTarget();
    auto lastStare = d.overlay.isStaring();
    auto time = 0.0f, lastChange = 0.0f;
    for (int i = 0; i < 12000; ++i)
    {
        d.step();
        time += OverlayDriver::frame;
        const auto target = d.overlay.getLookTarget();
        const auto staring = d.overlay.isStaring();
        if (target == lastTarget && staring == lastStare)
            continue;

        if (lastChange > 0.0f) // a glance is held 0.6 to 3 s; a repeated choice looks like a longer one
        {
            EXPECT_GE (time - lastChange, 0.6f - 0.02f);
        }
        lastChange = time;
        if (staring)
            kinds.insert (3);
        else if (target.x == ArtLayout::gazeAside.x && target.y >= 111.0f && target.y < 191.0f)
            kinds.insert (0);
        else if (target == juce::Point<float> (1240.0f, 690.0f))
            kinds.insert (1);
        else if (isKnobCentre (target))
            kinds.insert (2);
        else
        {
            EXPECT_TRUE (ArtLayout::bounds().contains (target)) << target.toString();
            kinds.insert (4);
        }
        lastTarget = target;
        lastStare = staring;
    }
    EXPECT_EQ (kinds.size(), 5u);
}

TEST (ComicOverlay, StaringCentresThePupils)
{
    // Seeds differ in when the first stare comes; find one within two minutes.
    OverlayDriver d (7);
    d.step();
    for (int i = 0; i < 12000 && ! d.overlay.isStaring(); ++i)
        d.step();
    ASSERT_TRUE (d.overlay.isStaring());
    d.run (0.4f); // a glance lasts at least 0.6 s
    ASSERT_TRUE (d.overlay.isStaring());
    for (int e = 0; e < 2; ++e)
        EXPECT_LT (std::hypot (d.overlay.getEye (e).pupilX.value, d.overlay.getEye (e).pupilY.value), 0.5f);
}

TEST (ComicOverlay, BlinksComeRegularlyAndRepaintTheEyes)
{
    OverlayDriver d;
    d.step();
    auto blinks = 0;
    auto wasBlinking = false;
    for (int i = 0; i < 6000; ++i)
    {
        d.step();
        const auto blinking = d.overlay.getBlinkPhase() >= 0.0f;
        if (blinking)
        {
            for (const auto& eye : ArtLayout::eyes)
                EXPECT_TRUE (d.dirtyCovers (
                    juce::Rectangle<float> (2.0f * eye.radius, 2.0f * eye.radius).withCentre (eye.centre())));
        }
        if (blinking && ! wasBlinking)
            ++blinks;
        wasBlinking = blinking;
    }
    // 60 s at one blink every 1.8 to 6.3 s, a fifth of them doubled.
    EXPECT_GE (blinks, 60 / 7);
    EXPECT_LE (blinks, 2 * 60 / 2);
}

// ---------------------------------------------------------------- drips, drops and splashes

TEST (ComicOverlay, DripsReleaseDropsThatSplashAndSpray)
{
    OverlayDriver d (5);
    d.step();

    // Wait for the first drop to let go (every drip starts within 5.5 s and grows for 1.7 s).
    const Particle* drop = nullptr;
    for (int i = 0; i < 800 && drop == nullptr; ++i)
    {
        d.step();
        for (const auto& p : d.overlay.getParticles())
            if (p.splashes)
                drop = &p;
    }
    ASSERT_NE (drop, nullptr);

    const auto dripIt = std::find_if (d.overlay.getDrips().begin(), d.overlay.getDrips().end(),
                                      [&] (const Drip& drip) { return drip.anchorX == drop->x; });
    ASSERT_NE (dripIt, d.overlay.getDrips().end());
    const auto drip = *dripIt;
    EXPECT_FALSE (drip.active);
    EXPECT_EQ (drip.progress, 0.0f);
    EXPECT_GE (drip.wait, 2.0f - 0.1f);
    EXPECT_NEAR (drop->vy, 60.0f + 1800.0f * OverlayDriver::frame, 1.0e-3f);
    EXPECT_GE (drop->size, 6.0f);
    EXPECT_LT (drop->size, 10.0f);
    // Released from the blob at full length: anchor + 17 + radius - 3, then one frame of fall.
    EXPECT_NEAR (drop->y, drip.anchorY + 17.0f + drop->size - 3.0f + drop->vy * OverlayDriver::frame, 1.0e-3f);
    EXPECT_GE (drop->floorY, drip.anchorY + 45.0f);
    EXPECT_LT (drop->floorY, drip.anchorY + 140.0f);
    const auto floorY = drop->floorY;
    const auto dropSize = drop->size;
    const auto x = drop->x;

    const auto splashOfDrop = [&] {
        return std::find_if (d.overlay.getSplashes().begin(), d.overlay.getSplashes().end(),
                             [&] (const Splash& s) { return s.x == x; });
    };
    for (int i = 0; i < 100 && splashOfDrop() == d.overlay.getSplashes().end(); ++i)
        d.step();
    ASSERT_NE (splashOfDrop(), d.overlay.getSplashes().end());
    const auto splash = *splashOfDrop();
    EXPECT_EQ (splash.x, x);
    EXPECT_EQ (splash.y, floorY);
    EXPECT_EQ (splash.size, dropSize);
    EXPECT_FALSE (splash.cream);

    std::vector<Particle> spray;
    for (const auto& p : d.overlay.getParticles())
        if (! p.splashes && p.age == 0.0f)
            spray.push_back (p);
    ASSERT_EQ (spray.size(), 3u);
    for (const auto& p : spray)
    {
        EXPECT_EQ (p.x, x);
        EXPECT_EQ (p.y, floorY);
        EXPECT_LE (p.vy, -110.0f);
        EXPECT_GE (p.vy, -280.0f);
        EXPECT_LE (std::abs (p.vx), 220.0f);
        EXPECT_GE (p.size, 0.25f * dropSize);
        EXPECT_LT (p.size, 0.4f * dropSize);
        EXPECT_FALSE (p.cream);
    }
    EXPECT_TRUE (std::none_of (d.overlay.getParticles().begin(), d.overlay.getParticles().end(),
                               [&] (const Particle& p) { return p.splashes && p.x == x && p.y >= floorY; }));

    d.run (0.55f);
    EXPECT_TRUE (std::none_of (d.overlay.getSplashes().begin(), d.overlay.getSplashes().end(),
                               [&] (const Splash& s) { return s.x == x && s.y == floorY; }));
}

TEST (ComicOverlay, LouderPlayingMakesDripsFaster)
{
    const auto dropsIn = [] (float level, Channel channel) {
        OverlayDriver d (11);
        d.input.level = level;
        d.input.channel = channel;
        auto drops = 0;
        for (int i = 0; i < 3000; ++i)
        {
            const auto before = d.overlay.getDrips();
            d.step();
            for (size_t k = 0; k < before.size(); ++k)
                if (before[k].active && ! d.overlay.getDrips()[k].active)
                    ++drops;
        }
        return drops;
    };
    const auto quiet = dropsIn (-100.0f, Channel::clean);
    const auto loudHeavy = dropsIn (0.0f, Channel::heavy);
    EXPECT_GT (quiet, 0);
    EXPECT_GT (loudHeavy, 3 * quiet); // 3.2 x 1.35 the speed
}

// The idle scene's drips and what falls from them move on the slow frames only, which come at most
// about 30 times a second whatever the display's rate; a drip that starts or lets go shows it in
// that very frame, with its drop. Every change comes with its area dirty.
TEST (ComicOverlay, DripsAndTheirDropsMoveOnSlowFramesOnly)
{
    const struct
    {
        float frame;       // seconds
        int slowPerSecond; // every fourth, second and third frame
    } cases[] = { { 0.01f, 25 }, { 1.0f / 60.0f, 30 }, { 1.0f / 72.0f, 24 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (1.0f / c.frame);
        OverlayDriver d (5);
        const auto frames = (int) std::lround (10.0f / c.frame);
        auto slowFrames = 0, moves = 0, starts = 0, releases = 0, splashFrames = 0;
        for (int i = 0; i < frames; ++i)
        {
            const auto before = d.overlay.getDrawn();
            d.step (c.frame);
            const auto& after = d.overlay.getDrawn();
            slowFrames += d.overlay.isSlowFrame() ? 1 : 0;
            splashFrames += after.splashes.empty() ? 0 : 1;

            auto startedOrLetGo = false;
            for (size_t k = 0; k < after.drips.size(); ++k)
            {
                const auto& live = d.overlay.getDrips()[k];
                ASSERT_EQ (after.drips[k].active, live.active);
                if (after.drips[k].active != before.drips[k].active)
                    ++(live.active ? starts : releases);
                startedOrLetGo = startedOrLetGo || after.drips[k].active != before.drips[k].active;
                if (after.drips[k].active != before.drips[k].active || after.drips[k].progress != before.drips[k].progress)
                {
                    EXPECT_TRUE (d.dirtyCovers (live.area()));
                }
            }
            if (shownDripsAndParticles (before) == shownDripsAndParticles (after))
                continue;
            ++moves;
            for (const auto& p : after.particles)
            {
                EXPECT_TRUE (d.dirtyCovers (p.area()));
            }
            EXPECT_TRUE (d.overlay.isSlowFrame() || startedOrLetGo) << "frame " << i;
        }
        EXPECT_NEAR (slowFrames, 10 * c.slowPerSecond, 1);
        EXPECT_GT (starts, 5);
        EXPECT_GT (releases, 5);
        EXPECT_GT (splashFrames, 0);
        EXPECT_GT (moves, slowFrames / 2);
    }
}

// A channel switch's sparks fly on every frame until the last one dies; then the drops are back on
// the slow frames.
TEST (ComicOverlay, SparksOfASwitchMoveOnEveryFrame)
{
    OverlayDriver d (7);
    d.input.channel = Channel::heavy;
    d.run (1.0f);
    d.input.channel = Channel::clean;
    auto frames = 0;
    do
    {
        d.step();
        ++frames;
        for (const auto& p : d.overlay.getDrawn().particles)
            ASSERT_TRUE (d.dirtyCovers (p.area()));
        ASSERT_EQ (d.overlay.getDrawn().particles.size(), d.overlay.getParticles().size());
    } while (frames < 200
             && std::any_of (d.overlay.getParticles().begin(), d.overlay.getParticles().end(),
                             [] (const Particle& p) { return p.spark; }));
    EXPECT_GT (frames, 50); // a spark lives 0.5 to 1.05 s
    EXPECT_LE (frames, 106);
}

// ---------------------------------------------------------------- dirty regions and determinism

TEST (ComicOverlay, IdleFramesRepaintOnlyTheSelectedButtonAndWhatMoves)
{
    OverlayDriver d;
    d.input.channel = Channel::heavy;
    d.step();
    d.run (2.0f);

    // The selected button's glow pulses slowly: it is repainted now and then, as
    // the pulse moves on by a level or two, not on every frame.
    auto heavyRepaints = 0;
    for (int i = 0; i < 300; ++i)
    {
        d.step();
        heavyRepaints += d.dirtyCovers (ArtLayout::heavyRepaintArea.rect()) ? 1 : 0;
        EXPECT_FALSE (d.dirtyCovers (ArtLayout::cleanRepaintArea.rect()));
        EXPECT_FALSE (d.dirtyHasWholeArt());
    }
    EXPECT_GT (heavyRepaints, 3);
    EXPECT_LT (heavyRepaints, 60);

    // Hovering the Clean button animates it; the link hover repaints the credit.
    d.input.cleanHover = true;
    d.input.linkHover = true;
    d.step();
    EXPECT_TRUE (d.dirtyCovers (ArtLayout::cleanRepaintArea.rect()));
    EXPECT_TRUE (d.dirtyCovers (ArtLayout::creditArea.rect()));
    d.run (2.0f);
    EXPECT_GT (d.overlay.getCleanButton().hover.value, 0.99f);
    EXPECT_GT (d.overlay.getLinkHover(), 0.99f);
    EXPECT_FALSE (d.dirtyCovers (ArtLayout::cleanRepaintArea.rect()));

    // Turning a knob repaints its square; the others stay.
    d.input.knobPosition[1] = 0.9f;
    d.step();
    const auto& tone = ArtLayout::knobs[1];
    EXPECT_TRUE (d.dirtyCovers (
        juce::Rectangle<float> (2.0f * tone.radius + 44.0f, 2.0f * tone.radius + 44.0f).withCentre (tone.centre())));
    for (int k : { 0, 2 })
        EXPECT_FALSE (d.dirtyCovers ({ ArtLayout::knobs[(size_t) k].cx, ArtLayout::knobs[(size_t) k].cy, 1.0f, 1.0f }));
}

TEST (ComicOverlay, SameSeedSameScene)
{
    OverlayDriver a (3), b (3);
    for (int i = 0; i < 1500; ++i)
    {
        for (auto* d : { &a, &b })
        {
            d->input.level = i % 50 < 10 ? -10.0f : -60.0f;
            d->input.channel = (i / 400) % 2 == 1 ? Channel::heavy : Channel::clean;
            d->step();
        }
    }
    ASSERT_EQ (a.overlay.getParticles().size(), b.overlay.getParticles().size());
    for (size_t i = 0; i < a.overlay.getParticles().size(); ++i)
        EXPECT_EQ (a.overlay.getParticles()[i].x, b.overlay.getParticles()[i].x);
    EXPECT_EQ (a.overlay.getLookTarget(), b.overlay.getLookTarget());
    EXPECT_EQ (a.overlay.getBlinkPhase(), b.overlay.getBlinkPhase());
    EXPECT_EQ (a.overlay.getEye (0).jiggleX.value, b.overlay.getEye (0).jiggleX.value);
}
