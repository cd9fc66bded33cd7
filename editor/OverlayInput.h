#pragma once

#include "editor/DisplayScales.h"

#include "engine/Controls.h"

#include <array>

namespace kerpow::ui
{

// What the editor hands the overlay once per frame: the controls, the channel,
// the output level and the mouse, all read on the message thread.
struct OverlayInput
{
    std::array<float, 3> knobPosition { 0.5f, 0.5f, 0.5f }; // proportion 0..1 of each range: Drive, Tone, Output
    std::array<float, 3> knobValue { 5.0f, 5.0f, 0.0f };    // parameter units; Output in dB
    Channel channel = Channel::heavy;
    float level = DisplayScales::silenceDb; // dB; silenceDb when silent or stalled
    float mouseX = 0.0f;                    // art pixels
    float mouseY = 0.0f;
    bool mouseOver = false;  // over the editor or one of its children
    int draggedKnob = -1;    // a mouse button is held down on it
    int hoveredKnob = -1;    // under the mouse, no button down
    int changedKnob = -1;    // its value changed since the last frame
    bool cleanHover = false; // button state over or down
    bool heavyHover = false;
    bool cleanDown = false; // button state down
    bool heavyDown = false;
    bool linkHover = false;
};

} // namespace kerpow::ui
