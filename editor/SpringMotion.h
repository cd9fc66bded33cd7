#pragma once

namespace kerpow::ui
{

// A value eased by a spring: its position and velocity.
struct Eased
{
    float value = 0.0f;
    float velocity = 0.0f;
};

// Exact step of a critically damped spring of angular frequency omega (1/s)
// pulling x (with velocity v) towards target over dt seconds.
void criticalStep (float& x, float& v, float target, float omega, float dt) noexcept;

// A damped spring integrated in sub-steps of at most 1/240 s, so its motion does
// not depend on the frame rate. Does nothing when dt is not positive.
void springStep (float& x, float& v, float target, float omega, float zeta, float dt) noexcept;

// Moves x towards target by rate * dt of the remaining distance (at most all of it).
void approach (float& x, float target, float rate, float dt) noexcept;

} // namespace kerpow::ui
