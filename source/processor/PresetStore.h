// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/UserFolders.h"
#include "processor/UserPreset.h"

#include <optional>
#include <vector>

namespace tolva
{
/** The folder of the user's presets, as every format and the tool see it: one file per preset
    (UserPreset), and presets in subfolders one level down, listed under the folder's name. list()
    reads the folder afresh on every call, so a preset saved by another instance shows the next
    time a list is made; the editor lists it through PresetCache, which keeps what was read and
    builds its list from the same scan(), read() and add(), so both see one list in one order.
    Writes are atomic: a reader sees the old file or the new one, never a part, and two instances
    saving one name at once leave one of the two whole. Nothing here is ever called on the audio
    thread; any other thread may use a store. */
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

    /** A file of the folder as its directory entry and stat() tell it, before it is read. */
    struct Entry
    {
        /** What stat() says of a file. A file whose stamp has not changed holds what it held: an
            edit changes its modification and change times (and often its size), a save that
            replaces it its inode. */
        struct Stamp
        {
            juce::int64 size = -1;
            juce::int64 modified = 0, changed = 0; // nanoseconds since 1970
            juce::uint64 device = 0, inode = 0;

            bool operator== (const Stamp& other) const noexcept;
            bool operator!= (const Stamp& other) const noexcept { return ! operator== (other); }
        };

        juce::File file;
        juce::String folder;  // the subfolder it is in: "Bass"; empty at the top
        juce::String path;    // below the presets folder: "Bass/Init.tolvapreset"
        Stamp stamp;

        /** Why it cannot be loaded, known without opening it (its name, or no regular file is
            there); empty when only reading it tells. */
        juce::String refusal;
    };

    /** What reading an entry gave: the preset, or why it cannot be loaded. */
    struct Outcome
    {
        std::optional<UserPreset> preset;
        juce::String problem;
    };

    /** The user's presets folder, or another one. */
    explicit PresetStore (const juce::File& folder = UserFolders::presetsFolder());

    const juce::File& getFolder() const noexcept { return root; }

    /** Every preset that can be loaded; the files that cannot are left out and named in `problems`.
        Other files (no ".tolvapreset"), hidden ones and anything deeper than one subfolder are ignored. */
    Listing list() const;

    /** The folder's preset files in list()'s order, from the directory entries and stat() alone:
        no file is opened, so it takes no longer for a hostile file than for a good one. */
    std::vector<Entry> scan() const;

    /** Reads one entry of scan(): at most UserPreset::maximumFileSize bytes of a regular file,
        never waiting on a pipe or a device; an entry with a refusal is not opened at all. */
    static Outcome read (const Entry& entry);

    /** Adds an entry with what reading it gave to a listing. Entries added in scan()'s order
        make list()'s listing. */
    static void add (Listing& listing, const Entry& entry, const Outcome& outcome);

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
