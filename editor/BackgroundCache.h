#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// The artwork pre-scaled to the window's physical pixels, so that a frame copies
// pixels instead of resampling the full-size picture. Painting says what size it
// wants; the rebuild waits until the size has settled (the editor's timer), as
// rescaling takes tens of milliseconds. Message thread.
class BackgroundCache
{
public:
    // The physical pixel size the last paint wanted.
    void want (int width, int height) noexcept
    {
        wantedWidth = width;
        wantedHeight = height;
    }

    // True when the picture is there at the wanted size.
    bool isReady() const noexcept
    {
        return image.isValid() && image.getWidth() == wantedWidth && image.getHeight() == wantedHeight;
    }

    // Rescales artwork to the wanted size unless the picture is ready or nothing is
    // wanted yet; true when it did. Allocates the new picture.
    bool rebuild (const juce::Image& artwork);

    // Null until built.
    const juce::Image& getImage() const noexcept { return image; }

private:
    juce::Image image;
    int wantedWidth = 0;
    int wantedHeight = 0;
};

} // namespace kerpow::ui
