#pragma once

#include "editor/HotSpot.h"

#include <functional>

namespace kerpow::ui
{

// A channel's click area over the painted button, which also takes the channel's own files: a
// right-click or Shift+F10 asks for the channel's files menu, and files dragged onto it are handed
// on. A left click or Return clicks as any button. Message thread.
class ChannelButton : public HotSpot, public juce::FileDragAndDropTarget
{
public:
    using HotSpot::HotSpot;

    // The channel's files menu is wanted (a right-click, Shift+F10).
    std::function<void()> onMenuRequest;
    // Files were dropped here: full paths.
    std::function<void (const juce::StringArray&)> onFilesDropped;
    // A drag with files came over or left.
    std::function<void()> onDragOverChanged;

    bool isDragOver() const noexcept { return dragOver; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Every file is welcome: a file of the wrong kind is refused with a reason, not ignored.
    bool isInterestedInFileDrag (const juce::StringArray& files) override { return ! files.isEmpty(); }
    void fileDragEnter (const juce::StringArray&, int, int) override { setDragOver (true); }
    void fileDragExit (const juce::StringArray&) override { setDragOver (false); }
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void setDragOver (bool over);

    bool menuClick = false; // the press under way opened the menu: its release clicks nothing
    bool dragOver = false;
};

} // namespace kerpow::ui
