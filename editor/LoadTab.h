#pragma once

#include "editor/ChannelButton.h"

namespace kerpow::ui
{

// The small painted tab beside a channel button that opens the channel's files menu: an inked
// paper tab with a plus, hot while the channel plays a file of the player's or a file is dragged
// over it. It paints itself in the art's style at whatever size it is given. Message thread.
class LoadTab : public ChannelButton
{
public:
    explicit LoadTab (const juce::String& name);

    // Whether the channel plays a file of the player's in either slot.
    void setHoldsFile (bool holds);
    bool holdsFile() const noexcept { return holding; }
    // Lit as for a drag over the tab while files are dragged over its channel's button.
    void setDropAimed (bool aimed);
    bool isDropAimed() const noexcept { return aimed || isDragOver(); }

    void paintButton (juce::Graphics& g, bool over, bool down) override;

private:
    bool holding = false;
    bool aimed = false;
};

} // namespace kerpow::ui
