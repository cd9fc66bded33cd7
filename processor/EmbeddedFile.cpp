/*
 * Converts a file's bytes to a ValueTree child and back. encode checks the size, gzips at level 9,
 * base-64 encodes the result and stores it with the slot, name, byte count and SHA-256 hex. decode
 * runs its checks from cheapest to dearest: type and name, stated size, text length, base 64,
 * inflated length, then hash. It stops at the first failure.
 */
#include "processor/EmbeddedFile.h"

#include "engine/UserFileLimits.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
// decode reads back exactly these names, so renaming one leaves earlier saved states undecodable.
const juce::Identifier nameId ("name"), sizeId ("size"), hashId ("sha256"), dataId ("data");

juce::String hashOf (const void* data, std::size_t size)
{
    return juce::SHA256 (data, size).toHexString();
}

/** Base 64 of deflated data can grow past the original by a little for data that does not
    compress; anything much longer than the cap is not something encode wrote. */
constexpr std::size_t maxEncodedLength = kerpow::UserFileLimits::maxFileBytes / 3 * 4 + (std::size_t { 1 } << 20);
} // namespace

juce::ValueTree EmbeddedFile::encode (const juce::String& slot, const std::string& name, const void* data,
                                      std::size_t size, std::string& error)
{
    // Refused before compressing, so an oversized file never yields a tree; the error is the name
    // followed by sizeFault's text.
    if (const auto fault = kerpow::UserFileLimits::sizeFault (size); ! fault.empty())
    {
        error = name + ": " + fault;
        return {};
    }

    juce::MemoryOutputStream compressed;
    {
        // The compressor lives in its own block so that its destructor finishes the gzip stream
        // before compressed is read.
        juce::GZIPCompressorOutputStream zip (compressed, 9);
        zip.write (data, size);
        zip.flush();
    }

    juce::ValueTree tree (type);
    tree.setProperty (slotProperty, slot, nullptr);
    tree.setProperty (nameId, juce::String::fromUTF8 (name.c_str()), nullptr);
    // Stored as an int64 so decode can reject a negative or oversized count before allocating for
    // it.
    tree.setProperty (sizeId, (juce::int64) size, nullptr);
    tree.setProperty (hashId, hashOf (data, size), nullptr);
    tree.setProperty (dataId, juce::Base64::toBase64 (compressed.getData(), compressed.getDataSize()), nullptr);
    return tree;
}

std::optional<EmbeddedFile> EmbeddedFile::decode (const juce::ValueTree& tree, std::string& error)
{
    EmbeddedFile file;
    file.name = tree[nameId].toString().toStdString();
    // Puts the file's name in error when the tree carried one, or a generic label, and returns an
    // empty optional.
    const auto damaged = [&] (const std::string& why) {
        error = (file.name.empty() ? std::string ("an embedded file") : file.name) + ": " + why;
        return std::optional<EmbeddedFile>();
    };

    if (! tree.hasType (type) || file.name.empty())
        return damaged ("not an embedded file");

    // A missing size property converts to 0.
    const auto statedSize = (juce::int64) tree[sizeId];
    if (statedSize < 0 || (std::size_t) statedSize > kerpow::UserFileLimits::maxFileBytes)
        return damaged ("the embedded copy states a size beyond the limit");

    const auto text = tree[dataId].toString();
    // Checked on the text before base 64 decoding, so an oversized property is never decoded.
    if ((std::size_t) text.getNumBytesAsUTF8() > maxEncodedLength)
        return damaged ("the embedded copy is damaged (too long)");

    juce::MemoryOutputStream compressed;
    if (! juce::Base64::convertFromBase64 (compressed, text))
        return damaged ("the embedded copy is damaged (not base 64)");

    // Never more than one byte past the stated size, however much the stream would inflate to.
    juce::MemoryInputStream source (compressed.getData(), compressed.getDataSize(), false);
    juce::GZIPDecompressorInputStream unzip (source);
    // One spare byte detects overlong data: with stated size 1000 and a stream that inflates to
    // 1200, read returns 1001 and the copy is rejected. A shorter stream returns less than 1000
    // and is rejected too.
    file.bytes.setSize ((std::size_t) statedSize + 1);
    const auto got = unzip.read (file.bytes.getData(), (int) file.bytes.getSize());
    if (got != statedSize)
        return damaged ("the embedded copy is damaged (wrong length)");
    // Drops the spare byte so bytes holds exactly the stated count.
    file.bytes.setSize ((std::size_t) statedSize);

    // Compared against the hex text that encode wrote for the original bytes.
    if (hashOf (file.bytes.getData(), file.bytes.getSize()) != tree[hashId].toString())
        return damaged ("the embedded copy is damaged (its hash does not match)");
    // Clears any earlier message, so a success always leaves error empty.
    error.clear();
    return file;
}
