// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/PresetStore.h"

#include "processor/AtomicFile.h"
#include "processor/InputText.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace tolva
{
namespace
{
    /** Ignoring case, with numbers in their order; names differing only in case keep one order. */
    bool sortsBefore (const juce::String& a, const juce::String& b)
    {
        const auto order = a.compareNatural (b, false);
        // Two names that differ only in case compare as 0 above, so the exact compare decides
        // between them. Without it their order would hang on the order readdir() gave, since
        // std::sort is not stable.
        return order != 0 ? order < 0 : a.compare (b) < 0;
    }

    bool isFactoryName (const juce::String& name)
    {
        for (const auto& preset : factoryPresets)
            if (name.equalsIgnoreCase (preset.name))
                return true;
        return false;
    }

    juce::int64 nanoseconds (const struct timespec& time)
    {
        // The seconds are widened to 64 bits before the multiplication, so it cannot overflow a
        // narrower time type: 2 s and 5 ns give 2000000005.
        return (juce::int64) time.tv_sec * 1000000000 + (juce::int64) time.tv_nsec;
    }

    /** One visible entry of a folder, with what stat() says of it. */
    struct Found
    {
        juce::String name;
        juce::File file;
        bool isFolder = false;
        bool isOther = false; // no regular file: a pipe, a device, a socket
        PresetStore::Entry::Stamp stamp;
    };

    /** The entries of one folder, hidden ones (a name that starts with ".") left out, sorted by
        name. A link counts as what it leads to; one that leads nowhere counts as a file, which its
        reading then calls missing. */
    std::vector<Found> entriesOf (const juce::File& folder)
    {
        std::vector<Found> found;
        auto* const directory = ::opendir (folder.getFullPathName().toRawUTF8());
        // A folder that is missing or cannot be opened gives an empty list, not an error, so a
        // scan before the first save simply finds no presets.
        if (directory == nullptr)
            return found;

        while (const auto* entry = ::readdir (directory))
        {
            // This drops "." and ".." along with the hidden files, so a scan never goes into the
            // folder itself again or up to its parent.
            if (entry->d_name[0] == '.')
                continue;

            Found f;
            f.name = juce::String (juce::CharPointer_UTF8 (entry->d_name));
            f.file = folder.getChildFile (f.name);

            // The pointer is into the text that f.file holds, so f must stay as it is until both
            // stat() and lstat() have used it; it is moved away only at the end of the loop.
            const auto* path = f.file.getFullPathName().toRawUTF8();
            struct stat status {};
            if (::stat (path, &status) == 0)
            {
                f.isFolder = S_ISDIR (status.st_mode);
                f.isOther = ! f.isFolder && ! S_ISREG (status.st_mode);
            }
            else if (::lstat (path, &status) != 0)
            {
                continue; // gone since the folder was listed
            }

            // For a link that leads nowhere these are the link's own values, from lstat(). Once
            // its target exists stat() succeeds and gives the target's, so the stamp differs and
            // the file counts as changed.
            f.stamp.size = (juce::int64) status.st_size;
            f.stamp.modified = nanoseconds (status.st_mtim);
            f.stamp.changed = nanoseconds (status.st_ctim);
            f.stamp.device = (juce::uint64) status.st_dev;
            f.stamp.inode = (juce::uint64) status.st_ino;
            found.push_back (std::move (f));
        }
        ::closedir (directory);

        std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b) { return sortsBefore (a.name, b.name); });
        return found;
    }

    /** A name that makes a file a preset's. */
    bool isPresetFileName (const juce::String& fileName)
    {
        return fileName.endsWithIgnoreCase (UserPreset::fileExtension);
    }

    juce::Result makeFolder (const juce::File& folder)
    {
        // Its parents too: on a fresh system not even the data home may exist.
        // Another instance or tool may be making it at this very moment: what counts is what stands there
        // once it has been tried, so a folder that appeared in between is no failure.
        if (folder.isDirectory())
            return juce::Result::ok();

        if (auto made = createFolder (folder); made.failed())
        {
            // Tells the one case the user can clear up by hand, a file standing where the folder
            // should be, from all other failures, which carry createFolder's own message.
            if (folder.exists() && ! folder.isDirectory())
                return juce::Result::fail ("cannot make the presets folder " + folder.getFullPathName() + ": a file has its name");

            return juce::Result::fail ("cannot make the presets folder " + folder.getFullPathName() + " ("
                                       + made.getErrorMessage() + ")");
        }

        return juce::Result::ok();
    }
}

PresetStore::PresetStore (const juce::File& folder) : root (folder) {}

juce::File PresetStore::fileFor (const juce::String& name, const juce::String& folder) const
{
    const auto base = folder.isEmpty() ? root : root.getChildFile (folder);
    // The extension is appended, not swapped in, so a dot in the name survives: "Pad 1.5" in
    // "Bass" gives "Bass/Pad 1.5.tolvapreset".
    return base.getChildFile (name + UserPreset::fileExtension);
}

