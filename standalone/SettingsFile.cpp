#include "standalone/SettingsFile.h"

namespace kerpow
{

juce::PropertiesFile::Options standaloneSettingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    // On Windows JUCE takes the folder below the user's application data folder; on Linux the
    // file is the one JUCE's own standalone keeps.
#if JUCE_WINDOWS
    options.folderName = applicationName;
#else
    options.folderName = "~/.config";
#endif
    return options;
}

} // namespace kerpow
