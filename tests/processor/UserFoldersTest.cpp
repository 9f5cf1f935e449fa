// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/UserFolders.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>

using tolva::test::ScopedVariable;

// Each row gives both variables the same value, so one table covers the data and the config side.
// A null pointer stands for a variable that is unset, which is a separate case from an empty
// string.
TEST (UserFolders, FollowTheBaseDirectoryVariables)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { const char* value; juce::File presets, settings; const char* what; };
    const Case cases[] = {
        { "/srv/u", juce::File ("/srv/u/TOLVA/Presets"), juce::File ("/srv/u/TOLVA/settings.xml"),
          "an absolute path is used as it is" },
        { nullptr, home.getChildFile (".local/share/TOLVA/Presets"), home.getChildFile (".config/TOLVA/settings.xml"),
          "unset: the places under the home folder" },
        { "", home.getChildFile (".local/share/TOLVA/Presets"), home.getChildFile (".config/TOLVA/settings.xml"),
          "empty counts as unset" },
        { "relative/path", home.getChildFile (".local/share/TOLVA/Presets"), home.getChildFile (".config/TOLVA/settings.xml"),
          "a relative path is ignored, as the specification asks" },
    };

    for (const auto& c : cases)
    {
        // Both objects belong to one pass of the loop, so the four path calls must stay inside
        // this body, after them.
        ScopedVariable data ("XDG_DATA_HOME", c.value);
        ScopedVariable config ("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ (tolva::UserFolders::presetsFolder(), c.presets) << c.what;
        EXPECT_EQ (tolva::UserFolders::settingsFile(), c.settings) << c.what;
        // The expected path is derived from the row: /srv/u/TOLVA/settings.xml gives
        // /srv/u/TOLVA/standalone.settings.
        EXPECT_EQ (tolva::UserFolders::standaloneSettingsFile(), c.settings.getSiblingFile ("standalone.settings")) << c.what;
        // This expectation is the only one that does not use the row's value, so it must hold even
        // when the variable is /srv/u.
        EXPECT_EQ (tolva::UserFolders::earlierStandaloneSettingsFile(), home.getChildFile (".config/TOLVA.settings"))
            << c.what << ": 1.0.0's app ignored the variable";
    }
}

TEST (UserFolders, TestsNeverSeeThePersonsOwnFolders)
{
    // Every test executable replaces both homes with fresh folders of its own before any test runs.
    for (const auto& folder : { tolva::UserFolders::dataHome(), tolva::UserFolders::configHome() })
    {
        // The parent's name is checked because each home is a subfolder of the fresh folder, which
        // carries the prefix.
        EXPECT_TRUE (folder.getParentDirectory().getFileName().startsWith ("tolva-user-files-")) << folder.getFullPathName();
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
    }
}
