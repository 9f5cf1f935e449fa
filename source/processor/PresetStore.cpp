// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/PresetStore.h"

#include "processor/AtomicFile.h"
#include "processor/InputText.h"

#include <algorithm>

namespace tolva
{
namespace
{
    /** Ignoring case, with numbers in their order; names differing only in case keep one order. */
    bool sortsBefore (const juce::String& a, const juce::String& b)
    {
        const auto order = a.compareNatural (b, false);
        return order != 0 ? order < 0 : a.compare (b) < 0;
    }

    bool isFactoryName (const juce::String& name)
    {
        for (const auto& preset : factoryPresets)
            if (name.equalsIgnoreCase (preset.name))
                return true;
        return false;
    }

    /** The entries of one folder, hidden ones left out, sorted by name. */
    std::vector<juce::File> entriesOf (const juce::File& folder, int whatToFind)
    {
        std::vector<std::pair<juce::String, juce::File>> named;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToFind | juce::File::ignoreHiddenFiles))
            named.emplace_back (entry.getFile().getFileName(), entry.getFile());

        std::sort (named.begin(), named.end(), [] (const auto& a, const auto& b) { return sortsBefore (a.first, b.first); });

        std::vector<juce::File> entries;
        for (auto& [name, file] : named)
            entries.push_back (file);
        return entries;
    }

    /** A file found as one whose name makes it a preset's. */
    bool isPresetFile (const juce::File& file)
    {
        return file.getFileName().endsWithIgnoreCase (UserPreset::fileExtension);
    }

    juce::Result makeFolder (const juce::File& folder)
    {
        // Its parents too: on a fresh system not even the data home may exist.
        if (folder.isDirectory())
            return juce::Result::ok();

        if (folder.exists())
            return juce::Result::fail ("cannot make the presets folder " + folder.getFullPathName() + ": a file has its name");

        if (auto made = createFolder (folder); made.failed())
            return juce::Result::fail ("cannot make the presets folder " + folder.getFullPathName() + " ("
                                       + made.getErrorMessage() + ")");

        return juce::Result::ok();
    }
}

PresetStore::PresetStore (const juce::File& folder) : root (folder) {}

juce::File PresetStore::fileFor (const juce::String& name, const juce::String& folder) const
{
    const auto base = folder.isEmpty() ? root : root.getChildFile (folder);
    return base.getChildFile (name + UserPreset::fileExtension);
}

PresetStore::Listing PresetStore::list() const
{
    Listing listing;
    if (! root.isDirectory())
        return listing;

    const auto readFolder = [&] (const juce::File& folder, const juce::String& folderName)
    {
        for (const auto& file : entriesOf (folder, juce::File::findFiles))
        {
            if (! isPresetFile (file))
                continue;

            const auto path = folderName.isEmpty() ? file.getFileName() : folderName + "/" + file.getFileName();
            const auto name = UserPreset::nameOf (file);

            if (auto named = UserPreset::checkName (name); named.failed())
            {
                listing.problems.push_back ({ path, "its name cannot be used: " + named.getErrorMessage() });
                continue;
            }

            if (folderName.isEmpty() && isFactoryName (name))
            {
                listing.problems.push_back ({ path, "its name is a factory preset's; rename the file" });
                continue;
            }

            UserPreset preset;
            if (auto read = UserPreset::readFile (file, preset); read.failed())
            {
                listing.problems.push_back ({ path, read.getErrorMessage() });
                continue;
            }

            preset.folder = folderName;
            listing.presets.push_back (preset);
        }
    };

    readFolder (root, {});

    for (const auto& folder : entriesOf (root, juce::File::findDirectories))
        if (UserPreset::checkName (folder.getFileName()).wasOk())
            readFolder (folder, folder.getFileName());

    return listing;
}

juce::Result PresetStore::find (const juce::String& reference, UserPreset& preset, bool* unreadable) const
{
    if (unreadable != nullptr)
        *unreadable = false;

    const auto named = UserPreset::fromReference (reference, {});
    const auto& folder = named.folder;
    const auto& name = named.name;

    if (UserPreset::checkName (name).failed() || (folder.isNotEmpty() && UserPreset::checkName (folder).failed()))
        return juce::Result::fail ("there is no preset named " + InputText::quoted (reference));

    auto file = fileFor (name, folder);

    // A name typed in another letter case finds the one file it can mean.
    if (! file.exists())
    {
        juce::Array<juce::File> matches;
        const auto base = file.getParentDirectory();
        if (base.isDirectory())
            for (const auto& candidate : entriesOf (base, juce::File::findFiles))
                if (isPresetFile (candidate) && UserPreset::nameOf (candidate).equalsIgnoreCase (name))
                    matches.add (candidate);

        if (matches.size() != 1)
            return juce::Result::fail ("there is no preset named " + InputText::quoted (reference)
                                       + (matches.isEmpty() ? juce::String() : " (only ones in other letter case)"));
        file = matches.getFirst();
    }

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
    if (newName == preset.name)
        return juce::Result::ok();

    // The file is renamed as it is, entries a newer release wrote included; only "name" changes.
    juce::String text;
    if (auto read = UserPreset::readText (source, text); read.failed())
        return juce::Result::fail ("cannot rename preset " + InputText::quoted (preset.getReference()) + ": " + read.getErrorMessage());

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
    if (auto written = writeAtomically (target, [&renamedText] (juce::OutputStream& out)
                                        {
                                            out.writeText (renamedText, false, false, nullptr);
                                            return juce::Result::ok();
                                        });
        written.failed())
        return written;

    if (! source.deleteFile())
        return juce::Result::fail ("the preset was saved as " + InputText::quoted (newName) + ", but the old file "
                                   + source.getFullPathName() + " could not be removed");

    return juce::Result::ok();
}

juce::Result PresetStore::remove (const UserPreset& preset) const
{
    const auto file = fileFor (preset.name, preset.folder);
    if (! file.existsAsFile())
        return juce::Result::fail ("there is no preset named " + InputText::quoted (preset.getReference()));

    if (! file.deleteFile())
        return juce::Result::fail ("cannot delete " + file.getFullPathName() + " (its folder is not writable)");

    return juce::Result::ok();
}
}
