// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/PresetBox.h"

#include "editor/DesktopFolder.h"
#include "processor/InputText.h"

namespace tolva
{
namespace
{
/** A name in a dialog's title, in typographic quotes: at most its start when it is long (InputText::excerpt). */
juce::String quoted (const juce::String& text)
{
    // The bytes go through CharPointer_UTF8 because a juce::String made straight from a char
    // pointer expects plain ASCII.
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + InputText::excerpt (text)
         + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
}

/** The folder as a person reads it: "~/.local/share/TOLVA/Presets". */
juce::String shownPath (const juce::File& folder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // isAChildOf is false for the home folder itself, which is therefore shown by its full path.
    return folder.isAChildOf (home) ? "~/" + folder.getRelativePathFrom (home) : folder.getFullPathName();
}

/** A name the person can keep or change: the loaded user preset's own, or one made from the program. */
juce::String suggestedName (const LoadedPreset& loaded)
{
    if (loaded.isUser())
        return loaded.getName();
    // The defaults are no program, so there is no program name to build on.
    if (loaded.isDefaults())
        return "My Preset";
    return "My " + loaded.getName();
}

juce::String ellipsis()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}

juce::String files (int count)
{
    return juce::String (count) + (count == 1 ? " file" : " files");
}

/** The ticked item that is no sub-menu: the loaded preset. */
int tickedItemOf (const juce::PopupMenu& menu)
{
    // The search goes into sub-menus too. A folder's own item is ticked when it holds the loaded
    // preset, so items with a sub-menu are passed over to reach the preset inside.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked && it.getItem().subMenu == nullptr)
            return it.getItem().itemID;
    // 0 tells showMenu that there is no item to scroll to.
    return 0;
}
}

PresetBox::PresetBox (TolvaAudioProcessor& p) : processor (p), cache (PresetCache::getShared())
{
    // Ids start at 1 because a combo box keeps 0 for "nothing selected"; chooseMenuItem takes the
    // 1 off again.
    for (int i = 0; i < numFactoryPresets; ++i)
        addItem (factoryPresets[i].name, i + 1);

    // Read while the person looks at the editor, so the first menu has them all.
    cache->addListener (this);
    cache->refreshInBackground (PresetStore());
}

PresetBox::~PresetBox()
{
    stopTimer();
    // The cache is shared and can outlive this box, so it must not be left with a pointer to it.
    cache->removeListener (this);
}

std::optional<UserPreset> PresetBox::loadedUserPreset() const
{
    const auto loaded = processor.getLoadedPreset();
    if (! loaded.isUser())
        return std::nullopt;

    // Name and folder come from the reference, but the values are those the processor gives now.
    // Saving this preset therefore writes the current settings, not the ones it was loaded with.
    auto preset = UserPreset::fromReference (loaded.getReference(), processor.getPresetValues());
    preset.bandValues = processor.getPresetBandValues();
    return preset;
}

//==============================================================================
juce::PopupMenu PresetBox::createMenu()
{
    // Opening a menu refreshes the listing; timerCallback, which follows a finished read, takes
    // the current one instead.
    return menuFor (cache->refresh (PresetStore()));
}

