// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/UserFolders.h"

#include <cstdlib>

namespace tolva
{
namespace
{
    // The base directory specification takes only absolute paths; a relative one is ignored, as if
    // the variable were unset.
    juce::File fromEnvironment (const char* variable, const char* fallbackBelowHome)
    {
        // The null test has to come first, as value[0] reads through the pointer; an empty value
        // fails the second test, its first character being the terminating NUL.
        if (const char* value = std::getenv (variable); value != nullptr && value[0] == '/')
            return juce::File (juce::String::fromUTF8 (value));

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
    }
}

juce::File UserFolders::dataHome()
{
    return fromEnvironment ("XDG_DATA_HOME", ".local/share");
}

juce::File UserFolders::configHome()
{
    return fromEnvironment ("XDG_CONFIG_HOME", ".config");
}

juce::File UserFolders::presetsFolder()
{
    // Nothing is cached, so the environment is read again on each call: with
    // XDG_DATA_HOME=/srv/data this gives /srv/data/TOLVA/Presets.
    return dataHome().getChildFile ("TOLVA").getChildFile ("Presets");
}

juce::File UserFolders::settingsFile()
{
    return configHome().getChildFile ("TOLVA").getChildFile ("settings.xml");
}
juce::File UserFolders::standaloneSettingsFile()
{
    return configHome().getChildFile ("TOLVA").getChildFile ("standalone.settings");
}

juce::File UserFolders::earlierStandaloneSettingsFile()
{
    // Built from the home directory, not configHome(): with XDG_CONFIG_HOME set elsewhere, that
    // would look in the wrong place for the earlier file.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/TOLVA.settings");
}
} // namespace tolva
