// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/UserFolders.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tolva
{
/** The standalone app's settings file: the framework's properties file, in which the app keeps its
    audio device and the effect's state as it was closed, at UserFolders::standaloneSettingsFile().

    1.0.0's app kept it at ~/.config/TOLVA.settings, whatever the config home. When the new file does
    not exist yet, a file there (up to 1 MiB) is copied over once, atomically, and left where it is;
    so the app opens as it was closed, and a later 1.0.0 still finds its own. Junk in either reads
    as no settings, and the app starts from its defaults. A file larger than 1 MiB, one that is not
    UTF-8 XML, or one whose shape XmlShape refuses is never handed to the framework's reader: the
    app starts from its defaults and leaves that file as it is, never writing over it (an earlier
    file like that is not taken over). */
class StandaloneSettings
{
public:
    /** The properties as the app uses them: XML, saved a few seconds after a change and on quitting. */
    static juce::PropertiesFile::Options options();

    /** Opens the settings file, taking the earlier one over first as above. Message thread. */
    static std::unique_ptr<juce::PropertiesFile> open (const juce::File& file = UserFolders::standaloneSettingsFile(),
                                                       const juce::File& earlier = UserFolders::earlierStandaloneSettingsFile());
};
} // namespace tolva