juce::PopupMenu PresetBox::menuFor (const PresetCache::Listing& listing)
{
    const auto loaded = processor.getLoadedPreset();
    // The ids given out below are positions in this list, so it has to change together with the
    // menu.
    menuPresets = listing.presets;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory presets");
    // The program number alone does not decide the tick: it counts only when neither the defaults
    // nor a user preset is loaded.
    for (int i = 0; i < numFactoryPresets; ++i)
        menu.addItem (i + 1, factoryPresets[i].name, true, ! loaded.isDefaults() && ! loaded.isUser() && loaded.getProgram() == i);

    menu.addSectionHeader ("User presets");
    // While files are still unread the folder may well hold presets, so "None yet" waits until
    // none are left to read. These notes are disabled and have the id -1, since 0 means a
    // dismissed menu.
    if (menuPresets.empty() && listing.unread == 0)
        menu.addItem (-1, "None yet: Save As" + ellipsis() + " keeps the settings as one", false, false);

    // The presets at the top of the folder, then one sub-menu per subfolder, ticked when it holds
    // the loaded preset.
    juce::PopupMenu folderMenu;
    juce::String folder;
    bool folderTicked = false;
    // Adds the sub-menu collected so far and starts an empty one. Before the first subfolder the
    // name is empty and nothing is added.
    const auto closeFolder = [&]
    {
        if (folder.isNotEmpty())
            menu.addSubMenu (folder, folderMenu, true, nullptr, folderTicked);
        folderMenu = juce::PopupMenu();
        folderTicked = false;
    };

    for (size_t i = 0; i < menuPresets.size(); ++i)
    {
        const auto& preset = menuPresets[i];
        const auto ticked = loaded.isUser() && loaded.getReference() == preset.getReference();
        // The id follows the place in the whole list, not in the sub-menu: the third preset is
        // 1003 whichever folder it is in.
        const auto id = firstUserItemId + (int) i;

        if (preset.folder.isEmpty())
        {
            menu.addItem (id, preset.name, true, ticked);
            continue;
        }

        // A change of folder ends the sub-menu, so presets of one folder must be next to each
        // other in the listing. With folders A, A, B, reaching B adds A's sub-menu with two
        // presets; were they A, B, A, there would be two sub-menus named A.
        if (preset.folder != folder)
        {
            closeFolder();
            folder = preset.folder;
        }
        folderMenu.addItem (id, preset.name, true, ticked);
        folderTicked = folderTicked || ticked;
    }
    // No further preset follows to close the last folder, so it is added here.
    closeFolder();

    if (listing.unread > 0)
        menu.addItem (-1, files (listing.unread) + " in the folder " + (listing.unread == 1 ? "is" : "are") + " still being read",
                      false, false);

    if (! listing.problems.empty())
        menu.addItem (-1, files ((int) listing.problems.size()) + " in the folder could not be read", false, false);

    const auto user = loadedUserPreset();
    // Rename and Delete need the file itself. Save needs only a loaded user preset, so it stays
    // available when the file has gone and writes it again.
    const auto fileExists = user.has_value() && PresetStore().fileFor (user->name, user->folder).existsAsFile();

    menu.addSeparator();
    menu.addItem (saveItemId, "Save", user.has_value(), false);
    menu.addItem (saveAsItemId, "Save As" + ellipsis(), true, false);
    menu.addItem (renameItemId, "Rename" + ellipsis(), fileExists, false);
    menu.addItem (deleteItemId, "Delete" + ellipsis(), fileExists, false);
    menu.addItem (openFolderItemId, "Open Presets Folder", DesktopFolder::findOpener() != juce::File(), false);
    return menu;
}

void PresetBox::chooseMenuItem (int itemId)
{
    // Id 1 is program 0. A dismissed menu's 0 becomes -1 here, fails this test and the next, and
    // ends in the switch's default.
    if (juce::isPositiveAndBelow (itemId - 1, numFactoryPresets))
    {
        // A program loads unless it is loaded already, unedited. The box's own selection cannot tell:
        // a user preset in a subfolder may have a program's name, and the box then shows that item.
        const auto loaded = processor.getLoadedPreset();
        if (loaded.isDefaults() || loaded.isUser() || loaded.getProgram() != itemId - 1 || ! loaded.matches (processor.apvts))
            processor.selectProgram (itemId - 1);

        changed();
        return;
    }

    // The actions' ids lie below firstUserItemId, so they give a negative index and go on to the
    // switch; an index past the list's end matches no action either.
    if (const auto index = itemId - firstUserItemId; juce::isPositiveAndBelow (index, (int) menuPresets.size()))
        return load (menuPresets[(size_t) index]);

    switch (itemId)
    {
        case saveItemId: return saveLoaded();
        case saveAsItemId: return askForNewName();
        case renameItemId: return askForRename();
        case deleteItemId: return askToDelete();
        case openFolderItemId: return openFolder();
        default: break;
    }
}

std::function<void (int)> PresetBox::answerFor (std::vector<UserPreset> presets)
{
    // A menu's ids are those of the list it was made from, whatever menu was made since.
    return [this, presets = std::move (presets)] (int result)
    {
        // timerCallback may have made a newer list while the old menu was still closing. A pick
        // from the old menu must find the presets that menu showed, so its own copy is put back
        // first.
        menuPresets = presets;
        chooseMenuItem (result);
    };
}

void PresetBox::showPopup()
{
    auto menu = createMenu();
    // Looked up before the menu is moved away on the way to showMenu.
    const auto ticked = tickedItemOf (menu);
    menuShownAt = juce::Time::getMillisecondCounterHiRes();
    showMenu (std::move (menu), ticked, answerFor (menuPresets));
}

void PresetBox::presetFilesRead()
{
    // With no menu open there is nothing to update, as the next opening makes a fresh one. A timer
    // already running will pick up these files as well.
    if (! isMenuOpen() || isTimerRunning())
        return;

    const auto sinceShown = juce::Time::getMillisecondCounterHiRes() - menuShownAt;
    // Files read 100 ms after the menu was shown wait another 150 ms; after 400 ms the difference
    // is negative and jmax makes it 1 ms.
    startTimer (juce::jmax (1, menuRefreshMilliseconds - (int) sinceShown));
}