bool PresetStore::Entry::Stamp::operator== (const Stamp& other) const noexcept
{
    // The device belongs with the inode, because inode numbers are unique only within one file
    // system.
    return size == other.size && modified == other.modified && changed == other.changed && device == other.device
           && inode == other.inode;
}

PresetStore::Listing PresetStore::list() const
{
    Listing listing;
    // A refused entry goes through read() as well, which turns its refusal into a problem, so each
    // scanned entry ends up in exactly one of the two lists.
    for (const auto& entry : scan())
        add (listing, entry, read (entry));
    return listing;
}

std::vector<PresetStore::Entry> PresetStore::scan() const
{
    std::vector<Entry> entries;

    const auto addFiles = [&entries] (const std::vector<Found>& found, const juce::String& folderName)
    {
        for (const auto& f : found)
        {
            // A folder whose own name ends in the extension is not taken for a preset here; it is
            // still looked into as a subfolder below.
            if (f.isFolder || ! isPresetFileName (f.name))
                continue;

            Entry entry { f.file, folderName, folderName.isEmpty() ? f.name : folderName + "/" + f.name, f.stamp, {} };
            const auto name = UserPreset::nameOf (f.file);

            // The first reason that applies is the one kept. A factory name is refused only at the
            // top, where the bare name would mean two presets; in a subfolder the reference
            // "Folder/Name" keeps them apart.
            if (auto named = UserPreset::checkName (name); named.failed())
                entry.refusal = "its name cannot be used: " + named.getErrorMessage();
            else if (folderName.isEmpty() && isFactoryName (name))
                entry.refusal = "its name is a factory preset's; rename the file";
            else if (f.isOther)
                entry.refusal = "it is not a file"; // as the reader says of it, but without opening it

            // Refused entries are kept in the list too, so that the user is told of the file
            // instead of missing it without a word.
            entries.push_back (std::move (entry));
        }
    };

    const auto top = entriesOf (root);
    addFiles (top, {});

    // Files at the top come before those of any subfolder, whatever the folders are called.
    // Folders found inside a subfolder are dropped by addFiles, which keeps the depth to one
    // level. A folder whose name fails checkName is passed over without a problem, as find() would
    // refuse every reference into it.
    for (const auto& folder : top)
        if (folder.isFolder && UserPreset::checkName (folder.name).wasOk())
            addFiles (entriesOf (folder.file), folder.name);

    return entries;
}

PresetStore::Outcome PresetStore::read (const Entry& entry)
{
    if (entry.refusal.isNotEmpty())
        return { std::nullopt, entry.refusal };

    UserPreset preset;
    if (auto read = UserPreset::readFile (entry.file, preset); read.failed())
        return { std::nullopt, read.getErrorMessage() };

    // readFile is given only the file, so the subfolder, which is the first part of the preset's
    // reference, has to be set from the entry.
    preset.folder = entry.folder;
    return { preset, {} };
}

void PresetStore::add (Listing& listing, const Entry& entry, const Outcome& outcome)
{
    if (outcome.preset.has_value())
        listing.presets.push_back (*outcome.preset);
    else
        listing.problems.push_back ({ entry.path, outcome.problem });
}

juce::Result PresetStore::find (const juce::String& reference, UserPreset& preset, bool* unreadable) const
{
    // Cleared first, so that a refused name or a missing file reports false; only a failed read
    // further down sets it.
    if (unreadable != nullptr)
        *unreadable = false;

    const auto named = UserPreset::fromReference (reference, {});
    const auto& folder = named.folder;
    const auto& name = named.name;

    // Both parts are checked before a path is built from them. An empty folder stands for the top
    // and needs no check.
    if (UserPreset::checkName (name).failed() || (folder.isNotEmpty() && UserPreset::checkName (folder).failed()))
        return juce::Result::fail ("there is no preset named " + InputText::quoted (reference));

    auto file = fileFor (name, folder);

    // A name typed in another letter case finds the one file it can mean.
    if (! file.exists())
    {
        juce::Array<juce::File> matches;
        const auto base = file.getParentDirectory();
        // Only the preset's name is matched in any letter case; the folder is looked up as it was
        // typed.
        for (const auto& candidate : entriesOf (base))
            if (! candidate.isFolder && isPresetFileName (candidate.name) && UserPreset::nameOf (candidate.file).equalsIgnoreCase (name))
                matches.add (candidate.file);

        // With only "Init" there, "init" loads it. With "Init" and "INIT" both there, "init" could
        // mean either, so it fails with the hint about letter case.
        if (matches.size() != 1)
            return juce::Result::fail ("there is no preset named " + InputText::quoted (reference)
                                       + (matches.isEmpty() ? juce::String() : " (only ones in other letter case)"));
        file = matches.getFirst();
    }

    // Read into a local preset, so the caller's is left untouched when loading fails.
    UserPreset found;
    if (auto read = UserPreset::readFile (file, found); read.failed())
    {
        if (unreadable != nullptr)
            *unreadable = true;
        return juce::Result::fail ("cannot load preset " + InputText::quoted (reference) + " from " + file.getFullPathName() + ": "
                                   + read.getErrorMessage());
    }

    found.folder = folder;
    preset = found;
    return juce::Result::ok();
}

