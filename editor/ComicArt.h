#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace kerpow::ui
{

// The decoded artwork: the background and the lit and unlit pictures of the two
// channel buttons. One instance is shared by every open editor; it never changes
// after construction, so sharing it needs no locking. A picture that is missing
// from the build or fails to decode is a null image and is simply not drawn.
class ComicArt
{
public:
    // Returns the live shared instance, decoding a new one (on the calling thread,
    // allocates) when none is alive. Thread-safe. The cache keeps only a weak
    // reference: the art is freed when the last holder lets go.
    static std::shared_ptr<ComicArt> getShared();

    juce::Image base;
    juce::Image cleanOn;
    juce::Image cleanOff;
    juce::Image heavyOn;
    juce::Image heavyOff;

private:
    ComicArt();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComicArt)
};

// Resamples source to exactly width x height (sizes below 1 become 1) with a
// separable filter: box averaging of every covered source pixel when shrinking,
// linear interpolation when enlarging. Returns a native ARGB image. Message
// thread; allocates the result and a float buffer of width x source height x 4.
juce::Image rescaleImage (const juce::Image& source, int width, int height);

// How a channel button looks in one frame, in art pixels.
struct ChannelButtonLook
{
    juce::Rectangle<float> pictureArea; // where its picture sits at rest
    juce::Rectangle<float> hotArea;     // what a click hits; pop and press scale about its centre
    bool isOn = false;                  // the selected channel's: glow rings round it
    float pop = 0.0f;                   // the overlay's eased button values
    float press = 0.0f;
    float hover = 0.0f;
    float pulse = 0.0f; // the glow rings' strength, 0..0.11
};

// Draws one channel button (the caller has set the art transform): glow rings
// while on, the picture (the on or the off one, as the look says) scaled by pop and
// press about the hot area's centre, and a white hover wash.
void drawChannelButton (juce::Graphics& g, const juce::Image& picture, const ChannelButtonLook& look);

// The parts of a channel button, for painting them separately: the glow rings
// around the hot area at a pulse strength, the picture scaled by pop and press
// about the hot area's centre, and the hover wash over it.
void drawButtonRings (juce::Graphics& g, juce::Rectangle<float> hotArea, float pulse);
void drawButtonPicture (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> pictureArea,
                        juce::Rectangle<float> hotArea, float pop, float press);
void drawButtonHover (juce::Graphics& g, juce::Rectangle<float> hotArea, float pop, float press, float hover);

} // namespace kerpow::ui
