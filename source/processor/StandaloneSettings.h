// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/UserFolders.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tolva
{
/** The standalone app's settings file: the framework's properties file, in which the app keeps its
    audio device and the effect's state as it was closed, at UserFolders::standaloneSettingsFile().

    It is written as every user file is, through AtomicFile: a crash, a kill or a full disk in the
    middle of a write leaves the last good file and no temporary one. The framework's own writer is
    never used (its options say doNotSave), so save() and saveIfNeeded() of the base class write
    nothing; write() and writeIfChanged() do. The layout is the framework's, so 1.0.0 reads it too.

    1.0.0's app kept it at ~/.config/TOLVA.settings, whatever the config home. When the new file does
    not exist yet, a file there (up to 1 MiB) is copied over once, atomically, and left where it is;
    so the app opens as it was closed, and a later 1.0.0 still finds its own. Junk in either reads
    as no settings, and the app starts from its defaults. A file larger than 1 MiB, one that is not
    UTF-8 XML, or one whose shape XmlShape refuses is never handed to the framework's reader: the
    app starts from its defaults and leaves that file as it is, never writing over it (an earlier
    file like that is not taken over). Message thread. */
class StandaloneSettings : public juce::PropertiesFile
{
public:
    /** How long after a change the file is written, so a crash loses at most that much. */
    static constexpr int defaultWriteDelayMs = 3000;

    /** The properties as the app uses them: XML, written by this class alone. */
    static juce::PropertiesFile::Options options();

    /** Opens the settings file, taking the earlier one over first as above. */
    static std::unique_ptr<StandaloneSettings> open (const juce::File& file = UserFolders::standaloneSettingsFile(),
                                                     const juce::File& earlier = UserFolders::earlierStandaloneSettingsFile(),
                                                     int writeDelayMs = defaultWriteDelayMs);

    /** Reads the file; nothing is written until a property changes. */
    explicit StandaloneSettings (const juce::File& settingsFile, int writeDelayMs = defaultWriteDelayMs);

    /** Writes what changed since the last write. */
    ~StandaloneSettings() override;

    /** Writes every property now, making the folder when it is missing. On failure the file on disk
        is as it was, and the properties still count as changed. */
    juce::Result write();

    /** write() when a property changed since the last write; ok when nothing did. */
    juce::Result writeIfChanged();

protected:
    /** Schedules a write a little later. */
    void propertyChanged() override;

private:
    struct WriteLater : juce::Timer
    {
        explicit WriteLater (StandaloneSettings& s) : settings (s) {}
        void timerCallback() override;
        StandaloneSettings& settings;
    };

    int writeDelayMs;
    WriteLater writeLater { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneSettings)
};
} // namespace tolva
