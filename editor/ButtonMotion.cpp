#include "editor/ButtonMotion.h"

#include "editor/ArtLayout.h"
#include "editor/DisplayScales.h"

#include "editor/OverlayAreas.h"

#include <cmath>

namespace kerpow::ui
{

void ButtonMotion::kick (Channel newChannel) noexcept
{
    const auto heavy = newChannel == Channel::heavy;
    (heavy ? heavyButton : cleanButton).pop.velocity += 2.4f;
    (heavy ? cleanButton : heavyButton).pop.velocity -= 1.0f;
}

void ButtonMotion::update (const OverlayInput& input, Channel channel, float normalisedLevel, float clock,
                           bool slowFrame, float dt, DrawnState& drawn, DirtyAreas& dirty)
{
    // A value shows as drawn until it moves 0.002 from it (0.2 pixels at the
    // picture's edge). Within that of where it comes to rest it shows at rest, so a
    // resting button always looks the same and its picture can be kept.
    const auto step = [dt] (ButtonAnimation& button, DrawnState::Button& look, bool hovered, bool down) {
        const auto held = hovered || down ? 1.0f : 0.0f;
        springStep (button.pop.value, button.pop.velocity, 0.0f, 17.0f, 0.22f, dt);
        springStep (button.press.value, button.press.velocity, down ? 1.0f : 0.0f, 40.0f, 0.4f, dt);
        criticalStep (button.hover.value, button.hover.velocity, held, 12.0f, dt);

        const auto shown = [] (float value, float rest) { return std::abs (value - rest) <= 0.002f ? rest : value; };
        const DrawnState::Button now { shown (button.pop.value, 0.0f), shown (button.press.value, down ? 1.0f : 0.0f),
                                       shown (button.hover.value, held) };
        const auto changed = [] (float value, float drawnValue) {
            return std::abs (value - drawnValue) > 0.002f || (value != drawnValue && (value == 0.0f || value == 1.0f));
        };
        if (! changed (now.pop, look.pop) && ! changed (now.press, look.press) && ! changed (now.hover, look.hover))
            return false;
        look = now;
        return true;
    };

    const auto cleanMoved = step (cleanButton, drawn.clean, input.cleanHover, input.cleanDown);
    const auto heavyMoved = step (heavyButton, drawn.heavy, input.heavyHover, input.heavyDown);
    approach (glow, 0.35f + 0.65f * normalisedLevel, 8.0f, dt);

    // The selected button's glow rings pulse with the level. A pulse change of
    // 0.003 moves the brightest ring by about one and a half levels: smaller ones
    // wait, so the button is repainted a few times a second instead of every frame.
    const auto pulse = (0.8f + 0.2f * std::sin (2.6f * clock)) * glow * DisplayScales::fullButtonPulse;
    const auto pulsed = slowFrame && std::abs (pulse - drawn.buttonPulse) > 0.003f;
    if (pulsed)
        drawn.buttonPulse = pulse;
    if (cleanMoved || (pulsed && channel != Channel::heavy))
        dirty.add (OverlayAreas::buttonArea (false));
    if (heavyMoved || (pulsed && channel == Channel::heavy))
        dirty.add (OverlayAreas::buttonArea (true));

    criticalStep (linkHover.value, linkHover.velocity, input.linkHover ? 1.0f : 0.0f, 14.0f, dt);
    if (std::abs (linkHover.value - drawn.linkHover) > 0.002f)
    {
        drawn.linkHover = linkHover.value;
        dirty.add (ArtLayout::creditArea.rect());
    }
}

} // namespace kerpow::ui
