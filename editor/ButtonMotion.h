#pragma once

#include "editor/DrawnState.h"
#include "editor/OverlayInput.h"
#include "editor/SpringMotion.h"

namespace kerpow::ui
{

struct ButtonAnimation
{
    Eased hover;
    Eased press;
    Eased pop;
};

// The channel buttons pop, press and light up under the mouse, the selected one's
// glow rings pulse with the level, and the licence link lights up under the mouse.
// Message thread, no allocation.
class ButtonMotion
{
public:
    // A channel switch: the new channel's button pops out, the other one dips.
    void kick (Channel newChannel) noexcept;

    // Eases every button for dt seconds at the normalised level (0..1) and the scene's
    // clock (seconds); what moved past what is drawn is drawn anew and its area
    // reported. The glow rings move on slow frames only.
    void update (const OverlayInput& input, Channel channel, float normalisedLevel, float clock, bool slowFrame,
                 float dt, DrawnState& drawn, DirtyAreas& dirty);

    const ButtonAnimation& get (Channel channel) const noexcept
    {
        return channel == Channel::heavy ? heavyButton : cleanButton;
    }
    float getLinkHover() const noexcept { return linkHover.value; }
    float getGlowLevel() const noexcept { return glow; }

private:
    ButtonAnimation cleanButton;
    ButtonAnimation heavyButton;
    Eased linkHover;
    float glow = 0.0f;
};

} // namespace kerpow::ui
