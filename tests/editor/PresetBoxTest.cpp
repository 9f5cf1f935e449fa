// SPDX-License-Identifier: GPL-3.0-or-later
// The preset box with the user's presets: its menu, its arrows, its mark and its dialogs.
#include "editor/EditorFixture.h"
#include "editor/PresetBox.h"
#include "processor/ChainTestSupport.h"
#include "support/ChangeCounter.h"
#include "support/PictureFolder.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryFolder.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace tolva::test;
using tolva::Dialog;
using tolva::PresetCache;
using tolva::PresetStore;
using tolva::UserPreset;

namespace
{

/** The menu's entries in order: "Deep Fry *" for a ticked item, "(Save)" for a greyed one,
    "# User presets" for a heading, "Bass > [Init]" for a sub-menu; separators left out. */
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;

        auto text = item.isSectionHeader ? "# " + item.text : item.text;
        if (item.subMenu != nullptr)
            text << " > [" << describe (*item.subMenu) << "]";
        if (item.isTicked)
            text << " *";
        if (! item.isEnabled && ! item.isSectionHeader)
            text = "(" + text + ")";
        lines.add (text);
    }
    return lines.joinIntoString (", ");
}

/** The editor over a presets folder of this test's own, even when tests share a process. */
class PresetBox : public EditorFixture
{
protected:
    TemporaryFolder dataHomeFolder;
    ScopedVariable dataHome { "XDG_DATA_HOME", dataHomeFolder.folder.getFullPathName().toRawUTF8() };
};

tolva::LoadedPreset::Values withDrive (float drive)
{
    auto values = UserPreset::defaultValues();
    for (auto& [id, value] : values)
        if (juce::String (id) == "drive")
            value = drive;
        else if (juce::String (id) == "model")
            value = 1.0f;
    return values;
}

float driveIn (const juce::String& reference)
{
    UserPreset preset;
    if (PresetStore().find (reference, preset).failed())
        return -1.0f;
    for (const auto& [id, value] : preset.values)
        if (juce::String (id) == "drive")
            return value;
    return -1.0f;
}

void save (const juce::String& reference, float drive)
{
    ASSERT_TRUE (PresetStore().save (UserPreset::fromReference (reference, withDrive (drive)), true).wasOk()) << reference;
}

/** Waits, without the message loop, until the process's preset cache has read every file it has
    found; false after ten seconds. */
bool presetFilesRead()
{
    const auto cache = PresetCache::getShared();
    for (int waited = 0; waited < 10000 && cache->isReading(); waited += 2)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return ! cache->isReading();
}

/** The menu once every file in the folder has been read: the box looks at the folder (as opening
    its menu does), the cache reads what it found, and the menu is made again. */
juce::PopupMenu menuOnceRead (tolva::PresetBox& presets)
{
    presets.createMenu();
    EXPECT_TRUE (presetFilesRead());
    return presets.createMenu();
}

/** The texts of the items of the menu that is on screen, as a screen reader has them, separators
    and headings too; empty when no menu is showing. */
juce::StringArray itemsOnScreen()
{
    juce::StringArray texts;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
            for (auto* item : c->getChildren())
                if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
                    texts.add (handler->getTitle());
    return texts;
}

/** Holds up the shared cache's reading of the files whose name contains `heldName` until
    released, so a test can see what happens meanwhile. */
class ReadGate
{
public:
    explicit ReadGate (const juce::String& heldName) : cache (PresetCache::getShared())
    {
        // The cache's thread may still be in the observer when the gate goes, so what the observer
        // uses lives as long as the observer does.
        cache.lock()->setReadObserver ([state = state, heldName] (const juce::File& file)
        {
            if (! file.getFileName().contains (heldName))
                return;

            std::unique_lock<std::mutex> lock (state->mutex);
            state->holding = true;
            state->changed.notify_all();
            state->changed.wait (lock, [&state] { return state->open; });
            state->holding = false;
        });
    }

    ~ReadGate()
    {
        release();
        if (const auto shared = cache.lock())
            shared->setReadObserver (nullptr);
    }

