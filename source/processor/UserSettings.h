// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/EditorSize.h"
#include "processor/UserFolders.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace tolva
{
/** The user-wide settings: one small XML file (UserFolders::settingsFile(), by default) that every
    instance, format and process reads, so far holding the editor size new instances open at.

    Made, it reads the file as it is now; save() writes back what was read with this object's changes
    over it, so entries that this release does not know (a newer release's) survive. The file is
    replaced atomically, so a reader never sees half of it and a crash never harms the old one.

    A missing, unreadable, oversized or foreign file, one that is not XML, or one whose shape XmlShape
    refuses (a value of more than InputText::maximumValueLength characters among them) reads as no
    settings: every getter gives nothing and the defaults apply. Reading never writes; the next
    save, when a person changes a setting, replaces it with a good file. */
class UserSettings
{
public:
    explicit UserSettings (juce::File settingsFile = UserFolders::settingsFile());
    ~UserSettings();

    /** The editor size a person last chose in any instance; nothing when none is recorded or the
        recorded one is not a valid size (outside the limits, off the ratio, junk). */
    std::optional<EditorSize> getEditorSize() const;

    /** Records a size for save(); an invalid one is ignored. */
    void setEditorSize (EditorSize size);

    /** Writes the settings, creating the folder when it is missing. Fails, naming the reason, when
        the folder or the file cannot be written; the old file is then left as it was. */
    juce::Result save() const;

    const juce::File& getFile() const noexcept { return file; }

    /** Larger files are not read: settings are a few hundred bytes. */
    static constexpr juce::int64 maximumFileSize = 64 * 1024;

private:
    juce::File file;
    std::unique_ptr<juce::XmlElement> settings;

    JUCE_DECLARE_NON_COPYABLE (UserSettings)
};
}
