/*
 * Moves the player's files between the channel slots and the state tree. save encodes each slot's
 * file as an EmbeddedFile child, and restore decodes those children into loads queued on the
 * loader and then strips them from the tree. Both collect problem lines rather than stopping, so
 * one bad slot does not hold back the others.
 */
#include "processor/UserFileState.h"

#include "processor/EmbeddedFile.h"

std::vector<std::string> UserFileState::save (juce::ValueTree& state, const Slots& slots)
{
    std::vector<std::string> problems;
    for (const auto& s : slots)
    {
        const auto file = s.channel->getFile (s.slot);
        // A built-in slot, or a file without bytes, writes no child.
        if (! file || file->bytes == nullptr)
            continue;

        std::string error;
        auto child = EmbeddedFile::encode (s.id, file->name, file->bytes->data(), file->bytes->size(), error);
        if (child.isValid())
            state.appendChild (child, nullptr);
        else
            problems.push_back (error);
    }
    return problems;
}

std::vector<std::string> UserFileState::restore (juce::ValueTree& state, const Slots& slots,
                                                 kerpow::BackgroundLoader& loader, const kerpow::ChannelSlots::Done& done)
{
    std::vector<std::string> problems;
    for (const auto& s : slots)
    {
        const auto child = state.getChildWithProperty (EmbeddedFile::slotProperty, juce::String (s.id));
        // A child carrying the slot's id but of another type counts as absent.
        if (! child.isValid() || ! child.hasType (EmbeddedFile::type))
        {
            // Only slots that hold a file are reset, so a slot that is already built-in queues no
            // load.
            if (s.channel->getFile (s.slot))
                s.channel->useBuiltIn (s.slot, loader, done);
            continue;
        }

        std::string error;
        if (auto file = EmbeddedFile::decode (child, error))
        {
            // Copies the decoded bytes into a shared, immutable vector that the load takes over.
            auto bytes = std::make_shared<const std::vector<char>> (static_cast<const char*> (file->bytes.getData()),
                                                                    static_cast<const char*> (file->bytes.getData())
                                                                        + file->bytes.getSize());
            s.channel->load (s.slot, { file->name, std::move (bytes) }, loader, done);
        }
        else
        {
            problems.push_back (error + "; the built-in "
                                + (s.slot == kerpow::ChannelSlots::Slot::model ? "amp" : "cabinet") + " plays instead");
            s.channel->useBuiltIn (s.slot, loader, done);
        }
    }

    // Walks backwards so that removing a child does not shift the children still to be visited.
    // Every EmbeddedFile child is removed, including one whose id matched no slot.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (EmbeddedFile::type))
            state.removeChild (i, nullptr);
    return problems;
}