    /** Waits until a held file is being read; false after ten seconds. */
    bool waitUntilHolding()
    {
        std::unique_lock<std::mutex> lock (state->mutex);
        return state->changed.wait_for (lock, std::chrono::seconds (10), [this] { return state->holding; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->open = true;
        state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false, open = false;
    };

    std::shared_ptr<State> state = std::make_shared<State>();
    std::weak_ptr<PresetCache> cache;
};

/** The id the menu gives an item of that text, looking into sub-menus; 0 when there is none. */
int idOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().subMenu == nullptr)
            return it.getItem().itemID;
    return 0;
}
}

//==============================================================================
// The menu: the programs, the user presets with the subfolders as sub-menus, the actions. Each
// opening looks at the folder again, so a preset another instance saved is found at once and
// joins the menu as soon as it has been read.
TEST_F (PresetBox, TheMenuListsTheProgramsThenTheUserPresetsThenTheActions)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    const auto programs = juce::String ("# Factory presets, Warm Toast, Crispy Tape, Deep Fry, Fuzz Pedal, Bit Burn, ");
    const auto actions = juce::String (juce::CharPointer_UTF8 ("Save As\xe2\x80\xa6, (Rename\xe2\x80\xa6), (Delete\xe2\x80\xa6)"));

    const auto menuText = describe (presets.createMenu());
    EXPECT_TRUE (menuText.startsWith (programs + "# User presets, (None yet: Save As")) << menuText;
    EXPECT_TRUE (menuText.contains ("(Save), " + actions)) << "nothing to save over, rename or delete: " << menuText;

    save ("zebra", 20.0f);
    save ("Big Fuzz", 30.0f);
    save ("Bass/Sub Drop", 40.0f);
    save ("Bass/Init", 5.0f);
    save ("Alpha", 1.0f);
    PresetStore().fileFor ("Broken").replaceWithText ("<TolvaPreset");

    EXPECT_TRUE (describe (presets.createMenu())
                     .startsWith (programs + "# User presets, (6 files in the folder are still being read), (Save), " + actions))
        << "found at once, never read while the menu waits: " << describe (presets.createMenu());

    EXPECT_TRUE (describe (menuOnceRead (presets))
                     .startsWith (programs + "# User presets, Alpha, Big Fuzz, zebra, Bass > [Init, Sub Drop], "
                                  "(1 file in the folder could not be read), (Save), " + actions))
        << "saved elsewhere, shown once read, sorted ignoring case, the damaged file left out: "
        << describe (presets.createMenu());

    presets.chooseMenuItem (idOf (presets.createMenu(), "Sub Drop"));
    EXPECT_TRUE (describe (presets.createMenu()).contains ("Bass > [Init, Sub Drop *] *, (1 file"))
        << "the loaded preset is ticked, and its folder: " << describe (presets.createMenu());
    EXPECT_TRUE (describe (presets.createMenu()).contains (juce::String (juce::CharPointer_UTF8 (
        "Save, Save As\xe2\x80\xa6, Rename\xe2\x80\xa6, Delete\xe2\x80\xa6"))))
        << "a loaded user preset can be saved over, renamed and deleted";

    presets.chooseMenuItem (idOf (presets.createMenu(), "Deep Fry"));
    EXPECT_TRUE (describe (presets.createMenu()).contains ("Deep Fry *, Fuzz Pedal")) << describe (presets.createMenu());
    EXPECT_TRUE (describe (presets.createMenu()).contains ("(Save)")) << "a program is never saved over";
}

// A preset in a subfolder may have a program's name; the box then shows that text, but picking the
// program still loads the program.
TEST_F (PresetBox, APresetNamedLikeAProgramNeverHidesTheProgram)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    save ("Pack/Deep Fry", 5.0f);

    const auto menu = menuOnceRead (presets);
    int userItem = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == "Deep Fry" && it.getItem().itemID >= tolva::PresetBox::firstUserItemId)
            userItem = it.getItem().itemID;
    ASSERT_NE (userItem, 0);

    presets.chooseMenuItem (userItem);
    ASSERT_EQ (box (presetBox).getText(), "Deep Fry");
    ASSERT_EQ (raw (*processor, "drive"), 5.0f);

    presets.chooseMenuItem (3); // the program "Deep Fry"
    EXPECT_EQ (raw (*processor, "drive"), tolva::factoryPresets[2].drive);
    EXPECT_EQ (processor->getLoadedPreset().isUser(), false);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
}

