// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/Dialog.h"
#include "editor/MenuBox.h"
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
    its menu, made afresh from the presets folder each time it opens, adds the user's presets
    (those in a subfolder under the folder's name) and the actions that save, rename and delete
    them and show the folder. Every question and every failure gets a dialog over the view the box
    sits in, never a window of its own, and nothing fails without saying so. */
class PresetBox : public MenuBox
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

    /** The menu as it opens now: the factory programs, the user presets, the actions; the loaded
        preset is ticked, and actions that cannot work now are greyed. */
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

private:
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
    std::vector<UserPreset> menuPresets;
    std::unique_ptr<Dialog> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
}