juce::Result PresetStore::checkNewName (const juce::String& name, const juce::String& folder)
{
    if (auto checked = UserPreset::checkName (name); checked.failed())
        return checked;

    if (name.startsWithChar ('.'))
        return juce::Result::fail ("a preset name cannot start with \".\": its file would be hidden");

    if (folder.isEmpty() && isFactoryName (name))
        return juce::Result::fail (InputText::quoted (name.trim()) + " is the name of a factory preset; choose another name");

    return juce::Result::ok();
}

juce::Result PresetStore::createFolder() const
{
    return makeFolder (root);
}

juce::Result PresetStore::save (const UserPreset& preset, bool overwrite) const
{
    // The name is checked before the folder is made, so a refused save leaves no new folder
    // behind.
    if (auto checked = checkNewName (preset.name, preset.folder); checked.failed())
        return checked;

    const auto target = fileFor (preset.name, preset.folder);
    if (auto made = makeFolder (target.getParentDirectory()); made.failed())
        return made;

    if (! overwrite && target.exists())
        return juce::Result::fail ("a preset named " + InputText::quoted (preset.getReference()) + " exists already");

    const auto text = preset.toFileText();
    return writeAtomically (target, [&text] (juce::OutputStream& out)
    {
        // Plain UTF-8: no UTF-16, no byte order mark, and the line endings stay as they are in the
        // text.
        out.writeText (text, false, false, nullptr);
        return juce::Result::ok();
    });
}

juce::Result PresetStore::rename (const UserPreset& preset, const juce::String& newName, bool overwrite) const
{
    if (auto checked = checkNewName (newName, preset.folder); checked.failed())
        return checked;

    const auto source = fileFor (preset.name, preset.folder);
    const auto target = fileFor (newName, preset.folder);
    // Must come before the write and the delete below: source and target are the same file here,
    // so with `overwrite` the preset would be written and then deleted, and without it the rename
    // would fail because of the preset's own file.
    if (newName == preset.name)
        return juce::Result::ok();

    // The file is renamed as it is, entries a newer release wrote included; only "name" changes.
    juce::String text;
    if (auto read = UserPreset::readText (source, text); read.failed())
        return juce::Result::fail ("cannot rename preset " + InputText::quoted (preset.getReference()) + ": " + read.getErrorMessage());

    // Parsed to make sure the file is a valid preset before it is renamed. The values are not
    // written back; they only help to build the reference for the message below.
    LoadedPreset::Values values;
    if (auto parsed = UserPreset::parse (text, values); parsed.failed())
        return juce::Result::fail ("cannot rename preset " + InputText::quoted (preset.getReference()) + ": " + parsed.getErrorMessage());

    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return juce::Result::fail ("cannot rename preset " + InputText::quoted (preset.getReference()) + ": it is not XML");

    if (! overwrite && target.exists())
        return juce::Result::fail ("a preset named " + InputText::quoted (UserPreset (newName, values, preset.folder).getReference())
                                   + " exists already");

    xml->setAttribute ("name", newName);
    const auto renamedText = xml->toString (UserPreset::fileFormat());
    // The source is still untouched here, so a failed write loses nothing.
    if (auto written = writeAtomically (target, [&renamedText] (juce::OutputStream& out)
                                        {
                                            out.writeText (renamedText, false, false, nullptr);
                                            return juce::Result::ok();
                                        });
        written.failed())
        return written;

    // If this fails, both files exist: the new one is complete and is not taken back, and the
    // message tells the user which file is left over.
    if (! source.deleteFile())
        return juce::Result::fail ("the preset was saved as " + InputText::quoted (newName) + ", but the old file "
                                   + source.getFullPathName() + " could not be removed");

    return juce::Result::ok();
}

juce::Result PresetStore::remove (const UserPreset& preset) const
{
    const auto file = fileFor (preset.name, preset.folder);
    // deleteFile() also returns true when there is nothing to delete, so without this check
    // removing a missing preset would pass for a success.
    if (! file.existsAsFile())
        return juce::Result::fail ("there is no preset named " + InputText::quoted (preset.getReference()));

    if (! file.deleteFile())
        return juce::Result::fail ("cannot delete " + file.getFullPathName() + " (its folder is not writable)");

    return juce::Result::ok();
}
}