// Picking a user preset loads it as a program is loaded, and the box names it, marks its edits
// and drops the mark again when they are undone.
TEST_F (PresetBox, PickingAUserPresetLoadsItAndTheBoxNamesIt)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    save ("Big Fuzz", 30.0f);
    set (*processor, "bypass", 1.0f);
    processor->selectProgram (2);

    ChangeCounter counter;
    processor->addListener (&counter);
    ParameterSpy drive (parameter (*processor, "drive"));
    presets.chooseMenuItem (idOf (menuOnceRead (presets), "Big Fuzz"));
    processor->removeListener (&counter);

    EXPECT_EQ (box (presetBox).getText(), "Big Fuzz") << "at once, without waiting for the timer";
    EXPECT_EQ (raw (*processor, "drive"), 30.0f);
    EXPECT_EQ (raw (*processor, "model"), 1.0f);
    EXPECT_EQ (drive.valueChanges, 1) << "the host hears of the value";
    EXPECT_EQ (raw (*processor, "bypass"), 1.0f) << "bypass stays";
    EXPECT_EQ (counter.programChanges, 0);
    EXPECT_EQ (processor->getCurrentProgram(), 2) << "the host's program list stays the five programs";

    set (*processor, "drive", 31.0f);
    view->timerCallback();
    EXPECT_EQ (box (presetBox).getText(), "Big Fuzz *");
    set (*processor, "drive", 30.0f);
    view->timerCallback();
    EXPECT_EQ (box (presetBox).getText(), "Big Fuzz");
    EXPECT_EQ (box (presetBox).getSelectedId(), 0) << "no program item is selected, so picking one always loads it";
}

// The arrows go through the programs and then the user presets, round in both directions.
TEST_F (PresetBox, TheArrowsStepThroughTheProgramsThenTheUserPresetsAndWrap)
{
    save ("Alpha", 1.0f);
    save ("Bass/Init", 5.0f);
    menuOnceRead (controlAs<tolva::PresetBox> (presetBox));

    struct Case { Control arrow; const char* expected; const char* what; };
    const Case cases[] = {
        { previousButton, "Init", "previous from the defaults: the last preset, a folder's" },
        { nextButton, "Warm Toast", "next from the last: round to the first program" },
        { previousButton, "Init", "and back" },
        { previousButton, "Alpha", "previous: the folders come after the presets at the top" },
        { previousButton, "Bit Burn", "previous from the first user preset: the last program" },
        { nextButton, "Alpha", "next from the last program: the first user preset" },
        { nextButton, "Init", "next" },
    };

    for (const auto& c : cases)
    {
        click (button (c.arrow));
        EXPECT_EQ (box (presetBox).getText(), c.expected) << c.what;
    }

    PresetStore().remove (UserPreset ("Alpha", {}));
    click (button (previousButton));
    ASSERT_EQ (box (presetBox).getText(), "Bit Burn");
    processor->loadUserPreset (UserPreset ("Alpha", withDrive (1.0f)));
    click (button (nextButton));
    EXPECT_EQ (box (presetBox).getText(), "Init") << "from a preset deleted meanwhile: on from where it stood";
}