void PresetBox::timerCallback()
{
    // A juce::Timer repeats until stopped, and one call is wanted for each wait.
    stopTimer();
    if (! isMenuOpen())
        return;

    // The open menu shows what was known when it opened; it is shown again, in its place, only if
    // what it would show now differs.
    auto menu = menuFor (cache->current (PresetStore()));
    const auto ticked = tickedItemOf (menu);
    // The wait counts afresh from here, even when replaceOpenMenu finds the same items and leaves
    // the menu as it is.
    menuShownAt = juce::Time::getMillisecondCounterHiRes();
    replaceOpenMenu (std::move (menu), ticked, answerFor (menuPresets));
}

//==============================================================================
void PresetBox::step (int delta)
{
    const auto presets = cache->refresh (PresetStore()).presets;
    const auto count = numFactoryPresets + (int) presets.size();
    const auto loaded = processor.getLoadedPreset();

    // Where the loaded preset stands in the order. The defaults stand before the first program and
    // after the last preset; a user preset that is no longer in the folder stands after the programs.
    int from = loaded.getProgram();
    if (loaded.isDefaults())
    {
        // With 8 presets, next goes from -1 to 0, the first program, and previous from 8 to 7, the
        // last preset.
        from = delta > 0 ? -1 : count;
    }
    else if (loaded.isUser())
    {
        // The start depends on the direction so that no neighbour is skipped: with five programs,
        // next goes from 4 to 5, the first user preset, and previous from 5 to 4, the last
        // program. The loop below puts in the real place when the preset is still listed.
        from = delta > 0 ? numFactoryPresets - 1 : numFactoryPresets;
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].getReference() == loaded.getReference())
                from = numFactoryPresets + (int) i;
    }

    // The remainder of a negative number is negative in C++, hence the second step: with 8
    // presets, previous from 0 gives -1, then 7. The programs keep count above zero even when
    // there are no user presets.
    const auto to = ((from + delta) % count + count) % count;
    if (to < numFactoryPresets)
    {
        processor.selectProgram (to);
        changed();
    }
    else
    {
        load (presets[(size_t) (to - numFactoryPresets)]);
    }
}

void PresetBox::load (const UserPreset& preset)
{
    processor.loadUserPreset (preset);
    changed();
}

void PresetBox::changed()
{
    if (onPresetChanged != nullptr)
        onPresetChanged();
}

//==============================================================================
void PresetBox::saveLoaded()
{
    const auto user = loadedUserPreset();
    if (! user.has_value())
        return;

    const PresetStore store;
    // Overwrites without asking, since the file is the loaded preset's own. A failure returns
    // before the cache or the processor hears of it.
    if (const auto saved = store.save (*user, true); saved.failed())
        return showError ("Cannot save the preset", saved);

    cache->saved (store, *user);
    // The values just written become the loaded preset's values, the ones later edits are measured
    // against.
    processor.setLoadedUserPreset (user->getReference(), user->values);
    changed();
}

void PresetBox::askForNewName()
{
    Dialog::Options options;
    options.title = "Save preset as";
    options.message = "The preset goes into " + shownPath (PresetStore().getFolder()) + ", where every TOLVA finds it.";
    options.confirmText = "Save";
    options.cancelText = "Cancel";
    options.hasTextField = true;
    options.text = suggestedName (processor.getLoadedPreset());
    // Checks the trimmed text because the trimmed text is what gets saved.
    options.check = [] (const juce::String& text) { return PresetStore::checkNewName (text.trim()); };

    showDialog (options, [this] (const juce::String& text)
    {
        const auto name = text.trim();
        // Captures the name by value, since this may run from the replace dialog, after the
        // present one has closed.
        const auto save = [this, name] (bool overwrite)
        {
            const PresetStore store;
            // The settings are read when the file is written, not when the question was asked.
            UserPreset preset (name, processor.getPresetValues());
            preset.bandValues = processor.getPresetBandValues();
            if (const auto saved = store.save (preset, overwrite); saved.failed())
                return showError ("Cannot save the preset", saved);

            cache->saved (store, preset);
            processor.setLoadedUserPreset (preset.getReference(), preset.values);
            changed();
        };

        if (PresetStore().fileFor (name).exists())
            askToReplace (name, [save] { save (true); });
        else
            save (false);
    });
}

