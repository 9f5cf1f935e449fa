// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/UserFolders.h"
#include "processor/UserPreset.h"

#include <vector>

namespace tolva
{
/** The folder of the user's presets, as every format and the tool see it: one file per preset
    (UserPreset), and presets in subfolders one level down, listed under the folder's name. The
    folder is read afresh on every call, so a preset saved by another instance shows the next time
    a list is made. Writes are atomic: a reader sees the old file or the new one, never a part,
    and two instances saving one name at once leave one of the two whole. Nothing here is ever
    called on the audio thread; any other thread may use a store. */
class PresetStore
{
public:
    /** A file that looks like a preset but could not be read, and why. */
    struct Problem
    {
        juce::String path;   // below the presets folder: "Bass/Broken.tolvapreset"
        juce::String reason; // "it is not XML (unexpected end of input)"
    };

    struct Listing
    {
        /** The presets at the top of the folder, then each subfolder's; the folders and the names in
            each sorted ignoring case, numbers in their order ("Pad 2" before "Pad 10"). */
        std::vector<UserPreset> presets;
        std::vector<Problem> problems;
    };

    /** The user's presets folder, or another one. */
    explicit PresetStore (const juce::File& folder = UserFolders::presetsFolder());

    const juce::File& getFolder() const noexcept { return root; }

    /** Every preset that can be loaded; the files that cannot are left out and named in `problems`.
        Other files (no ".tolvapreset"), hidden ones and anything deeper than one subfolder are ignored. */
    Listing list() const;

    /** Loads the preset a reference names ("Name" or "Folder/Name"), its name in any letter case
        when no other file matches it then; fails in one line saying what was wrong. `unreadable`,
        when given, tells a file that is there but cannot be loaded from one that is not there. */
    juce::Result find (const juce::String& reference, UserPreset& preset, bool* unreadable = nullptr) const;

    /** The file a preset of that name in that folder has (it may not exist). */
    juce::File fileFor (const juce::String& name, const juce::String& folder = {}) const;

    /** Why a new preset cannot have this name, or ok: checkName's reasons, and at the top of the
        folder a factory program's name in any letter case, so a name never means two presets. */
    static juce::Result checkNewName (const juce::String& name, const juce::String& folder = {});

    /** Makes the presets folder and its parents, if they are missing. */
    juce::Result createFolder() const;

    /** Writes the preset into its folder, making the folder on the first save. Without `overwrite`
        an existing preset of that name is left alone and the save fails. */
    juce::Result save (const UserPreset& preset, bool overwrite) const;

    /** Gives a preset another name in the same folder: the new file is written whole before the old
        one goes. Without `overwrite` a preset that has the new name already stays, and this fails. */
    juce::Result rename (const UserPreset& preset, const juce::String& newName, bool overwrite) const;

    /** Deletes the preset's file. */
    juce::Result remove (const UserPreset& preset) const;

private:
    juce::File root;
};
}