// The arrows go through the user presets in the order the menu shows them and `tolva preset list`
// prints them (the store's list), whatever the folder holds: letter case, numbers, subfolders that
// differ only in case, a damaged file and a file with a factory preset's name.
TEST_F (PresetBox, TheArrowsTheMenuAndTheToolSeeOneOrder)
{
    for (const auto* reference : { "pad 10", "Pad 2", "beta", "Alpha", "Beta", "(old) lead", "zed/A", "Bass/b", "bass/a" })
        save (reference, 3.0f);
    PresetStore().fileFor ("Broken").replaceWithText ("<TolvaPreset");
    PresetStore().fileFor ("Deep Fry").replaceWithText (UserPreset ("Deep Fry", withDrive (1.0f)).toFileText());

    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    const auto menu = menuOnceRead (presets);

    juce::StringArray tool;
    for (const auto& preset : PresetStore().list().presets)
        tool.add (preset.getReference());
    ASSERT_EQ (tool.joinIntoString (", "), "(old) lead, Alpha, Beta, beta, Pad 2, pad 10, Bass/b, bass/a, zed/A");

    // The menu's user items in the order it shows them (sub-menus where they stand), by id.
    juce::StringArray shown;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto index = it.getItem().itemID - tolva::PresetBox::firstUserItemId; index >= 0)
            shown.add (juce::String (index) + " " + it.getItem().text);

    juce::StringArray expected;
    for (int i = 0; i < tool.size(); ++i)
        expected.add (juce::String (i) + " " + tool[i].fromLastOccurrenceOf ("/", false, false));
    EXPECT_EQ (shown.joinIntoString (", "), expected.joinIntoString (", "));

    processor->selectProgram (tolva::numFactoryPresets - 1);
    juce::StringArray arrows;
    for (int i = 0; i < tool.size(); ++i)
    {
        click (button (nextButton));
        arrows.add (processor->getLoadedPreset().getReference());
    }
    EXPECT_EQ (arrows.joinIntoString (", "), tool.joinIntoString (", "));
}

// A preset another instance or program saves while the menu is closed has been read by the time
// the menu opens again: the cache looks at the folder now and then by itself.
TEST_F (PresetBox, APresetSavedWhileTheMenuIsClosedIsThereWhenItOpens)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    save ("Alpha", 1.0f);
    menuOnceRead (presets);

    save ("Saved Elsewhere", 2.0f);
    const auto read = [] (const juce::String& name)
    {
        for (const auto& preset : PresetCache::getShared()->current (PresetStore()).presets)
            if (preset.name == name)
                return true;
        return false;
    };
    for (int waited = 0; waited < 10000 && ! read ("Saved Elsewhere"); waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_TRUE (describe (presets.createMenu()).contains ("# User presets, Alpha, Saved Elsewhere, (Save)"))
        << "read without the menu, so it shows at once: " << describe (presets.createMenu());
}

// Save As asks for a name, refuses a bad one as it is typed, asks before replacing, and names the
// new preset in the box; Save writes over the loaded one.
TEST_F (PresetBox, SaveAsAsksForANameAndSaveWritesOverTheLoadedPreset)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    processor->selectProgram (3);
    set (*processor, "drive", 44.0f);

    presets.chooseMenuItem (tolva::PresetBox::saveAsItemId);
    auto* dialog = presets.getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), view) << "over the view, not in a window of its own";
    EXPECT_EQ (dialog->getBounds(), view->getLocalBounds());
    EXPECT_EQ (dialog->getTextField().getText(), "My Fuzz Pedal") << "a name to keep or change";

    struct Typed { const char* text; const char* problem; };
    const Typed typed[] = {
        { "fuzz pedal", "is the name of a factory preset" },
        { "  ", "a preset needs a name" },
        { "Bass/Big", "cannot contain \"/\"" },
    };
    for (const auto& t : typed)
    {
        dialog->getTextField().setText (t.text, false);
        dialog->confirm();
        EXPECT_TRUE (dialog->getProblem().contains (t.problem)) << t.text << ": " << dialog->getProblem();
        ASSERT_EQ (presets.getDialog(), dialog) << t.text << ": the dialog stays open";
    }

    dialog->getTextField().setText ("  Big Fuzz ", false);
    dialog->confirm();
    EXPECT_EQ (presets.getDialog(), nullptr);
    EXPECT_EQ (driveIn ("Big Fuzz"), 44.0f) << "saved under the trimmed name";
    EXPECT_EQ (box (presetBox).getText(), "Big Fuzz");
    EXPECT_TRUE (describe (presets.createMenu()).contains ("# User presets, Big Fuzz *, Save, "))
        << "in the menu at once, never waiting to be read: " << describe (presets.createMenu());

    set (*processor, "drive", 12.5f);
    view->timerCallback();
    ASSERT_EQ (box (presetBox).getText(), "Big Fuzz *");
    presets.chooseMenuItem (tolva::PresetBox::saveItemId);
    EXPECT_EQ (presets.getDialog(), nullptr) << "Save asks nothing";
    EXPECT_EQ (driveIn ("Big Fuzz"), 12.5f);
    EXPECT_EQ (box (presetBox).getText(), "Big Fuzz") << "saved: no longer edited";

    // Save As onto an existing name asks first; No keeps the old file.
    set (*processor, "drive", 20.0f);
    for (const bool replace : { false, true })
    {
        presets.chooseMenuItem (tolva::PresetBox::saveAsItemId);
        presets.getDialog()->getTextField().setText ("Big Fuzz", false);
        presets.getDialog()->confirm();
        ASSERT_NE (presets.getDialog(), nullptr);
        EXPECT_TRUE (presets.getDialog()->getConfirmButton().getButtonText() == "Replace");
        if (replace)
            presets.getDialog()->confirm();
        else
            presets.getDialog()->cancel();
        EXPECT_EQ (presets.getDialog(), nullptr);
        EXPECT_EQ (driveIn ("Big Fuzz"), replace ? 20.0f : 12.5f) << (replace ? "replaced" : "kept");
    }
}

