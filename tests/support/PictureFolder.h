// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace tolva::test
{
/** Where a test that draws pictures for a person to look at writes them: the folder named by
    TOLVA_PICTURE_DIR, or else a new folder of its own in the temporary directory, made by mkdtemp so
    that runs side by side never write into the same one. The folder is kept, and its path printed,
    for the person to open. */
inline juce::File pictureFolder()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("TOLVA_PICTURE_DIR", {});
    juce::File folder;

    if (named.isNotEmpty())
    {
        folder = juce::File (named);
        folder.createDirectory();
    }
    else
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolva-pictures-XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    std::cout << "pictures in " << folder.getFullPathName() << std::endl;
    return folder;
}
}
