#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>
#include <string>

/**
 * A file of the player's (an amp model, a cabinet) carried inside the saved state, so a session
 * opens with the same sound on a machine that never had the file: its name, its size, the SHA-256
 * of its bytes and the bytes themselves, gzip-compressed and in base 64, as one child of the
 * state's tree.
 *
 * A state travels between machines and people: reading trusts nothing. The compressed text is
 * bounded before it is decoded, decompression stops one byte past the stated size (itself within
 * UserFileLimits::maxFileBytes), and the bytes must match their hash.
 *
 * Message thread or a loading thread; allocates.
 */
struct EmbeddedFile
{
    std::string name; // the file's name as the player loaded it, without folders
    juce::MemoryBlock bytes;

    /** The tree's type and property names. */
    static constexpr const char* type = "UserFile";
    static constexpr const char* slotProperty = "slot";

    /** The tree for a file put in `slot`, or an invalid tree with the reason in `error` when the
        file is larger than UserFileLimits::maxFileBytes. */
    static juce::ValueTree encode (const juce::String& slot, const std::string& name, const void* data,
                                   std::size_t size, std::string& error);

    /** The file in a tree encode wrote, or nothing, with why in `error` (one line naming the file
        when known): damaged text, a size beyond the cap or unlike the stated one, or bytes whose
        hash differs. */
    static std::optional<EmbeddedFile> decode (const juce::ValueTree& tree, std::string& error);
};
