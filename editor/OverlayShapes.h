#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kerpow::ui
{

// The square of half-side halfSide centred on (cx, cy).
inline juce::Rectangle<float> squareAround (float cx, float cy, float halfSide) noexcept
{
    return { cx - halfSide, cy - halfSide, 2.0f * halfSide, 2.0f * halfSide };
}

// The shapes of the scene that come and go, each with everything it draws as its area():
// the rectangle reported dirty when it moves and tested against the clip when painted.
// Art pixels throughout.

struct Drip
{
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    float wait = 0.0f;     // seconds (scaled by level and channel) until it starts to grow
    float progress = 0.0f; // 0..1 while growing
    float size = 6.0f;
    bool active = false;

    // Geometry at the current progress.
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
    bool cream = false;    // cream colour, else hot orange
    bool splashes = false; // makes a splash when it reaches floorY
    bool spark = false;    // thrown by a channel switch

    // Motion blur: the body stretches along the velocity, up to 1.9 times.
    float stretch() const noexcept { return std::min (std::hypot (vx, vy) / 900.0f, 0.9f) + 1.0f; }

    // The stretched body and its outline.
    juce::Rectangle<float> area() const noexcept { return squareAround (x, y, stretch() * size + 4.0f); }
};

struct Splash
{
    float x = 0.0f, y = 0.0f;
    float size = 0.0f;
    float age = 0.0f, life = 0.0f;
    bool cream = false;

    // It spreads to 2.1 times its size across, and its outline.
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

    // Its scale-in overshoots to 1.12, which carries the outer dots (rays up to 1.12
    // plus 0.28, and their radius) to 1.68 times the size from the centre: a 1.5
    // square would clip them.
    juce::Rectangle<float> area() const noexcept
    {
        return juce::Rectangle<float> (3.5f * size, 3.5f * size).withCentre ({ x, y });
    }
};

} // namespace kerpow::ui
