#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// The display typeface: "Impact" at the given height when it is installed,
// otherwise the compiled-in Bebas Neue Bold (the face of the artwork's
// lettering) at the same cap height. The lookups run once per process.
// Message thread.
juce::Font comicFont (float height);

} // namespace kerpow::ui
