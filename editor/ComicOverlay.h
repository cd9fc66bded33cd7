#pragma once

#include "editor/OverlayInput.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kerpow::ui
{

class ComicArt;

// Exact step of a critically damped spring of angular frequency omega (1/s)
// pulling x (with velocity v) towards target over dt seconds.
void criticalStep (float& x, float& v, float target, float omega, float dt) noexcept;

// A damped spring integrated in sub-steps of at most 1/240 s, so its motion does
// not depend on the frame rate. Does nothing when dt is not positive.
void springStep (float& x, float& v, float target, float omega, float zeta, float dt) noexcept;

// Moves x towards target by rate * dt of the remaining distance (at most all of it).
void approach (float& x, float target, float rate, float dt) noexcept;

// The display text for an Output value in dB: "-INF dB" at silentVolumeDb and below,
// otherwise a signed value with one decimal ("+0.0 dB", "-12.5 dB"). Allocates.
juce::String formatOutputDb (float valueDb);

// The square of half-side halfSide centred on (cx, cy).
inline juce::Rectangle<float> squareAround (float cx, float cy, float halfSide) noexcept
{
    return { cx - halfSide, cy - halfSide, 2.0f * halfSide, 2.0f * halfSide };
}

// A value eased by a spring: its position and velocity.
struct Eased
{
    float value = 0.0f;
    float velocity = 0.0f;
};

struct KnobAnimation
{
    Eased angle;     // degrees, 0 pointing up, clockwise positive
    Eased highlight; // 0..1
};

struct ButtonAnimation
{
    Eased hover;
    Eased press;
    Eased pop;
};

struct EyeAnimation
{
    Eased pupilX; // art pixels from the eye centre
    Eased pupilY;
    Eased scale { 1.0f, 0.0f };
    Eased jiggleX; // art pixels, added to the pupil position
    Eased jiggleY;
};

struct Drip
{
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    float wait = 0.0f;     // seconds (scaled by level and channel) until it starts to grow
    float progress = 0.0f; // 0..1 while growing
    float size = 6.0f;
    bool active = false;

    // Geometry at the current progress, art pixels.
    float blobRadius() const noexcept { return (0.65f * progress + 0.35f) * size; }
    float stretch() const noexcept { return 15.0f * progress * progress + 2.0f; }
    float blobCentreY() const noexcept { return anchorY + stretch() + blobRadius() - 3.0f; }
    juce::Rectangle<float> area() const noexcept { return { anchorX - 18.0f, anchorY - 8.0f, 36.0f, 52.0f }; }
};

struct Particle
{
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f; // art pixels per second
    float size = 0.0f;
    float age = 0.0f, life = 0.0f;
    float floorY = 1.0e9f;
    bool cream = false;   // cream colour, else hot orange
    bool splashes = false; // makes a splash when it reaches floorY
    bool spark = false;    // thrown by a channel switch

    // Motion blur: the body stretches along the velocity, up to 1.9 times.
    float stretch() const noexcept { return std::min (std::hypot (vx, vy) / 900.0f, 0.9f) + 1.0f; }

    // Everything it draws at its position: the stretched body and its outline.
    juce::Rectangle<float> area() const noexcept { return squareAround (x, y, stretch() * size + 4.0f); }
};

struct Splash
{
    float x = 0.0f, y = 0.0f;
    float size = 0.0f;
    float age = 0.0f, life = 0.0f;
    bool cream = false;

    // Everything it draws: it spreads to 2.1 times its size across, and its outline.
    juce::Rectangle<float> area() const noexcept { return squareAround (x, y, 2.6f * size + 4.0f); }
};

struct Burst
{
    static constexpr float duration = 0.75f;
    static constexpr int numRays = 13;

    float x = 0.0f, y = 0.0f;
    float size = 90.0f;
    float age = 10.0f; // finished
    bool cream = false;
    std::array<float, numRays> rays {};

    bool isRunning() const noexcept { return age < duration; }

    // Everything the burst draws. Its scale-in overshoots to 1.12, which carries
    // the outer dots (rays up to 1.12 plus 0.28, and their radius) to 1.68 times
    // the size from the centre: a 1.5 square would clip them.
    juce::Rectangle<float> area() const noexcept
    {
        return juce::Rectangle<float> (3.5f * size, 3.5f * size).withCentre ({ x, y });
    }
};

// The state of every element that is not repainted on every frame as painting
// draws it: each part changes only together with a dirty rectangle over it, so a
// window that repaints only those rectangles always shows what a full repaint
// would. Moves smaller than a part's threshold wait for a later repaint.
struct DrawnState
{
    struct Button
    {
        float pop = 0.0f, press = 0.0f, hover = 0.0f;
    };

    std::array<float, 3> knobAngle {};     // degrees
    std::array<float, 3> knobHighlight {}; // 0..1
    std::array<juce::Point<float>, 2> pupil {}; // art pixels from each eye's centre, jiggle included
    std::array<float, 2> pupilScale { 1.0f, 1.0f };
    float blinkPhase = -1.0f;
    Button clean, heavy;
    float buttonPulse = 0.0f; // the selected button's glow rings, 0..0.11
    float linkHover = 0.0f;
    float meter = -1.0f, peak = -1.0f; // lit segments
    float meterGlow = -1.0f;
    juce::String text;
    // The drips, drops, splashes and spray move on slow frames only, unless a channel switch's
    // sparks are flying; a drip that starts or lets go shows at once.
    std::vector<Drip> drips;
    std::vector<Particle> particles;
    std::vector<Splash> splashes;
};

// The animated cartoon scene drawn over the painted artwork: knob pointers, the
// level meter and caption in the mouth, eyes that look around and blink, paint
// drips, particles and splashes, the channel-switch burst and the screen shake.
// Plain logic on the message thread, no components: the editor feeds it a
// snapshot per frame and repaints the art-space rectangles it reports.
class ComicOverlay
{
public:
    // The random source drives glances, blinks, drips and sparks; pass a seeded
    // one for repeatable behaviour. Reserves the particle and splash lists.
    explicit ComicOverlay (juce::Random randomSource = juce::Random());

    // Advances the scene by dt seconds (the editor never passes more than 0.05) and
    // appends every art-space rectangle whose drawing changed. Allocates only when
    // a burst or spray outgrows the reserved lists, and for caption texts.
    void update (const OverlayInput& input, float dt, juce::Array<juce::Rectangle<float>>& dirty);

    // Draws the scene in art pixels; the caller has set the art transform.
    void paint (juce::Graphics& g, const ComicArt& art) const;

    // Everything each element draws, in art pixels: the rectangle update() reports
    // when the element changes and the one paint() tests against the clip region.
    static juce::Rectangle<float> knobArea (int index) noexcept;
    static juce::Rectangle<float> eyeArea (int index) noexcept;
    // The meter, its glow and the text in the mouth.
    static juce::Rectangle<float> displayArea() noexcept;
    // Within it, the lit segments and the peak mark, and the text.
    static juce::Rectangle<float> meterArea() noexcept;
    static juce::Rectangle<float> textArea() noexcept;
    // A channel button's picture at any pop and press, its glow rings and hover wash.
    static juce::Rectangle<float> buttonArea (bool heavy) noexcept;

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
    Channel getMode() const noexcept { return currentMode; }
    float getNormalisedLevel() const noexcept { return normalisedLevel; }
    float getMeter() const noexcept { return meter; }
    float getPeak() const noexcept { return peak; }
    // What painting draws: the state as last reported dirty.
    const DrawnState& getDrawn() const noexcept { return drawn; }
    float getMeterGlow() const noexcept { return meterGlow; }
    float getGlowLevel() const noexcept { return buttonGlow; }
    float getTransientCooldown() const noexcept { return transientCooldown; }
    const juce::String& getDisplayText() const noexcept { return drawn.text; }
    float getCaptionTime() const noexcept { return captionTime; }
    // How long a turned knob's value shows, seconds.
    static constexpr float knobCaptionSeconds = 1.3f;
    // True while the display shows a knob's value: the mouth then shows it whatever else it says.
    bool showsKnobValue() const noexcept { return captionIsKnobValue && captionTime > 0.0f; }
    const KnobAnimation& getKnob (int index) const noexcept { return knobs[(size_t) index]; }
    const ButtonAnimation& getCleanButton() const noexcept { return cleanButton; }
    const ButtonAnimation& getHeavyButton() const noexcept { return heavyButton; }
    float getLinkHover() const noexcept { return linkHover.value; }
    const EyeAnimation& getEye (int index) const noexcept { return eyes[(size_t) index]; }
    juce::Point<float> getLookTarget() const noexcept { return { lookX, lookY }; }
    bool isStaring() const noexcept { return stare; }
    float getCrossEyedTime() const noexcept { return crossEyedTime; }
    float getBlinkPhase() const noexcept { return blinkPhase; }
    float getEyeSizeBias() const noexcept { return eyeSizeBias; }
    float getShakeStrength() const noexcept { return shakeStrength; }
    const std::vector<Drip>& getDrips() const noexcept { return drips; }
    const std::vector<Particle>& getParticles() const noexcept { return particles; }
    const std::vector<Splash>& getSplashes() const noexcept { return splashes; }
    const Burst& getBurst() const noexcept { return burst; }

private:
    float nextRandom() noexcept { return random.nextFloat(); }
    void switchChannel (Channel newMode);
    void updateLevel (const OverlayInput& input, float dt);
    void updateMeter (float dt, juce::Array<juce::Rectangle<float>>& dirty);
    void updateKnobs (const OverlayInput& input, float dt, juce::Array<juce::Rectangle<float>>& dirty);
    void updateButtons (const OverlayInput& input, float dt, juce::Array<juce::Rectangle<float>>& dirty);
    void updateGaze (const OverlayInput& input, float dt);
    bool updateBlink (float dt);
    void updateEyes (float dt, bool blinking, juce::Array<juce::Rectangle<float>>& dirty);
    void updateDrips (float dt);
    void updateParticles (float dt);
    void updateSplashesAndBurst (float dt, juce::Array<juce::Rectangle<float>>& dirty);
    void showDripsAndParticles (juce::Array<juce::Rectangle<float>>& dirty);
    void updateShake (float dt, juce::Array<juce::Rectangle<float>>& dirty);

    juce::Random random;

    float clock = 0.0f;
    float sinceSlowFrame = 0.0f; // seconds
    bool slowFrame = false;
    bool firstUpdatePending = true;
    Channel currentMode = Channel::heavy;

    float levelDb = -100.0f;
    float normalisedLevel = 0.0f;
    float fastLevel = -100.0f;
    float slowLevel = -100.0f;
    float transientCooldown = 0.0f;

    float meter = 0.0f; // lit segments, 0..12
    float peak = 0.0f;
    float peakHoldTime = 0.0f;
    float meterGlow = 0.0f;
    float buttonGlow = 0.0f;

    std::array<KnobAnimation, 3> knobs {};
    ButtonAnimation cleanButton;
    ButtonAnimation heavyButton;
    Eased linkHover;

    std::array<EyeAnimation, 2> eyes {};
    float lookX = 1455.5f;
    float lookY = 151.0f;
    float gazeHoldTime = 0.0f;
    float mouseStillTime = 10.0f;
    float lastMouseX = 0.0f;
    float lastMouseY = 0.0f;
    bool stare = false;
    float crossEyedTime = 0.0f;

    float timeToNextBlink = 2.0f;
    float blinkPhase = -1.0f; // negative: not blinking; 0..1 through a blink
    bool doubleBlink = false;
    float eyeSizeBias = 0.0f;

    std::vector<Drip> drips;
    std::vector<Particle> particles;
    std::vector<Particle> newParticles; // spray born this frame, appended after the sweep
    std::vector<Splash> splashes;
    Burst burst;

    float shakeX = 0.0f;
    float shakeY = 0.0f;
    float shakeStrength = 0.0f;

    juce::String captionText;
    const juce::String restingText;
    float captionTime = 0.0f;
    bool captionIsKnobValue = false;

    DrawnState drawn;
};

} // namespace kerpow::ui
