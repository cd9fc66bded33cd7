/*
 * Routes a channel button's input. A right-click or Shift+F10 calls onMenuRequest instead of
 * clicking, and the rest of that press is kept from HotSpot. Any other input goes to HotSpot.
 * Drops clear the drag highlight first.
 */
#include "editor/ChannelButton.h"

namespace kerpow::ui
{

void ChannelButton::mouseDown (const juce::MouseEvent& event)
{
    menuClick = event.mods.isPopupMenu();
    if (! menuClick)
    {
        HotSpot::mouseDown (event);
        return;
    }
    if (onMenuRequest)
        onMenuRequest();
}

void ChannelButton::mouseUp (const juce::MouseEvent& event)
{
    if (! menuClick)
        HotSpot::mouseUp (event);
    // Cleared on every release, so the next press is judged afresh.
    menuClick = false;
}

void ChannelButton::mouseDrag (const juce::MouseEvent& event)
{
    if (! menuClick)
        HotSpot::mouseDrag (event);
}

bool ChannelButton::keyPressed (const juce::KeyPress& key)
{
    // Shift+F10 is the desktops' keyboard way to a context menu.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        if (onMenuRequest)
            onMenuRequest();
        return true;
    }
    return HotSpot::keyPressed (key);
}

void ChannelButton::filesDropped (const juce::StringArray& files, int, int)
{
    setDragOver (false);
    if (onFilesDropped)
        onFilesDropped (files);
}

void ChannelButton::setDragOver (bool over)
{
    // Only a real change repaints and notifies, so repeated enter or exit events cost nothing.
    if (over == dragOver)
        return;
    dragOver = over;
    repaint();
    if (onDragOverChanged)
        onDragOverChanged();
}

} // namespace kerpow::ui
