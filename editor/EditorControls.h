#pragma once

#include "editor/ChannelButton.h"
#include "editor/ChannelFileMenu.h"
#include "editor/HotSpot.h"
#include "editor/InvisibleKnob.h"
#include "editor/LoadTab.h"
#include "editor/OverlayInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace kerpow::ui
{

// The editor's invisible controls over the painted ones: the three knobs bound to
// their parameters, the channel buttons that write the channel and take the channel's
// own files (with their painted load tabs), the mouth, the caption's hint line and the
// licence link. They are the editor's own children;
// this class wires them to the parameters, places them over the art, and reads
// their state for the overlay's frame. Message thread.
class EditorControls
{
public:
    // Binds the knobs and the channel buttons to the parameter tree and the channels' files menus
    // to the player's files; both outlive them.
    EditorControls (juce::AudioProcessorValueTreeState& parameters, UserFiles& files);

    // Makes every control a child of editor; the hint line stays hidden until its caption shows.
    void addTo (juce::Component& editor);

    // Places each control over its painted picture at artScale window pixels per art pixel.
    void setBounds (float artScale);

    // Fills in the controls' part of a frame's snapshot: each knob's position and value,
    // the one in hand or under the mouse, the one turned since the last call, the
    // channel, and the buttons' hover and press.
    void describe (OverlayInput& input);

    // Called on a channel button's click before the channel is written.
    std::function<void()> onChannelButton;
    // Called with the file's name and the reason when a file dropped on a channel is of no kind it
    // takes.
    std::function<void (const juce::String& fileName, const juce::String& reason)> onFileRefused;

    // Opens a channel's files menu beside its load tab, in the editor's look.
    void showFilesMenu (Channel channel);

    // Shows a menu and answers with the chosen item's id (0 when dismissed): JUCE's asynchronous
    // popup menu in the editor; tests put their own in.
    using ShowMenu = std::function<void (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                         std::function<void (int)> chosen)>;
    ShowMenu showMenu = [] (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                            std::function<void (int)> chosen) { menu.showMenuAsync (options, std::move (chosen)); };
    // Reads which channels play files of the player's, for the load tabs and the hover texts.
    void refreshFiles();

    ChannelFileMenu& filesMenu (Channel channel) noexcept
    {
        return channel == Channel::clean ? cleanFiles : heavyFiles;
    }
    ChannelButton& channelButton (Channel channel) noexcept
    {
        return channel == Channel::clean ? cleanButton : heavyButton;
    }
    LoadTab& loadTab (Channel channel) noexcept { return channel == Channel::clean ? cleanTab : heavyTab; }

    HotSpot& mouth() noexcept { return tunerButton; }
    HotSpot& hintLine() noexcept { return inputButton; }
    HotSpot& licenceLink() noexcept { return linkButton; }

private:
    void chooseChannel (Channel channel);
    void bindFiles (Channel channel);
    void dropFiles (Channel channel, const juce::StringArray& paths);

    std::array<InvisibleKnob, 3> knobs; // Drive, Tone, Output
    ChannelButton cleanButton { "Clean" };
    ChannelButton heavyButton { "Heavy" };
    LoadTab cleanTab { "Clean files" };
    LoadTab heavyTab { "Heavy files" };
    ChannelFileMenu cleanFiles, heavyFiles;
    juce::Component* editor = nullptr; // the menus' parent, once addTo has run
    HotSpot linkButton { "Licence" };
    HotSpot tunerButton { "Tuner" }; // the mouth
    HotSpot inputButton { "Input" }; // the caption's hint line, when it is its own link
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> knobAttachments;
    std::unique_ptr<juce::ParameterAttachment> channelAttachment;
    std::atomic<float>* channelValue = nullptr;
    int pendingKnobChange = -1;
};

} // namespace kerpow::ui
