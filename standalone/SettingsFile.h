#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kerpow
{

/** Where the standalone keeps its settings: on Linux the file JUCE's own standalone keeps,
    ~/.config/<name>.settings; on Windows the usual per-user place, %APPDATA%\<name>\<name>.settings. */
juce::PropertiesFile::Options standaloneSettingsOptions (const juce::String& applicationName);

} // namespace kerpow
