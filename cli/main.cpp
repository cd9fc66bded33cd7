/*
 * Entry point of the command-line tool. The first word picks a command from a table of spec and
 * run functions, and the remaining words are parsed against that command's spec. The run
 * function's return becomes the exit code. With no words it prints usage to standard error and
 * exits 2; --help or -h prints it to standard output and exits 0.
 */
#include "cli/CommandLine.h"
#include "cli/ModelRunCommand.h"
#include "cli/RenderCommand.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <string>
#include <vector>

namespace
{
struct Command
{
    // Each spec is reached through its function, so it is built only when first asked for.
    const kerpow::cli::CommandSpec& (*spec)();
    int (*run) (const kerpow::cli::ParsedArguments&);
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> table {
        { kerpow::cli::modelRunSpec, kerpow::cli::runModelRun },
        { kerpow::cli::renderSpec, kerpow::cli::runRender },
    };
    return table;
}

// Each command's usage, summary and options, indented, then the --version form.
void printUsage (std::ostream& out)
{
    out << "usage:\n";
    for (const auto& command : commands())
    {
        const auto& spec = command.spec();
        out << "  " << spec.usage() << "\n      " << spec.summary << "\n";
        for (const auto& option : spec.options)
            out << "      --" << option.name << " " << option.valueName << ": " << option.help << "\n";
    }
    out << "  kerpow-cli --version\n";
}
} // namespace

int main (int argc, char* argv[])
{
    const std::vector<std::string> words (argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h")
    {
        printUsage (words.empty() ? std::cerr : std::cout);
        return words.empty() ? 2 : 0;
    }
    if (words[0] == "--version")
    {
        std::cout << "kerpow-cli " << JucePlugin_VersionString << "\n";
        return 0;
    }

    for (const auto& command : commands())
    {
        const auto& spec = command.spec();
        // Names must match exactly; the command word itself is not passed to parseArguments.
        if (spec.name != words[0])
            continue;

        std::string error;
        const auto arguments = kerpow::cli::parseArguments (
            spec, std::vector<std::string> (words.begin() + 1, words.end()), error);
        if (! arguments)
        {
            std::cerr << "kerpow-cli " << spec.name << ": " << error << "\nusage: " << spec.usage() << "\n";
            return 2;
        }
        return command.run (*arguments);
    }

    std::cerr << "kerpow-cli: unknown command '" << words[0] << "'\n";
    // An unknown command prints the full usage for every command and exits 2.
    printUsage (std::cerr);
    return 2;
}
