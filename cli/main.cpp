#include <juce_core/juce_core.h>

#include <iostream>

// The command table grows with the subsystems; until the first command lands
// the tool only reports its version.
int main (int argc, char* argv[])
{
    juce::ArgumentList args (argc, argv);
    if (args.containsOption ("--version|-v") || args.size() == 0)
    {
        std::cout << "kerpow-cli " << JucePlugin_VersionString << "\n";
        return 0;
    }
    std::cerr << "kerpow-cli: unknown command '" << args[0].text << "'\n";
    return 2;
}
