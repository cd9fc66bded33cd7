#pragma once

// The player's files in the plug-in's saved state as a host holds it, for the tests that reach the
// plug-in only through a format's host API: they cannot load a file into a channel, so they put one
// into a state the way the plug-in writes it (an element per file with its slot, name, size,
// SHA-256 and its bytes gzip-compressed in base 64) and read back what the plug-in saved. Written
// apart from the plug-in's own code, this is also a second reader and writer of the format: a
// change that breaks states already saved in sessions breaks these tests.

#include "tests/audio/WavBuilder.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace kerpow::test
{

/** The XML of the plug-in's state (JUCE's binary XML: a magic number, the text's length, the
    text), or null; bytes a format adds after it are left out. */
inline std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    if (state.getSize() <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return nullptr;
    const auto length = std::min ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), state.getSize() - 8);
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) length));
}

/** A file embedded in a state: its name and the hex SHA-256 of its bytes. */
struct EmbeddedCopy
{
    juce::String name, sha256;
    bool operator== (const EmbeddedCopy& other) const { return name == other.name && sha256 == other.sha256; }
};

/** A mono 16-bit 48 kHz WAV of an impulse response: a click that decays over 10 ms. */
inline juce::MemoryBlock impulseWav()
{
    std::vector<double> samples (480);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.9155 * std::exp (-(double) i / 60.0) * (i % 2 == 0 ? 1.0 : -0.5);
    const auto bytes = wav ({}, samples);
    return { bytes.data(), bytes.size() };
}

/** The plug-in's state (JUCE's binary XML) with `bytes` embedded as the file `name` in `slot`
    ("heavyCabinet"); `damaged` flips a byte of the stated hash. */
inline juce::MemoryBlock withEmbeddedFile (const juce::MemoryBlock& state, const juce::String& slot,
                                           const juce::String& name, const juce::MemoryBlock& bytes, bool damaged = false)
{
    auto xml = stateXml (state);
    if (xml == nullptr)
        return {};
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zip (compressed, 9);
        zip.write (bytes.getData(), bytes.getSize());
    }
    auto hash = juce::SHA256 (bytes).toHexString();
    if (damaged)
        hash = hash.replaceSection (0, 1, hash[0] == '0' ? "1" : "0");
    auto* file = xml->createNewChildElement ("UserFile");
    file->setAttribute ("slot", slot);
    file->setAttribute ("name", name);
    file->setAttribute ("size", juce::String ((juce::int64) bytes.getSize()));
    file->setAttribute ("sha256", hash);
    file->setAttribute ("data", juce::Base64::toBase64 (compressed.getData(), compressed.getDataSize()));

    // JUCE's binary XML: a magic number, the text's length and the text with its terminating zero.
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return out.getMemoryBlock();
}

/** The files embedded in the plug-in's state, by slot; the copies are decoded and checked against
    their hash, and a copy that does not match is listed with an empty hash. */
inline std::map<juce::String, EmbeddedCopy> embeddedFilesIn (const juce::MemoryBlock& state)
{
    std::map<juce::String, EmbeddedCopy> files;
    const auto xml = stateXml (state);
    if (xml == nullptr)
        return files;
    for (auto* file : xml->getChildWithTagNameIterator ("UserFile"))
    {
        juce::MemoryOutputStream compressed;
        juce::Base64::convertFromBase64 (compressed, file->getStringAttribute ("data"));
        juce::MemoryInputStream zipped (compressed.getData(), compressed.getDataSize(), false);
        juce::GZIPDecompressorInputStream unzip (zipped);
        juce::MemoryBlock bytes;
        unzip.readIntoMemoryBlock (bytes);
        const auto hash = juce::SHA256 (bytes).toHexString();
        files[file->getStringAttribute ("slot")] = { file->getStringAttribute ("name"),
                                                     hash == file->getStringAttribute ("sha256") ? hash : juce::String() };
    }
    return files;
}

/** A state a host hands back, made from the plug-in's own state without files, and the files the
    plug-in's next save must carry. */
struct StateCase
{
    const char* name;
    juce::MemoryBlock state;
    std::map<juce::String, EmbeddedCopy> files;
};

/** The states every host path restores: one from before the player's files (saved again, it must
    come back byte for byte), one with a cabinet of the player's, one whose copy is damaged (the
    built-in cabinet plays and the next save carries no file). */
inline std::vector<StateCase> playersFileCases (const juce::MemoryBlock& plain)
{
    const auto impulse = impulseWav();
    const EmbeddedCopy room { "room.wav", juce::SHA256 (impulse).toHexString() };
    return {
        { "from before the files", plain, {} },
        { "with a cabinet", withEmbeddedFile (plain, "heavyCabinet", "room.wav", impulse), { { "heavyCabinet", room } } },
        { "with a damaged cabinet", withEmbeddedFile (plain, "cleanCabinet", "room.wav", impulse, true), {} },
    };
}

} // namespace kerpow::test
