#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string_view>

/**
 * Reads a saved state (JUCE's binary wrapper around XML text) without trusting it. A state
 * travels inside project files that people share, and JUCE's XML parser is only safe on text it
 * expects: it reads past the end of invalid UTF-8 or of an entity cut off at the end ("&#x"),
 * loops for ever on a processing instruction inside an element, and recurses once per nested
 * element. So the wrapper's header and length are checked against the data, and the parser is
 * handed only well-formed text in the plain form states are written in: valid UTF-8, an optional
 * XML declaration, elements with quoted attributes and text, the five named entities and numeric
 * character references, and no comments, processing instructions, CDATA or DOCTYPE.
 */
class SavedStateGuard
{
public:
    /** The state's XML, or nullptr when the bytes are not a state this guard lets through.
        Message thread; allocates. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

    /** The wrapped text (up to its first NUL), or nothing when the header is missing or the
        length does not fit the data. Never allocates. */
    static std::optional<std::string_view> unwrap (const void* data, int sizeInBytes) noexcept;

    /** Whether text is in the form described above, nested at most `maxDepth` elements deep.
        Never allocates. */
    static bool isPlainXml (std::string_view text) noexcept;

    static constexpr int maxDepth = 32;
};
