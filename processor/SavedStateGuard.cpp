/*
 * Checks a saved state's bytes before JUCE's XML parser sees them. unwrap checks the 8-byte header
 * (the tag, then a little-endian text length) against the size of the data. isPlainXml runs a
 * strict UTF-8 check and then a single pass of PlainXmlScanner. parse hands the text to
 * juce::parseXML only when both pass. The scanner keeps a position, a depth and a fixed array of
 * open element names, so it never allocates or recurses, and it refuses nesting beyond maxDepth
 * instead of growing a stack.
 */
#include "processor/SavedStateGuard.h"

#include <array>
#include <cstdint>

namespace
{
// "VC2!" little-endian: the tag JUCE's copyXmlToBinary writes first.
constexpr std::uint32_t xmlMagic = 0x21324356;

std::uint32_t readLittleEndian (const unsigned char* bytes) noexcept
{
    // Builds the value byte by byte, so the result depends neither on the machine's byte order nor
    // on the pointer's alignment; for example, bytes 01 02 00 00 give 0x201 (513).
    return static_cast<std::uint32_t> (bytes[0]) | static_cast<std::uint32_t> (bytes[1]) << 8
         | static_cast<std::uint32_t> (bytes[2]) << 16 | static_cast<std::uint32_t> (bytes[3]) << 24;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool isValidUtf8 (std::string_view text) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t length = 0;
        // Continuation bytes are 80–BF; only some lead bytes narrow this range for the second
        // byte.
        unsigned low = 0x80, high = 0xbf; // range of the second byte
        if (c >= 0xc2 && c <= 0xdf)
            length = 2;
        else if (c >= 0xe0 && c <= 0xef)
        {
            length = 3;
            // After E0 the second byte must be at least A0, which refuses overlong three-byte
            // forms of code points below U+0800; after ED it may be at most 9F, which refuses the
            // surrogates U+D800–DFFF.
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            length = 4;
            // After F0 the second byte must be at least 90, which refuses overlong four-byte
            // forms; after F4 it may be at most 8F, which keeps the code point at or below
            // U+10FFFF. Lead bytes C0, C1, F5–FF and stray continuation bytes fall to the refusal
            // below.
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        // Checks the remaining length before reading s[i + 1]; because i < n the subtraction
        // cannot wrap. For example, E2 82 at the very end gives n - i = 2 < 3, so the text is
        // refused.
        if (n - i < length || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xbf)
                return false;
        i += length;
    }
    return true;
}

/** A single pass over the text with an explicit stack of open element names. */
class PlainXmlScanner
{
public:
    explicit PlainXmlScanner (std::string_view textToScan) noexcept : text (textToScan) {}

