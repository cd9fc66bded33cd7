#include "editor/BackgroundCache.h"

#include "editor/ComicArt.h"

namespace kerpow::ui
{

bool BackgroundCache::rebuild (const juce::Image& artwork)
{
    if (wantedWidth < 1 || ! artwork.isValid() || isReady())
        return false;

    // Kept opaque: copying it is then a plain store of each pixel, without blending.
    image = rescaleImage (artwork, wantedWidth, wantedHeight).convertedToFormat (juce::Image::RGB);
    return true;
}

} // namespace kerpow::ui
