// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/Dialog.h"
#include "editor/MenuBox.h"
#include "processor/PresetCache.h"
#include "processor/PresetStore.h"
#include "processor/TolvaAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolva
{
/** The preset box. Its items are the five factory programs, as the host's program list has them;
    its menu adds the user's presets (those in a subfolder under the folder's name) and the actions
    that save, rename and delete them and show the folder. Every question and every failure gets a
    dialog over the view the box sits in, never a window of its own, and nothing fails without
    saying so.

    The user's presets come from the process's PresetCache, so the menu opens at once whatever the
    folder holds: each opening and each arrow looks at the folder's entries again, and shows every
    file that has been read. Files not read yet (just appeared, or the editor has only just opened)
    are read in the background; the menu says how many there are, and when they are read while it is
    open it is shown again in its place with them, a moment later. What the box saves, renames or
    deletes shows at once. */
class PresetBox : public MenuBox,
                  private PresetCache::Listener,
                  private juce::Timer
{
public:
    /** Menu ids: the programs are 1..5, as the box's items; the user presets follow from
        firstUserItemId in the order they are listed. */
    enum ItemId
    {
        saveItemId = 101,
        saveAsItemId,
        renameItemId,
        deleteItemId,
        openFolderItemId,
        firstUserItemId = 1001
    };

    explicit PresetBox (TolvaAudioProcessor& p);
    ~PresetBox() override;

    /** The menu as it opens now: the factory programs, the user presets read so far, the actions;
        the loaded preset is ticked, and actions that cannot work now are greyed. */
    juce::PopupMenu createMenu();

    /** What picking a menu id does: a preset loads, an action starts; 0 does nothing. Ids of user
        presets refer to the last menu made. */
    void chooseMenuItem (int itemId);

    /** Loads the previous (-1) or next (+1) preset: the factory programs, then the user presets as
        the menu lists them, round and round. From the defaults, next gives the first program and
        previous the last preset. */
    void step (int delta);

    /** Opens createMenu() where the look-and-feel puts a box's menu. */
    void showPopup() override;

    /** The dialog that is open, or nullptr. */
    Dialog* getDialog() const noexcept { return dialog.get(); }

    /** Called after this box loaded, saved, renamed or deleted a preset, so the view can show the
        new name at once. */
    std::function<void()> onPresetChanged;

    /** How soon after it was shown an open menu may be shown again with the files read meanwhile,
        so that a folder read in many small steps replaces it once, not at every step. */
    static constexpr int menuRefreshMilliseconds = 250;

private:
    /** The menu for this listing; its user preset ids refer to it from now on. */
    juce::PopupMenu menuFor (const PresetCache::Listing& listing);

    /** What answers a menu made from these presets. */
    std::function<void (int)> answerFor (std::vector<UserPreset> presets);

    void presetFilesRead() override;
    void timerCallback() override;

    void load (const UserPreset& preset);
    void saveLoaded();
    void askForNewName();
    void askForRename();
    void askToDelete();
    void openFolder();

    /** Asks whether to replace an existing preset, then does `replace`. */
    void askToReplace (const juce::String& reference, std::function<void()> replace);

    void showError (const juce::String& title, const juce::Result& result);
    void showDialog (Dialog::Options options, std::function<void (const juce::String& text)> onConfirm);
    void changed();

    /** The loaded user preset as a file of the store, if a user preset is loaded. */
    std::optional<UserPreset> loadedUserPreset() const;

    TolvaAudioProcessor& processor;
    std::shared_ptr<PresetCache> cache;
    std::vector<UserPreset> menuPresets;
    double menuShownAt = 0.0;
    std::unique_ptr<Dialog> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
}
