// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tolva::test
{
/** A fresh folder for one test, deleted with everything in it afterwards. It is made with mkdtemp,
    which picks the name and creates the folder in one step, so tests running side by side in other
    processes can never be handed the same folder. */
struct TemporaryFolder
{
    TemporaryFolder() : folder (makeUniqueFolder()) {}

    ~TemporaryFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    /** Every file name in the folder, hidden ones included, sorted. */
    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    juce::File folder;

private:
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolva-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
            return {};
        }
        return juce::File (pattern);
    }
};

/** Every file below a folder (hidden ones too), by its path from there, sorted. */
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
}