// Save As and Save keep the band and stereo settings with the values, and the preset loads back
// exactly as it was saved: the settings, and the box's name without the edited mark.
TEST_F (PresetBox, SaveAndSaveAsKeepTheBandSettings)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    processor->selectProgram (3);

    auto bands = tolva::BandParameters::defaultValues();
    const std::pair<const char*, float> split[] = { { "bands", 2.0f }, { "crossover1", 150.0f }, { "crossover2", 4000.0f },
                                                    { "band2Model", 2.0f }, { "band3Saturate", 0.0f }, { "stereo", 1.0f },
                                                    { "focus", -40.0f } };
    for (auto& [id, value] : bands)
        for (const auto& [splitId, splitValue] : split)
            if (juce::String (id) == splitId)
                value = splitValue;
    processor->bandParameters.setValues (bands);
    const auto saved = processor->getPresetBandValues();

    const auto bandValuesIn = [] (const juce::String& reference)
    {
        UserPreset preset;
        EXPECT_TRUE (PresetStore().find (reference, preset).wasOk()) << reference;
        return preset.bandValues;
    };

    presets.chooseMenuItem (tolva::PresetBox::saveAsItemId);
    ASSERT_NE (presets.getDialog(), nullptr);
    presets.getDialog()->getTextField().setText ("Split", false);
    presets.getDialog()->confirm();
    EXPECT_EQ (bandValuesIn ("Split"), saved) << "Save As keeps them";
    EXPECT_EQ (box (presetBox).getText(), "Split");

    processor->bandParameters.getBand (1).drive->setValueNotifyingHost (
        processor->bandParameters.getBand (1).drive->convertTo0to1 (6.0f));
    view->timerCallback();
    ASSERT_EQ (box (presetBox).getText(), "Split *") << "a band setting is an edit";
    presets.chooseMenuItem (tolva::PresetBox::saveItemId);
    const auto resaved = processor->getPresetBandValues();
    EXPECT_EQ (bandValuesIn ("Split"), resaved) << "Save keeps them";
    EXPECT_EQ (box (presetBox).getText(), "Split");

    processor->selectProgram (0);
    EXPECT_EQ (processor->getPresetBandValues(), tolva::BandParameters::defaultValues()) << "a program is one band in L/R";

    presets.chooseMenuItem (idOf (presets.createMenu(), "Split"));
    EXPECT_EQ (processor->getPresetBandValues(), resaved) << "loaded back as saved";
    view->timerCallback();
    EXPECT_EQ (box (presetBox).getText(), "Split") << "and not edited";
}