void PresetBox::askForRename()
{
    const auto user = loadedUserPreset();
    if (! user.has_value())
        return;

    Dialog::Options options;
    options.title = "Rename " + quoted (user->name);
    options.confirmText = "Rename";
    options.cancelText = "Cancel";
    options.hasTextField = true;
    options.text = user->name;
    // The name has to be free in the preset's own folder, as renaming does not move it to another.
    options.check = [folder = user->folder] (const juce::String& text) { return PresetStore::checkNewName (text.trim(), folder); };

    showDialog (options, [this, preset = *user] (const juce::String& text)
    {
        const auto name = text.trim();
        // An unchanged name ends here; further on, the preset's own file would be found and the
        // person asked to replace it.
        if (name == preset.name)
            return;

        const auto newReference = UserPreset (name, preset.values, preset.folder).getReference();
        const auto rename = [this, preset, name, newReference] (bool overwrite)
        {
            const PresetStore store;
            if (const auto renamed = store.rename (preset, name, overwrite); renamed.failed())
                return showError ("Cannot rename the preset", renamed);

            cache->renamed (store, preset, name);
            const auto loaded = processor.getLoadedPreset();
            // The loaded preset's own values go with the new name, not the current settings,
            // because renaming saves no edits.
            processor.setLoadedUserPreset (newReference, loaded.getUserValues(), loaded.getBandValues());
            changed();
        };

        if (PresetStore().fileFor (name, preset.folder).exists())
            askToReplace (newReference, [rename] { rename (true); });
        else
            rename (false);
    });
}

void PresetBox::askToDelete()
{
    const auto user = loadedUserPreset();
    if (! user.has_value())
        return;

    Dialog::Options options;
    options.title = "Delete " + quoted (user->name) + "?";
    options.message = "Its file goes from the presets folder for good. The settings you hear now stay as they are.";
    options.confirmText = "Delete";
    options.cancelText = "Cancel";

    showDialog (options, [this, preset = *user] (const juce::String&)
    {
        const PresetStore store;
        if (const auto removed = store.remove (preset); removed.failed())
            return showError ("Cannot delete the preset", removed);

        cache->removed (store, preset);
        // The reference stays while its stored values go, so the box still knows a user preset
        // whose file is missing: the menu can offer Save but greys Rename and Delete, and step()
        // starts from between the programs and the user presets.
        processor.setLoadedUserPreset (preset.getReference(), std::nullopt);
        changed();
    });
}

void PresetBox::askToReplace (const juce::String& reference, std::function<void()> replace)
{
    Dialog::Options options;
    options.title = "Replace " + quoted (reference) + "?";
    options.message = "A preset of that name exists already. Replacing it cannot be undone.";
    options.confirmText = "Replace";
    options.cancelText = "Cancel";

    // Cancelling leaves `replace` uncalled, so the existing file is kept.
    showDialog (options, [replace] (const juce::String&) { replace(); });
}

void PresetBox::openFolder()
{
    const PresetStore store;
    // The folder may not exist before the first preset is saved, so it is made before it is shown.
    if (const auto made = store.createFolder(); made.failed())
        return showError ("Cannot open the presets folder", made);

    if (const auto opened = DesktopFolder::open (store.getFolder()); opened.failed())
        showError ("Cannot open the presets folder", opened);
}

//==============================================================================
void PresetBox::showError (const juce::String& title, const juce::Result& result)
{
    Dialog::Options options;
    options.title = title;
    // Turns "no space left" into "No space left.", so messages should come without a full stop of
    // their own.
    options.message = result.getErrorMessage().substring (0, 1).toUpperCase() + result.getErrorMessage().substring (1) + ".";
    showDialog (options, {});
}

void PresetBox::showDialog (Dialog::Options options, std::function<void (const juce::String&)> onConfirm)
{
    auto* parent = getParentComponent();
    // The dialog lives inside the box's parent; without one, no question is shown and onConfirm
    // never runs.
    if (parent == nullptr)
        return;

    // The answer closes the dialog; a second question (replace?) may open in its place.
    dialog = std::make_unique<Dialog> (std::move (options), [this, onConfirm] (bool confirmed, const juce::String& text)
    {
        // Moving the dialog out keeps it alive until this answer has finished, and leaves the
        // member empty so that onConfirm can put a new dialog there. Resetting the member after
        // onConfirm instead would destroy that new dialog.
        const auto closing = std::move (dialog);
        if (confirmed && onConfirm != nullptr)
            onConfirm (text);
    });

    parent->addAndMakeVisible (*dialog);
    dialog->setBounds (parent->getLocalBounds());
    // Comes last, because JUCE gives the keyboard only to a component that is already showing.
    dialog->takeKeyboard();
}
}
