#include "editor/ChannelFileMenu.h"

#include <cstring>

namespace kerpow::ui
{

namespace
{
// How many bytes of a file with an unknown extension are read to tell a model from a WAV file.
constexpr int sniffBytes = 64;

const char* slotWord (ChannelFileMenu::Slot slot) noexcept
{
    return slot == ChannelFileMenu::Slot::model ? "amp model" : "cabinet";
}

// The extensions a slot's files carry, as juce::File::hasFileExtension takes them.
const char* extensionsFor (ChannelFileMenu::Slot slot) noexcept
{
    return slot == ChannelFileMenu::Slot::model ? "json" : "wav;wave";
}

// The file patterns the chooser offers for a slot: its extensions.
juce::String patternsFor (ChannelFileMenu::Slot slot)
{
    return "*." + juce::String (extensionsFor (slot)).replace (";", ";*.");
}
} // namespace

ChannelFileMenu::ChannelFileMenu (UserFiles& userFiles, Channel channelToEdit)
    : chooseFile (
        [this] (Slot slot, std::function<void (const juce::File&)> chosen) { openChooser (slot, std::move (chosen)); }),
      files (userFiles),
      channel (channelToEdit)
{}

ChannelFileMenu::~ChannelFileMenu() = default;

juce::String ChannelFileMenu::fileName (Slot slot) const
{
    const auto file = files.getFile (channel, slot);
    return file.has_value() ? juce::String::fromUTF8 (file->name.c_str()) : juce::String();
}

juce::PopupMenu ChannelFileMenu::build() const
{
    juce::PopupMenu menu;
    const auto addSlot = [this, &menu] (Slot slot, const juce::String& header, const char* builtIn, int builtInItem,
                                        int fileItem, const char* load, int loadItem) {
        const auto name = fileName (slot);
        menu.addSectionHeader (header);
        menu.addItem (builtInItem, builtIn, true, name.isEmpty());
        if (name.isNotEmpty())
            menu.addItem (fileItem, name, true, true);
        menu.addItem (loadItem, load);
    };
    const auto channelWord = juce::String (kerpow::channelName (channel)).toUpperCase();
    addSlot (Slot::model, channelWord + " - AMP", "Built-in amp", builtInModel, modelFile, "Load amp model...",
             loadModel);
    addSlot (Slot::cabinet, channelWord + " - CABINET", "Built-in cabinet", builtInCabinet, cabinetFile,
             "Load cabinet...", loadCabinet);
    return menu;
}

void ChannelFileMenu::choose (int item)
{
    const auto loadInto = [this] (Slot slot) {
        chooseFile (slot, [this, slot] (const juce::File& file) { load (slot, file); });
    };
    switch (item)
    {
        case loadModel: loadInto (Slot::model); break;
        case loadCabinet: loadInto (Slot::cabinet); break;
        // Choosing the built-in one again while it plays would only reload it.
        case builtInModel:
            if (fileName (Slot::model).isNotEmpty())
                files.useBuiltIn (channel, Slot::model);
            break;
        case builtInCabinet:
            if (fileName (Slot::cabinet).isNotEmpty())
                files.useBuiltIn (channel, Slot::cabinet);
            break;
        default: break; // the ticked file plays already; 0 is a dismissed menu
    }
}

juce::String ChannelFileMenu::drop (const juce::File& file)
{
    const auto slot = slotFor (file);
    if (! slot.has_value())
        return "neither an amp model (.json) nor a cabinet (.wav)";
    load (*slot, file);
    return {};
}

void ChannelFileMenu::load (Slot slot, const juce::File& file)
{
    if (file != juce::File())
        files.loadFromDisk (channel, slot, file.getFullPathName().toStdString());
}

std::optional<ChannelFileMenu::Slot> ChannelFileMenu::slotFor (const juce::File& file)
{
    for (const auto slot : { Slot::cabinet, Slot::model })
        if (file.hasFileExtension (extensionsFor (slot)))
            return slot;

    // A WAV file begins with its RIFF header, a model file with the brace of its JSON object.
    juce::MemoryBlock start;
    if (juce::FileInputStream stream (file); stream.openedOk())
        stream.readIntoMemoryBlock (start, sniffBytes);
    // The bytes themselves, never a string: a file's first bytes may end inside a character.
    const auto* bytes = static_cast<const char*> (start.getData());
    const auto size = start.getSize();
    if (size >= 12 && std::memcmp (bytes, "RIFF", 4) == 0 && std::memcmp (bytes + 8, "WAVE", 4) == 0)
        return Slot::cabinet;
    std::size_t at = size >= 3 && std::memcmp (bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0; // a UTF-8 mark
    while (at < size && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    if (at < size && bytes[at] == '{')
        return Slot::model;
    return std::nullopt;
}

void ChannelFileMenu::openChooser (Slot slot, std::function<void (const juce::File&)> chosen)
{
    const auto title = juce::String ("Load ") + slotWord (slot) + " for " + kerpow::channelName (channel);
    chooser = std::make_unique<juce::FileChooser> (title, juce::File(), patternsFor (slot));
    // The chooser lives as long as this: closing the editor closes it, and its answer then never comes.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chosen = std::move (chosen)] (const juce::FileChooser& done) {
                              if (done.getResult() != juce::File())
                                  chosen (done.getResult());
                          });
}

} // namespace kerpow::ui