TEST_F (PresetBox, RenameAndDeleteAskFirstAndTheNameFollows)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    save ("Big Fuzz", 30.0f);
    save ("Taken", 1.0f);
    presets.chooseMenuItem (idOf (menuOnceRead (presets), "Big Fuzz"));

    presets.chooseMenuItem (tolva::PresetBox::renameItemId);
    ASSERT_NE (presets.getDialog(), nullptr);
    EXPECT_EQ (presets.getDialog()->getTextField().getText(), "Big Fuzz");
    presets.getDialog()->getTextField().setText ("Taken", false);
    presets.getDialog()->confirm();
    ASSERT_NE (presets.getDialog(), nullptr) << "renaming onto another preset asks first";
    presets.getDialog()->cancel();
    EXPECT_EQ (driveIn ("Taken"), 1.0f);
    EXPECT_EQ (driveIn ("Big Fuzz"), 30.0f);

    presets.chooseMenuItem (tolva::PresetBox::renameItemId);
    presets.getDialog()->getTextField().setText ("Huge Fuzz", false);
    presets.getDialog()->confirm();
    EXPECT_EQ (presets.getDialog(), nullptr);
    EXPECT_EQ (driveIn ("Huge Fuzz"), 30.0f);
    EXPECT_EQ (driveIn ("Big Fuzz"), -1.0f) << "the old name is gone";
    EXPECT_EQ (box (presetBox).getText(), "Huge Fuzz");
    EXPECT_TRUE (describe (presets.createMenu()).contains ("# User presets, Huge Fuzz *, Taken, Save, "))
        << "renamed in the menu at once: " << describe (presets.createMenu());
    presets.chooseMenuItem (idOf (presets.createMenu(), "Huge Fuzz"));
    EXPECT_EQ (raw (*processor, "drive"), 30.0f) << "with the values its file holds";

    presets.chooseMenuItem (tolva::PresetBox::deleteItemId);
    ASSERT_NE (presets.getDialog(), nullptr);
    presets.getDialog()->cancel();
    EXPECT_EQ (driveIn ("Huge Fuzz"), 30.0f) << "cancelled: kept";

    presets.chooseMenuItem (tolva::PresetBox::deleteItemId);
    presets.getDialog()->confirm();
    EXPECT_EQ (driveIn ("Huge Fuzz"), -1.0f);
    EXPECT_EQ (raw (*processor, "drive"), 30.0f) << "the settings stay";
    EXPECT_EQ (box (presetBox).getText(), "Huge Fuzz *") << "they no longer come from a file";
    EXPECT_TRUE (describe (presets.createMenu()).contains (juce::String (juce::CharPointer_UTF8 (
        "# User presets, Taken, Save, Save As\xe2\x80\xa6, (Rename\xe2\x80\xa6), (Delete\xe2\x80\xa6)"))))
        << "gone from the menu at once; Save brings the file back; there is nothing to rename or delete: "
        << describe (presets.createMenu());
}

// A folder that takes no file: the person is told in the product's look, and nothing changes.
TEST_F (PresetBox, AFolderThatCannotBeWrittenIsReportedInADialog)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    processor->selectProgram (1);
    view->timerCallback();
    const ScopedVariable unwritable ("XDG_DATA_HOME", "/proc/tolva-no-such-place");

    presets.chooseMenuItem (tolva::PresetBox::saveAsItemId);
    presets.getDialog()->getTextField().setText ("Big Fuzz", false);
    presets.getDialog()->confirm();

    auto* alert = presets.getDialog();
    ASSERT_NE (alert, nullptr) << "never a silent failure";
    EXPECT_EQ (alert->getCancelButton().isVisible(), false) << "a message with one button";
    const auto image = snapshot();
    EXPECT_EQ (box (presetBox).getText(), "Crispy Tape") << "nothing was saved, so the name stays";

    alert->confirm();
    EXPECT_EQ (presets.getDialog(), nullptr);

    presets.chooseMenuItem (tolva::PresetBox::openFolderItemId);
    ASSERT_NE (presets.getDialog(), nullptr) << "a folder that cannot be made cannot be shown either";
    presets.getDialog()->cancel();
}

