#pragma once

#include "processor/UserFiles.h"

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// What the mouth says about the player's files, in place of the meter: a loaded file's name for
// two seconds (longer when the file comes with a note to read), or a refusal's short reason for a
// few seconds, after which a click shows the whole message. Plain state advanced once per frame
// and painted in art pixels. Message thread.
class FileNotice
{
public:
    static constexpr double nameSeconds = 2.0;
    static constexpr double noteSeconds = 5.0; // a name with a note to read
    static constexpr double refusalSeconds = 5.0;

    // The words of one notice.
    struct Words
    {
        juce::String headline; // the file's name, or what was refused ("MODEL REFUSED")
        juce::String detail;   // the note, the slot it went into, or the refusal's reason, short
        juce::String full;     // the whole message, for a refusal
        bool refusal = false;

        double seconds() const noexcept;
    };

    // The words for a message of the player's files.
    static Words describe (const UserFiles::Message& message);
    // The words for a dropped file of no kind a channel takes, and why.
    static Words refusedDrop (const juce::String& fileName, const juce::String& reason);

    // Shows words from the next update on, in place of any notice showing.
    void show (Words words);
    // Advances to nowSeconds; true when the notice appeared, changed or went.
    bool update (double nowSeconds) noexcept;
    bool isShowing() const noexcept { return showing; }
    const Words& getWords() const noexcept { return words; }

    // Paints words over the mouth with the caption's glow.
    static void paint (juce::Graphics& g, const Words& words);

private:
    Words words;
    bool showing = false;
    bool started = false; // the next update starts the clock
    bool changed = false;
    double until = 0.0; // seconds
};

} // namespace kerpow::ui
