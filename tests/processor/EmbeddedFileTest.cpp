/*
 * Checks that EmbeddedFile::encode turns a file's name and bytes into a ValueTree that decode
 * restores exactly after a trip through XML text, and that decode refuses each kind of damaged
 * tree with an error naming the reason. Encoding refuses files past UserFileLimits::maxFileBytes,
 * and decode bounds its inflation by the stated size.
 */
#include "engine/UserFileLimits.h"
#include "processor/EmbeddedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Each byte is the top three bits of a linear congruential step, so values run from 0 to 7:
// repetitive enough to compress, never constant.
std::vector<char> someBytes (size_t size)
{
    std::vector<char> bytes (size);
    std::uint32_t seed = 7;
    for (auto& b : bytes)
        b = (char) ((seed = seed * 1664525u + 1013904223u) >> 29); // compressible but not constant
    return bytes;
}

// Encodes into the slot "heavyModel"; an invalid tree fails the calling test and prints encode's
// error.
juce::ValueTree encoded (const std::vector<char>& bytes, const std::string& name = "amp.json")
{
    std::string error;
    auto tree = EmbeddedFile::encode ("heavyModel", name, bytes.data(), bytes.size(), error);
    EXPECT_TRUE (tree.isValid()) << error;
    return tree;
}
} // namespace

TEST (EmbeddedFile, AFileComesBackWithItsNameAndBytesThroughTheStatesXml)
{
    // Sizes cover empty, a single byte, a middle size and exactly the limit, the largest file that
    // must still be accepted.
    for (const auto size : { (size_t) 0, (size_t) 1, (size_t) 300000, kerpow::UserFileLimits::maxFileBytes })
    {
        const auto bytes = someBytes (size);
        const auto tree = encoded (bytes, "Mesa \xc3\xa9t\xc3\xa9.json");
        // Through the state's XML text, as a host stores it.
        const auto xml = tree.createXml()->toString();
        std::string error;
        const auto back = EmbeddedFile::decode (juce::ValueTree::fromXml (xml), error);
        ASSERT_TRUE (back.has_value()) << error;
        EXPECT_EQ (back->name, "Mesa \xc3\xa9t\xc3\xa9.json");
        // Compared by hand: JUCE compares two empty blocks by a memcmp of null pointers.
        ASSERT_EQ (back->bytes.getSize(), bytes.size());
        EXPECT_TRUE (size == 0 || std::memcmp (back->bytes.getData(), bytes.data(), size) == 0) << size;
        EXPECT_EQ (juce::ValueTree::fromXml (xml)[EmbeddedFile::slotProperty].toString(), "heavyModel");
        // Base 64 grows data by a third, so XML shorter than the raw bytes shows they were
        // compressed first; small sizes are skipped because the tree's other properties outweigh
        // them.
        if (size > 1000)
        {
            EXPECT_LT (xml.length(), (int) size) << "compressed";
        }
    }

    std::string error;
    // One byte over the limit: encode returns an invalid tree and names the file in its error.
    const auto big = someBytes (kerpow::UserFileLimits::maxFileBytes + 1);
    EXPECT_FALSE (EmbeddedFile::encode ("cleanIr", "big.wav", big.data(), big.size(), error).isValid());
    EXPECT_EQ (error, "big.wav: the file is 17 MB; files up to 16 MB are loaded");
}

TEST (EmbeddedFile, ADamagedCopyIsRefusedWithTheReason)
{
    const auto bytes = someBytes (5000);
    const auto good = encoded (bytes);
    const auto text = good["data"].toString();

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> damage;
        const char* reason;
    };
    // Each reason is matched as a substring of decode's error; a stated size past the limit,
    // whether 1 << 40 or negative, gets the same reason.
    const std::vector<Case> cases {
        { "a changed byte",
          [&] (auto& t) {
              // Writing 'B' where position 40 held 'A', and 'A' otherwise, always changes that
              // character while keeping it valid base 64.
              t.setProperty ("data", text.substring (0, 40) + (text[40] == 'A' ? "B" : "A") + text.substring (41),
                             nullptr);
          },
          "damaged" },
        { "cut short", [&] (auto& t) { t.setProperty ("data", text.substring (0, text.length() / 2), nullptr); },
          "damaged" },
        { "not base 64", [&] (auto& t) { t.setProperty ("data", "%%%%", nullptr); }, "not base 64" },
        { "another hash", [&] (auto& t) { t.setProperty ("sha256", juce::String::repeatedString ("0", 64), nullptr); },
          "hash does not match" },
        { "a smaller size", [&] (auto& t) { t.setProperty ("size", 4999, nullptr); }, "wrong length" },
        { "a huge size", [&] (auto& t) { t.setProperty ("size", (juce::int64) 1 << 40, nullptr); }, "beyond the limit" },
        { "a negative size", [&] (auto& t) { t.setProperty ("size", -1, nullptr); }, "beyond the limit" },
        { "no name", [&] (auto& t) { t.removeProperty ("name", nullptr); }, "not an embedded file" },
        { "no data", [&] (auto& t) { t.removeProperty ("data", nullptr); }, "damaged" },
    };
    for (const auto& c : cases)
    {
        // Each case damages a deep copy, so the good tree stays intact for the next case.
        auto tree = good.createCopy();
        c.damage (tree);
        std::string error;
        EXPECT_FALSE (EmbeddedFile::decode (tree, error).has_value()) << c.what;
        EXPECT_NE (error.find (c.reason), std::string::npos) << c.what << ": " << error;
    }

    // A bomb: a few kB that would inflate far past the cap stops one byte past the stated size.
    const std::vector<char> zeros (kerpow::UserFileLimits::maxFileBytes, 0);
    auto bomb = encoded (zeros);
    // Only the stated size changes; hash and data stay as encoded, so the refusal has to come from
    // the length bound.
    bomb.setProperty ("size", 10, nullptr);
    std::string error;
    EXPECT_FALSE (EmbeddedFile::decode (bomb, error).has_value());
    EXPECT_NE (error.find ("wrong length"), std::string::npos) << error;
}
