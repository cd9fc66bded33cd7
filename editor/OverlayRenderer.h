#pragma once

#include "editor/ArtLayout.h"
#include "editor/ComicOverlay.h"
#include "editor/StatusCaption.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kerpow::ui
{

class ComicArt;

// Paints the overlay in window pixels as OverlayPainter does, keeping pictures of
// the parts that stay the same from frame to frame: the channel buttons and their
// glow rings at rest, the meter's glow, empty slots and fully lit segments, and
// each knob pointer at its current angle. Each picture is made at the window's scale, placed on whole
// pixels, and redrawn only when the scale or the part's drawn state changes; a
// frame then copies it instead of filling paths and resampling pictures again.
// Message thread.
class OverlayRenderer
{
public:
    // g draws in window pixels without a transform; scale is window pixels per
    // art pixel. Allocates when a picture is first made or the scale changes.
    void paint (juce::Graphics& g, const ComicOverlay& overlay, const ComicArt& art, float scale);

    // The standalone's caption in the mouth as StatusCaption::paint draws it, from three kept
    // pictures: the glow at its brightest, faded to the pulse; the shadows and the hint; and the
    // caption's coverage, filled with the pulse's colour.
    void paintCaption (juce::Graphics& g, AudioProblem problem, float pulse, float scale);

    // The caption as paintCaption draws it over artwork (the window's background, opaque, at the
    // window's size), within captionBox: one opaque picture a step of the pulse, made when first
    // needed, so that a frame copies one picture instead of the artwork and three layers. Only
    // for a scene that leaves the caption's place alone. Allocates when a picture is made.
    void paintCaptionOverArtwork (juce::Graphics& g, const juce::Image& artwork, AudioProblem problem, float pulse,
                                  float scale);
    // The whole window pixels around everything the caption draws.
    static juce::Rectangle<int> captionBox (float scale) noexcept;
    // Whether the scene draws nothing in the caption's box beyond the mouth while the caption takes
    // it: no meter glow, and no burst, drop, splash or spark there.
    static bool leavesCaptionClear (const ComicOverlay& overlay) noexcept;

private:
    struct Sprite
    {
        juce::Image image;
        juce::Point<int> origin; // window pixels
        float scale = 0.0f;
        std::array<float, 2> key {};
    };

    // Redraws the sprite covering artArea with draw (in art pixels) when the
    // scale or key differ from the ones it was drawn with.
    template <typename Draw>
    static const Sprite& update (Sprite& sprite, juce::Rectangle<float> artArea, float scale, std::array<float, 2> key,
                                 Draw&& draw);

    static void blit (juce::Graphics& g, const Sprite& sprite, float opacity);
    void paintButton (juce::Graphics& g, const ComicOverlay& overlay, const ComicArt& art, float scale, bool heavy);

    std::array<Sprite, 4> buttonPictures; // Clean off, Clean on, Heavy off, Heavy on
    std::array<Sprite, 2> buttonRings;    // Clean, Heavy
    Sprite meterGlow;
    Sprite meterSlots;
    std::array<Sprite, ArtLayout::meterSegments> litSegments;
    std::array<Sprite, 3> knobPointers;
    Sprite captionGlow;
    Sprite captionRest;
    Sprite captionMask;
    std::array<juce::Image, StatusCaption::pulseSteps + 1> captionSteps; // over the artwork, dim to bright
    std::array<float, 4> captionStepsKey {};                             // scale, problem, artwork size
};

} // namespace kerpow::ui
