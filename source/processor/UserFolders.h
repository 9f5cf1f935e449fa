// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tolva
{
/** Where the files a user owns live, as the XDG base directories put them: presets under the data
    home, settings under the config home. Every format of the plug-in and the tool read the same
    places. Nothing here creates a folder; the code that writes a file there does. Any thread. */
class UserFolders
{
public:
    /** $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or not an absolute path. */
    static juce::File dataHome();

    /** $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or not an absolute path. */
    static juce::File configHome();

    /** The folder of the user's presets: <data home>/TOLVA/Presets. */
    static juce::File presetsFolder();

    /** The user-wide settings file: <config home>/TOLVA/settings.xml. */
    static juce::File settingsFile();

    /** The standalone app's own settings (its audio device, the effect as the app was closed):
        <config home>/TOLVA/standalone.settings. */
    static juce::File standaloneSettingsFile();

    /** Where 1.0.0's standalone app kept them, whatever the config home: ~/.config/TOLVA.settings. */
    static juce::File earlierStandaloneSettingsFile();
};
} // namespace tolva
