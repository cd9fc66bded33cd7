/*
 * Tests the command-line helpers: parseArguments against a spec with two positionals and two
 * valued options, the whole-number and decimal parsers with inclusive bounds, and the usage line
 * built from the spec.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

using namespace kerpow::cli;

namespace
{
// Two positionals, IN and OUT, and the options block and mode, each shown in the usage line with
// its value name.
const CommandSpec spec { "demo", { "IN", "OUT" }, { { "block", "N", "" }, { "mode", "M", "" } }, "" };

struct ParseCase
{
    std::vector<std::string> words;
    bool ok;
    std::string errorOrBlock; // expected error text, or the --block value when ok
};
} // namespace

TEST (CommandLine, ParsesPositionalsAndOptionsOrGivesOneLineReasons)
{
    const std::vector<ParseCase> cases {
        { { "a", "b" }, true, "" },
        { { "a", "--block", "64", "b" }, true, "64" },
        { { "--block=128", "a", "b" }, true, "128" },
        { { "a" }, false, "expected 2 arguments, got 1" },
        { { "a", "b", "c" }, false, "expected 2 arguments, got 3" },
        { { "a", "b", "--speed", "2" }, false, "unknown option --speed" },
        { { "a", "b", "--block" }, false, "option --block needs a value" },
        { { "a", "b", "--block", "1", "--block", "2" }, false, "option --block given twice" },
    };

    for (const auto& c : cases)
    {
        std::string error;
        const auto parsed = parseArguments (spec, c.words, error);
        ASSERT_EQ (parsed.has_value(), c.ok) << c.words.size() << " words: " << error;
        if (c.ok)
        {
            EXPECT_EQ (parsed->positionals, (std::vector<std::string> { "a", "b" }));
            // An absent --block comes back as an empty optional, so value_or makes it compare
            // equal to an empty expected value.
            EXPECT_EQ (parsed->option ("block").value_or (""), c.errorOrBlock);
        }
        else
        {
            EXPECT_EQ (error, c.errorOrBlock);
        }
    }
}

TEST (CommandLine, NumbersMustBeWholeAndInRange)
{
    // Both bounds are inclusive: 1 and 8192 are accepted, while 0 and 8193 are refused.
    EXPECT_EQ (parseInt ("512", 1, 8192), 512);
    EXPECT_EQ (parseInt ("8192", 1, 8192), 8192);
    EXPECT_FALSE (parseInt ("0", 1, 8192));
    EXPECT_FALSE (parseInt ("8193", 1, 8192));
    EXPECT_FALSE (parseInt ("12x", 1, 8192));
    EXPECT_FALSE (parseInt ("", 1, 8192));
    // A number too large for any integer type is refused rather than wrapped.
    EXPECT_FALSE (parseInt ("99999999999999999999", 1, 8192));

    EXPECT_DOUBLE_EQ (parseNumber ("-12.5", -60.0, 12.0).value(), -12.5);
    // "nan" is refused, "12.01" is just over the upper bound of 12, and "1e" has no exponent
    // digits.
    EXPECT_FALSE (parseNumber ("nan", -60.0, 12.0));
    EXPECT_FALSE (parseNumber ("12.01", -60.0, 12.0));
    EXPECT_FALSE (parseNumber ("1e", -60.0, 12.0));
}

TEST (CommandLine, UsageLineListsArgumentsAndOptions)
{
    EXPECT_EQ (spec.usage(), "kerpow-cli demo IN OUT [--block N] [--mode M]");
}
