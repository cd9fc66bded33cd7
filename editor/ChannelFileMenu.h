#pragma once

#include "engine/Controls.h"
#include "processor/UserFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace kerpow::ui
{

// A channel's own files as the player picks them: the menu of its amp model and cabinet slots,
// what choosing an item does, and a file dropped on the channel. The loads themselves run on the
// processor's loader; their outcome reaches the player through UserFiles' latest message.
// Message thread.
class ChannelFileMenu
{
public:
    using Slot = kerpow::ChannelSlots::Slot;

    // The menu's item ids.
    enum Item
    {
        loadModel = 1,
        loadCabinet,
        builtInModel,
        builtInCabinet,
        modelFile,  // the model file in the slot, shown ticked
        cabinetFile // the cabinet file in the slot, shown ticked
    };

    // Asks the player for a file for a slot and hands it to chosen, unless they cancel. The
    // editor's is JUCE's asynchronous file chooser; tests put their own in.
    using ChooseFile = std::function<void (Slot slot, std::function<void (const juce::File&)> chosen)>;

    // files belongs to the processor and outlives this.
    ChannelFileMenu (UserFiles& files, Channel channel);
    ~ChannelFileMenu();

    // The menu as it stands now: per slot, its built-in choice and its file, ticked where the slot
    // is, and the item that loads another file.
    juce::PopupMenu build() const;

    // Does what the item with this id does; ids outside Item (a dismissed menu's 0) do nothing.
    void choose (int item);

    // A file dropped on the channel: queued for the slot its kind belongs in. Returns why it is
    // refused (not a model or a WAV file), empty when it was queued.
    juce::String drop (const juce::File& file);

    // The slot a file belongs in: a cabinet for a WAV file, a model for a model file (by its
    // extension, or for other extensions by how it begins); nothing for other files.
    static std::optional<Slot> slotFor (const juce::File& file);

    // The slot's file name, or empty while it holds the built-in one.
    juce::String fileName (Slot slot) const;

    ChooseFile chooseFile;

private:
    void openChooser (Slot slot, std::function<void (const juce::File&)> chosen);
    void load (Slot slot, const juce::File& file);

    UserFiles& files;
    Channel channel;
    std::unique_ptr<juce::FileChooser> chooser; // the one open; closed with this
};

} // namespace kerpow::ui
