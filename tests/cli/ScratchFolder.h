#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kerpow::test
{

/** A scratch folder for files a command reads and writes, removed with the object. */
struct ScratchFolder
{
    juce::TemporaryFile folder;

    ScratchFolder() { folder.getFile().createDirectory(); }
    ~ScratchFolder() { folder.getFile().deleteRecursively(); }

    /** Full path of a file (which need not exist) inside the folder. */
    std::string path (const char* name) const
    {
        return folder.getFile().getChildFile (name).getFullPathName().toStdString();
    }
};

} // namespace kerpow::test
