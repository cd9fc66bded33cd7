/*
 * Checks the config version policy: versions from 0.5.0 through 0.7.0 load silently, later 0.7
 * patches load with a warning on stderr, and everything else, malformed strings included, throws
 * the unsupported-version runtime_error. A component beyond the int range is the exception to
 * this, escaping as std::out_of_range. parseVersion's own errors and Version's ordering are
 * checked directly.
 */
#include "neural/Version.h"

#include "tests/neural/ThrownMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kerpow::test::thrownMessage;

// What verifyConfigVersion must do with one row of the table.
enum class Outcome
{
    Silent,
    Warns,
    Fails
};

TEST (VersionPolicy, JudgesVersionsByTheSupportedRange)
{
    // Leading zeros parse as numbers, so "00.05.000" is 0.5.0; two components, a prefix, a
    // trailing space or a negative part all fail.
    const std::vector<std::pair<std::string, Outcome>> table {
        { "0.5.0", Outcome::Silent },     { "0.6.9", Outcome::Silent },          { "0.7.0", Outcome::Silent },
        { "00.05.000", Outcome::Silent }, { "0.5.2147483647", Outcome::Silent }, { "0.7.1", Outcome::Warns },
        { "0.7.3", Outcome::Warns },      { "0.4.9", Outcome::Fails },           { "0.8.0", Outcome::Fails },
        { "1.0.0", Outcome::Fails },      { "1.6.0", Outcome::Fails },           { "0.6", Outcome::Fails },
        { "v0.6.0", Outcome::Fails },     { "0.6.0 ", Outcome::Fails },          { "0.6.-1", Outcome::Fails },
        { "", Outcome::Fails },
    };
    for (const auto& [version, outcome] : table)
    {
        SCOPED_TRACE ("version \"" + version + "\"");
        ::testing::internal::CaptureStderr();
        // parseVersion throws std::invalid_argument for malformed text, yet these rows expect
        // std::runtime_error with the unsupported-version message from verifyConfigVersion.
        if (outcome == Outcome::Fails)
            EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { neural::verifyConfigVersion (version); }),
                       "Model config is an unsupported version " + version + ".");
        else
            EXPECT_NO_THROW (neural::verifyConfigVersion (version));
        const std::string written = ::testing::internal::GetCapturedStderr();

        // Failing versions must also write nothing; only the Warns rows expect the warning line.
        EXPECT_EQ (written, outcome == Outcome::Warns ? "Model config is a partially-supported version " + version
                                                            + ". Continuing with partial support.\n"
                                                      : std::string());
    }
}

TEST (VersionPolicy, ComponentBeyondIntRangeIsOutOfRange)
{
    EXPECT_EQ (thrownMessage<std::out_of_range> ([] { neural::verifyConfigVersion ("0.5.2147483648"); }),
               "Version string out of range: 0.5.2147483648");
}

TEST (VersionPolicy, ParseVersionSplitsAtTheFirstTwoDots)
{
    const neural::Version parsed = neural::parseVersion ("00.05.017");
    EXPECT_EQ (parsed, (neural::Version { 0, 5, 17 }));
    EXPECT_TRUE ((neural::Version { 0, 7, 1 }) > (neural::Version { 0, 7, 0 }));
    // Comparison goes component by component, so a larger major wins over larger minor and patch
    // parts.
    EXPECT_TRUE ((neural::Version { 0, 9, 9 }) < (neural::Version { 1, 0, 0 }));

    EXPECT_EQ (thrownMessage<std::invalid_argument> ([] { neural::parseVersion ("a.1.1"); }),
               "Invalid version string: a.1.1");
    EXPECT_EQ (thrownMessage<std::invalid_argument> ([] { neural::parseVersion ("1.2"); }),
               "Invalid version string: 1.2");
    // A negative part gets its own message, unlike other text that will not parse.
    EXPECT_EQ (thrownMessage<std::invalid_argument> ([] { neural::parseVersion ("1.-2.3"); }),
               "Negative version component: 1.-2.3");
    // Eleven digits exceed int, giving std::out_of_range rather than std::invalid_argument.
    EXPECT_EQ (thrownMessage<std::out_of_range> ([] { neural::parseVersion ("99999999999.0.0"); }),
               "Version string out of range: 99999999999.0.0");
}
} // namespace