    bool scan() noexcept
    {
        skipWhitespace();
        // The declaration is accepted only at the start, after optional whitespace, and is skipped
        // up to "?>" without further checks.
        if (startsWith ("<?xml"))
        {
            const auto end = text.find ("?>", pos);
            if (end == std::string_view::npos)
                return false;
            pos = end + 2;
        }

        bool rootDone = false;
        while (pos < text.size())
        {
            if (text[pos] != '<')
            {
                if (! scanText())
                    return false;
                continue;
            }
            // Once the root has closed, any further tag (a second root or a stray tag) is refused.
            if (rootDone)
                return false;
            // Comments, CDATA, DOCTYPE and processing instructions all start with '!' or '?',
            // which scanName refuses as a name start, so every one of them is rejected here.
            if (! (peek (1) == '/' ? scanClosingTag() : scanOpeningTag()))
                return false;
            // Depth returns to 0 either after a self-closing root or after the root's closing tag.
            rootDone = depth == 0;
        }
        // Text that is empty, holds only whitespace, or leaves the root unclosed returns false.
        return rootDone;
    }

private:
    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    static bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool isNameStart (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool isNameChar (char c) noexcept { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    // Returns '\0' past the end, so lookahead never reads beyond the text; '\0' matches none of
    // the tests that follow.
    char peek (size_t ahead = 0) const noexcept { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
    bool startsWith (std::string_view prefix) const noexcept { return text.substr (pos, prefix.size()) == prefix; }

    void skipWhitespace() noexcept
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    std::string_view scanName() noexcept
    {
        const auto start = pos;
        // An empty result means no name was found, and every caller refuses it. Names are limited
        // to ASCII, so a non-ASCII name is refused even when it is valid UTF-8.
        if (! isNameStart (peek()))
            return {};
        while (pos < text.size() && isNameChar (text[pos]))
            ++pos;
        return text.substr (start, pos - start);
    }

    // At '&': one of the five named entities or a numeric reference to a Unicode scalar value.
    bool scanEntity() noexcept
    {
        ++pos;
        for (const std::string_view named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith (named))
            {
                pos += named.size();
                return true;
            }

        if (peek() != '#')
            return false;
        ++pos;
        // Only a lowercase 'x' starts a hex reference; "&#X41;" fails the digit check and is
        // refused.
        const bool hex = peek() == 'x';
        if (hex)
            ++pos;
        std::uint32_t value = 0;
        int digits = 0;
        for (; pos < text.size() && (hex ? isHexDigit (text[pos]) : isDigit (text[pos])); ++pos)
        {
            // Seven digits at most keeps the value within 32 bits (at most 0xFFFFFFF or 9999999),
            // so it cannot overflow.
            if (++digits > 7)
                return false;
            const char c = text[pos];
            // `| 0x20` lowercases A–F, so 'B' and 'b' both give 11.
            const std::uint32_t digit = isDigit (c) ? static_cast<std::uint32_t> (c - '0')
                                                    : static_cast<std::uint32_t> ((c | 0x20) - 'a' + 10);
            value = value * (hex ? 16u : 10u) + digit;
        }
        // Refuses a reference with no digits or no ';', which covers the cut-off "&#x" at the end
        // of the text.
        if (digits == 0 || peek() != ';')
            return false;
        ++pos;
        // Accepts only Unicode scalar values: "&#65;" passes, while "&#0;" and "&#xD800;" are
        // refused.
        return value >= 1 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
    }

    // Character data up to the next '<': only whitespace outside the root element.
    bool scanText() noexcept
    {
        while (pos < text.size() && text[pos] != '<')
        {
            if (text[pos] == '&')
            {
                // Entities are allowed only inside the root element.
                if (depth == 0 || ! scanEntity())
                    return false;
                continue;
            }
            // Inside the root, any byte except '<' passes here, because the UTF-8 check has
            // already run.
            if (depth == 0 && ! isSpace (text[pos]))
                return false;
            ++pos;
        }
        return true;
    }

    bool scanOpeningTag() noexcept
    {
        ++pos;
        const auto name = scanName();
        // When maxDepth elements are already open, the next opening tag is refused, whether or not
        // it closes itself.
        if (name.empty() || depth >= SavedStateGuard::maxDepth)
            return false;

        for (;;)
        {
            skipWhitespace();
            // A self-closing element pushes nothing and leaves the depth unchanged.
            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }
            if (peek() == '>')
            {
                ++pos;
                // The stored name is a view into the text, so it stays valid for as long as the
                // scanner runs.
                open[static_cast<size_t> (depth++)] = name;
                return true;
            }
            if (scanName().empty())
                return false;
            skipWhitespace();
            if (peek() != '=')
                return false;
            ++pos;
            skipWhitespace();
            if (! scanQuotedValue())
                return false;
        }
    }

    bool scanQuotedValue() noexcept
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;
        while (pos < text.size() && text[pos] != quote)
        {
            // A '<' inside an attribute value is refused; '>' is allowed.
            if (text[pos] == '<')
                return false;
            if (text[pos] == '&')
            {
                if (! scanEntity())
                    return false;
                continue;
            }
            ++pos;
        }
        // A value whose closing quote never arrives is refused.
        if (pos == text.size())
            return false;
        ++pos;
        return true;
    }

    bool scanClosingTag() noexcept
    {
        // Skips "</". The caller only comes here after peek (1) found '/', so pos cannot pass the
        // end of the text.
        pos += 2;
        const auto name = scanName();
        skipWhitespace();
        // The name must match the innermost open element: "<a><b></a>" is refused because b is
        // still open. A closing tag with nothing open is also refused.
        if (depth == 0 || name != open[static_cast<size_t> (depth - 1)] || peek() != '>')
            return false;
        ++pos;
        --depth;
        return true;
    }

    std::string_view text;
    size_t pos = 0;
    int depth = 0;
    std::array<std::string_view, SavedStateGuard::maxDepth> open {};
};
} // namespace

std::optional<std::string_view> SavedStateGuard::unwrap (const void* data, int sizeInBytes) noexcept
{
    // Needs at least 9 bytes: the 8-byte header plus at least one byte of text.
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readLittleEndian (bytes) != xmlMagic)
        return std::nullopt;
    const auto length = readLittleEndian (bytes + 4);
    // Here sizeInBytes - 8 is positive, so the cast is exact. With 20 bytes, a length of 12 fits
    // and 13 is refused; a length shorter than the data leaves the bytes after it unread.
    if (length == 0 || length > static_cast<std::uint32_t> (sizeInBytes - 8))
        return std::nullopt;

    std::string_view text (reinterpret_cast<const char*> (bytes + 8), length);
    // Cuts the text at its first NUL; find returns npos when there is none, and then the whole
    // view is kept.
    return text.substr (0, text.find ('\0'));
}

bool SavedStateGuard::isPlainXml (std::string_view text) noexcept
{
    // Runs the UTF-8 check first. Every byte of a multi-byte sequence is then at least 0x80, so
    // the scanner's ASCII tests never mistake one for '<', '&' or a quote.
    return isValidUtf8 (text) && PlainXmlScanner (text).scan();
}

std::unique_ptr<juce::XmlElement> SavedStateGuard::parse (const void* data, int sizeInBytes)
{
    const auto text = unwrap (data, sizeInBytes);
    if (! text || ! isPlainXml (*text))
        return nullptr;
    // The explicit size hands the parser exactly the text that was checked; parseXML can still
    // return nullptr.
    return juce::parseXML (juce::String::fromUTF8 (text->data(), static_cast<int> (text->size())));
}
