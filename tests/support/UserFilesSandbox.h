// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace tolva::test
{
/** While it lives, XDG_DATA_HOME and XDG_CONFIG_HOME name two empty folders of this process's own, so
    nothing a test does (saving a preset, resizing an editor) reads or writes the files of the person
    running the tests, and test processes running side by side never see each other's files. Every
    test executable makes one in main, before the framework starts; the built tool a test runs
    inherits it. The folders go with everything in them when it dies. */
class UserFilesSandbox
{
public:
    UserFilesSandbox()
    {
        // mkdtemp picks the name and makes the folder in one step. Should it fail, the variables name
        // a path that cannot be a folder, so nothing is written anywhere real.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolva-user-files-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) != nullptr)
            root = juce::File (pattern);

        const auto place = [this] (const char* variable, const char* name)
        {
            const auto folder = root != juce::File() ? root.getChildFile (name) : juce::File ("/dev/null/tolva");
            folder.createDirectory();
            ::setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
        };

        place ("XDG_DATA_HOME", "data");
        place ("XDG_CONFIG_HOME", "config");
    }

    ~UserFilesSandbox()
    {
        if (root != juce::File())
            root.deleteRecursively();
    }

    UserFilesSandbox (const UserFilesSandbox&) = delete;
    UserFilesSandbox& operator= (const UserFilesSandbox&) = delete;

private:
    juce::File root;
};
}