// The folder opens through xdg-open, which runs detached; the item is greyed without it.
TEST_F (PresetBox, OpenPresetsFolderRunsXdgOpenAndIsGreyedWithoutIt)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    TemporaryFolder bin;
    const auto record = bin / "opened";
    const auto opener = bin / "xdg-open";
    opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + ".part' && /bin/mv '"
                            + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);

    {
        const ScopedVariable path ("PATH", bin.folder.getFullPathName().toRawUTF8());
        EXPECT_TRUE (describe (presets.createMenu()).endsWith ("Open Presets Folder"));

        presets.chooseMenuItem (tolva::PresetBox::openFolderItemId);
        EXPECT_EQ (presets.getDialog(), nullptr) << "no complaint: " << (presets.getDialog() != nullptr ? presets.getDialog()->getMessage() : "");
        ASSERT_TRUE (runMessageLoopUntil ([&] { return record.existsAsFile(); }));
        EXPECT_EQ (record.loadFileAsString(), PresetStore().getFolder().getFullPathName());
        EXPECT_TRUE (PresetStore().getFolder().isDirectory()) << "made, so there is something to show";

        opener.replaceWithText ("#!/no/such/shell\n", false, false, "\n");
        presets.chooseMenuItem (tolva::PresetBox::openFolderItemId);
        ASSERT_NE (presets.getDialog(), nullptr) << "an opener that cannot start is reported";
        presets.getDialog()->confirm();
    }

    const ScopedVariable noPath ("PATH", (bin / "empty").getFullPathName().toRawUTF8());
    EXPECT_TRUE (describe (presets.createMenu()).endsWith ("(Open Presets Folder)"));
}

// Writes the open preset menu with user presets, and each dialog, for a person to look at (and for
// the README's picture), into the folder pictureFolder() names; not part of the suite.
TEST_F (PresetBox, DISABLED_WritesPictures)
{
    const auto folder = pictureFolder();
    ASSERT_TRUE (folder.isDirectory());
    auto& presets = controlAs<tolva::PresetBox> (presetBox);

    for (const auto* reference : { "Molten Lead", "Dirty Keys", "Glass Edge", "Night Drive", "Warm Vocal Bus",
                                   "Bass/Sub Drop", "Bass/Growl", "Drums/Room Smash" })
        save (reference, 24.0f);
    presets.chooseMenuItem (idOf (menuOnceRead (presets), "Night Drive"));
    view->timerCallback();

    const auto write = [&] (const juce::String& name, const juce::Image& image)
    {
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    };

    // The menu as the box opens it, made a child of the editor so that it paints with it, on a
    // desktop that has an xdg-open.
    TemporaryFolder bin;
    (bin / "xdg-open").replaceWithText ("#!/bin/sh\n", false, false, "\n");
    (bin / "xdg-open").setExecutePermission (true);
    const ScopedVariable path ("PATH", bin.folder.getFullPathName().toRawUTF8());
    editor->addToDesktop (0);
    editor->setTopLeftPosition (0, 0);
    runMessageLoop (50);
    auto* label = dynamic_cast<juce::Label*> (box (presetBox).getChildComponent (0));
    ASSERT_NE (label, nullptr);
    auto menu = presets.createMenu();
    menu.setLookAndFeel (&editor->getLookAndFeel());
    menu.showMenuAsync (editor->getLookAndFeel().getOptionsForComboBoxPopupMenu (box (presetBox), *label)
                            .withParentComponent (editor.get()));
    write ("preset-menu", snapshot()); // at once: a menu inside a window closes when that window is not focused
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (100);

    set (*processor, "mix", 80.0f);
    view->timerCallback();
    for (const auto& [name, itemId] : { std::pair<const char*, int> { "dialog-save-as", tolva::PresetBox::saveAsItemId },
                                        { "dialog-delete", tolva::PresetBox::deleteItemId } })
    {
        presets.chooseMenuItem (itemId);
        write (name, snapshot());
        presets.getDialog()->cancel();
    }

    presets.chooseMenuItem (tolva::PresetBox::saveAsItemId);
    presets.getDialog()->getTextField().setText ("Deep Fry", false);
    presets.getDialog()->confirm();
    write ("dialog-refused-name", snapshot());
    presets.getDialog()->cancel();

    {
        const ScopedVariable unwritable ("XDG_DATA_HOME", "/proc/tolva-no-such-place");
        presets.chooseMenuItem (tolva::PresetBox::saveAsItemId);
        presets.getDialog()->getTextField().setText ("Big Fuzz", false);
        presets.getDialog()->confirm();
        write ("dialog-error", snapshot());
        presets.getDialog()->confirm();
    }
    editor->removeFromDesktop();
}

