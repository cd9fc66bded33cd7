#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kerpow::cli
{

/** One "--name VALUE" option of a command. */
struct OptionSpec
{
    std::string name;      // without the leading dashes
    std::string valueName; // shown in the usage line, e.g. "N"
    std::string help;
};

/** A command of the tool: its name, positional arguments and options. */
struct CommandSpec
{
    std::string name;
    std::vector<std::string> positionals; // all required, in order
    std::vector<OptionSpec> options;
    std::string summary;

    /** "kerpow-cli NAME A B [--opt V] ..." */
    std::string usage() const;
};

/** The arguments of one command after parsing: positionals in order, options by name. */
struct ParsedArguments
{
    std::vector<std::string> positionals;
    std::map<std::string, std::string> options;

    std::optional<std::string> option (const std::string& name) const;
};

/** Parses the words after the command name against its spec. On failure returns nothing and
    sets error to a one-line reason (unknown option, missing value, wrong argument count). */
std::optional<ParsedArguments> parseArguments (const CommandSpec& spec, const std::vector<std::string>& words,
                                               std::string& error);

/** Parses a whole decimal number within [low, high]; nothing for anything else. */
std::optional<int> parseInt (const std::string& text, int low, int high);

/** Parses a finite decimal number within [low, high]; nothing for anything else. */
std::optional<double> parseNumber (const std::string& text, double low, double high);

} // namespace kerpow::cli