// A thousand presets: every one is in the menu once read, and the menu opens as at once as a menu
// should. The bound only catches a slowdown a person would notice; on the development machine the
// menu of a folder just saved into is on screen in about 6 ms, before its files are read (the bench
// times the opening itself).
TEST_F (PresetBox, AThousandPresetsOpenAtOnce)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (PresetStore().save (UserPreset ("Preset " + juce::String (i), withDrive ((float) (i % 48)),
                                                     i < 500 ? juce::String() : "Folder " + juce::String (i / 100)), false).wasOk());

    editor->addToDesktop (0);
    runMessageLoop (50);
    const auto findMenu = []() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
                return c;
        return nullptr;
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    presets.showPopup();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return findMenu() != nullptr; }));
    const auto milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
    std::cout << "the menu of 1000 presets was on screen after " << milliseconds << " ms" << std::endl;
    EXPECT_LT (milliseconds, 1000.0);
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (50);
    editor->removeFromDesktop();

    int items = 0, folders = 0;
    const auto menu = menuOnceRead (presets);
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        items += it.getItem().itemID >= tolva::PresetBox::firstUserItemId ? 1 : 0;
        folders += it.getItem().subMenu != nullptr ? 1 : 0;
    }
    EXPECT_EQ (items, 1000);
    EXPECT_EQ (folders, 5) << "the folders' presets in one sub-menu each";

    click (button (previousButton));
    EXPECT_EQ (box (presetBox).getText(), "Preset 999") << "the arrows reach the last one";
}

// A file whose reading takes long (held up here) never holds up the menu: it opens at once with
// what has been read and says what has not. Once the file is read, the menu that is open is shown
// again in its place with it, and still closes as a menu does.
TEST_F (PresetBox, TheMenuOpensAtOnceWhileAFileIsStillBeingRead)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);
    save ("Alpha", 1.0f);
    save ("Zulu", 2.0f);
    menuOnceRead (presets);

    ReadGate gate ("Slow");
    save ("Slow", 3.0f);

    // The window has the display's keyboard focus, as one a person clicks into has: the framework
    // closes a menu whose application has lost it.
    editor->addToDesktop (0);
    editor->toFront (true);
    runMessageLoop (50);

    // A person's click on the box, through its window; its reading of the file is held up, and
    // nothing here waits for it.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = editor->getLocalPoint (&presets, presets.getLocalBounds().getCentre()).toFloat();
    auto time = juce::Time::currentTimeMillis();
    for (const auto& [mods, later] : { std::pair<juce::ModifierKeys, int> { {}, 1000 },
                                       { juce::ModifierKeys::leftButtonModifier, 10 }, { {}, 50 } })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += later);
    ASSERT_TRUE (runMessageLoopUntil ([] { return itemsOnScreen().contains ("Zulu"); }));
    ASSERT_TRUE (gate.waitUntilHolding());
    const auto before = itemsOnScreen().joinIntoString (", ");
    EXPECT_TRUE (before.contains ("Alpha, Zulu, 1 file in the folder is still being read, Save")) << before;
    EXPECT_FALSE (before.contains ("Slow")) << before;

    gate.release();
    EXPECT_TRUE (runMessageLoopUntil ([] { return itemsOnScreen().contains ("Slow"); }))
        << "the open menu shows it once it is read: " << itemsOnScreen().joinIntoString (", ");
    const auto after = itemsOnScreen().joinIntoString (", ");
    EXPECT_TRUE (after.contains ("Alpha, Slow, Zulu, Save")) << after;
    EXPECT_TRUE (box (presetBox).isPopupActive()) << "still the box's one menu";

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! box (presetBox).isPopupActive() && itemsOnScreen().isEmpty(); }))
        << "and it closes as ever";
    editor->removeFromDesktop();
}
