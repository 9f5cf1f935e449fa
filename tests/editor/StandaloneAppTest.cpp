// SPDX-License-Identifier: GPL-3.0-or-later
// The built standalone app on a desktop of the test's own (a virtual X server with openbox), driven
// as a person drives it: real pointer and key events from xdotool, its files in folders of its own.
#include "editor/EditorFixture.h"
#include "support/PictureFolder.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryFolder.h"
#include "support/VirtualDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/wait.h>

using namespace tolva::test;

namespace
{
/** Where the controls sit in the editor's design space, read from a real editor. */
struct Layout
{
    Layout()
    {
        TolvaAudioProcessor processor;
        TolvaAudioProcessorEditor editor (processor);
        for (auto* child : editor.getChildren())
            if (auto* view = dynamic_cast<tolva::MainView*> (child))
            {
                presetBox = view->getChildComponent (Control::presetBox)->getBounds();
                modelSelector = view->getChildComponent (Control::modelSelector)->getBounds();
            }
    }

    /** The centre of a model's cell: five equal cells with 8 px between them. */
    juce::Point<int> modelCell (int model) const
    {
        const auto width = (modelSelector.getWidth() - 4 * 8) / 5.0f;
        return { juce::roundToInt ((float) modelSelector.getX() + (float) model * (width + 8.0f) + width / 2.0f),
                 modelSelector.getCentreY() };
    }

    juce::Rectangle<int> presetBox, modelSelector;
};

/** The preset menu's actions, counted from its last item ("Open Presets Folder") up. */
enum FromTheBottom
{
    deleteItem = 1,
    renameItem,
    saveAsItem
};

constexpr int fuzz = 3; // the model's index

/** The app on a desktop of its own, with a home, a data home and a config home of its own. */
class Standalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! VirtualDesktop::hasTools())
            GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop (scripts/install-deps.sh installs them)";

        desktop = std::make_unique<VirtualDesktop>();
        ASSERT_TRUE (desktop->getProblem().isEmpty()) << desktop->getProblem();
    }

    void TearDown() override
    {
        if (HasFailure() && desktop != nullptr && folders != nullptr && desktop->run ({ "which", "xwd" }).exitCode == 0)
        {
            // What the screen showed, for a person to look at (`xwud -in` shows it).
            const auto shot = pictureFolder().getChildFile ("standalone-" + juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".xwd");
            desktop->run ({ "xwd", "-root", "-silent", "-out", shot.getFullPathName() });
            std::cout << "the screen of " << desktop->getDisplayName() << ": " << shot.getFullPathName() << std::endl;
        }

        if (app > 0)
            VirtualDesktop::stop (app);
        if (HasFailure() && folders != nullptr)
            std::cout << "the app said: " << (folders->folder.getChildFile ("app.log")).loadFileAsString() << std::endl;
    }

    juce::File dataHome() const { return folders->folder.getChildFile ("data"); }
    juce::File configHome() const { return folders->folder.getChildFile ("config"); }

    /** Starts the app in fresh folders and waits for its window. */
    void startApp()
    {
        folders = std::make_unique<TemporaryFolder>();
        juce::StringPairArray environment;
        environment.set ("HOME", folders->folder.getChildFile ("home").getFullPathName());
        environment.set ("XDG_DATA_HOME", dataHome().getFullPathName());
        environment.set ("XDG_CONFIG_HOME", configHome().getFullPathName());
        environment.set ("XDG_CACHE_HOME", folders->folder.getChildFile ("cache").getFullPathName());
        app = desktop->start ({ TOLVA_STANDALONE_APP }, environment, folders->folder.getChildFile ("app.log"));
        ASSERT_GT (app, 0);

        juce::String window;
        ASSERT_TRUE (waitUntil ([&]
        {
            window = xdotool ({ "search", "--onlyvisible", "--name", "^TOLVA$" }).upToFirstOccurrenceOf ("\n", false, false);
            return window.isNotEmpty();
        }, 60000)) << "the app's window never showed";

        // Its size and place, once the window manager has placed it.
        juce::Thread::sleep (500);
        juce::StringPairArray geometry;
        for (const auto& line : juce::StringArray::fromLines (xdotool ({ "getwindowgeometry", "--shell", window })))
            geometry.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        windowArea = { geometry["X"].getIntValue(), geometry["Y"].getIntValue(), geometry["WIDTH"].getIntValue(),
                       geometry["HEIGHT"].getIntValue() };

        // The editor opens at its design size, at the bottom of the window, inside its border.
        border = (windowArea.getWidth() - tolva::MainView::designWidth) / 2;
        ASSERT_TRUE (border >= 0 && border < 20) << "a window of " << windowArea.toString();
        ASSERT_EQ (desktop->clientWindows().size(), 1);
    }

    juce::String xdotool (juce::StringArray arguments) const
    {
        arguments.insert (0, "xdotool");
        return desktop->run (arguments).output;
    }

    /** A point of the editor's design space, on the screen. */
    juce::Point<int> onEditor (juce::Point<int> design) const
    {
        return design + juce::Point<int> (windowArea.getX() + border,
                                          windowArea.getBottom() - border - tolva::MainView::designHeight);
    }

    /** A person's click: the pointer comes to rest first, then the button is held for a moment. (The
        move is not waited for: the server keeps the events in order, and a pointer that is already
        there, or held by the window manager, would keep xdotool waiting.) */
    void clickAt (juce::Point<int> screen) const
    {
        xdotool ({ "mousemove", juce::String (screen.x), juce::String (screen.y), "sleep", "0.3",
                   "mousedown", "1", "sleep", "0.15", "mouseup", "1" });
    }

    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep (50);
        }
        return true;
    }

    /** Clicks the preset box and then an action of its menu; false when no menu opened (a dialog
        still open covers the box) or it did not close. */
    bool chooseFromPresetMenu (FromTheBottom item)
    {
        clickedTwice = false;
        clickAt (onEditor (layout.presetBox.getCentre()));

        juce::String menu;
        if (! waitUntil ([&]
            {
                menu = xdotool ({ "search", "--onlyvisible", "--name", "^menu$" }).upToFirstOccurrenceOf ("\n", false, false);
                return menu.isNotEmpty();
            }, 5000))
        {
            ADD_FAILURE() << "no menu opened";
            return false;
        }

        juce::StringPairArray geometry;
        for (const auto& line : juce::StringArray::fromLines (xdotool ({ "getwindowgeometry", "--shell", menu })))
            geometry.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

        // A menu takes no click in its first moments (that would be the release of the click that
        // opened it), and a person reads it first anyway.
        juce::Thread::sleep (400);

        // Every item is as tall as the box, under a border of a few pixels.
        const auto itemHeight = layout.presetBox.getHeight();
        const auto bottom = geometry["Y"].getIntValue() + geometry["HEIGHT"].getIntValue() - 3;
        const juce::Point<int> itemCentre { geometry["X"].getIntValue() + 60, bottom - itemHeight * (int) item - itemHeight / 2 };
        const auto menuGone = [&] { return xdotool ({ "search", "--onlyvisible", "--name", "^menu$" }).isEmpty(); };

        // A press on a menu hands the display's keyboard to the menu's window and from there, through
        // the window manager, to no window at all for a moment; a release that meets that moment
        // never reaches the menu. A person's hand is slower than that moment, but an app kept busy
        // by tests beside it can fall into it: a menu that takes an item closes at once, so one
        // still open a second and a half later lost its click, which is made again.
        bool closed = false;
        for (int attempt = 0; attempt < 3 && ! closed; ++attempt)
        {
            clickAt (itemCentre + juce::Point<int> (4 * attempt, 0));
            closed = waitUntil (menuGone, 1500);
            clickedTwice = clickedTwice || (attempt > 0);
        }
        if (! closed)
            ADD_FAILURE() << "the menu stayed open";

        juce::Thread::sleep (700); // the dialog opens as the menu goes; a person reads its title first
        return closed;
    }

    /** Types into the dialog's field, whose name is all selected as it opens, so the typing
        replaces it. A second click on the menu may have come down on the field, which the dialog
        had opened under the pointer meanwhile: the person then selects the name again first. */
    void type (const juce::String& text) const
    {
        if (text.isEmpty())
            return;
        if (clickedTwice)
            press ("ctrl+a");
        xdotool ({ "type", "--delay", "30", "--", text });
    }

    void press (const juce::String& key) const
    {
        xdotool ({ "key", key });
    }

    juce::String presetFiles() const
    {
        return filesBelow (dataHome().getChildFile ("TOLVA/Presets")).joinIntoString (", ");
    }

    const Layout layout;
    std::unique_ptr<VirtualDesktop> desktop;
    std::unique_ptr<TemporaryFolder> folders;
    pid_t app = -1;
    bool clickedTwice = false;
    juce::Rectangle<int> windowArea;
    int border = 0;
};
}

// Tried under a window manager: "Save As…" kept "My Preset" whatever was typed, and Return opened
// the audio settings through the banner's Settings button.
TEST_F (Standalone, SavesRenamesAndDeletesAPresetFromTheKeyboardAlone)
{
    ASSERT_NO_FATAL_FAILURE (startApp());

    struct Step { FromTheBottom item; const char* typed; const char* key; const char* presetsAfter; const char* what; };
    const Step steps[] = {
        { saveAsItem, "Night Bus", "Return", "Night Bus.tolvapreset", "Save As, Return" },
        { saveAsItem, "Other Bus", "Escape", "Night Bus.tolvapreset", "Save As, Escape" },
        { renameItem, "Day Bus", "Escape", "Night Bus.tolvapreset", "Rename, Escape" },
        { renameItem, "Day Bus", "Return", "Day Bus.tolvapreset", "Rename, Return" },
        { deleteItem, "", "Escape", "Day Bus.tolvapreset", "Delete, Escape" },
        { deleteItem, "", "Return", "", "Delete, Return" },
    };

    for (const auto& s : steps)
    {
        ASSERT_TRUE (chooseFromPresetMenu (s.item)) << s.what << ": the menu opens (no dialog is left open before it)";
        type (s.typed);
        press (s.key);

        EXPECT_TRUE (waitUntil ([&] { return presetFiles() == s.presetsAfter; }, 5000))
            << s.what << ": the presets are " << presetFiles().quoted() << ", not " << juce::String (s.presetsAfter).quoted();
        juce::Thread::sleep (300);
        EXPECT_EQ (desktop->clientWindows().size(), 1) << s.what << ": no other window opened";
    }

    // The menu opened and closed again, nothing else open: Return and space are nobody's, and surely
    // not the banner's Settings button's.
    clickAt (onEditor (layout.presetBox.getCentre()));
    ASSERT_TRUE (waitUntil ([&] { return xdotool ({ "search", "--onlyvisible", "--name", "^menu$" }).isNotEmpty(); }, 5000));
    press ("Escape");
    ASSERT_TRUE (waitUntil ([&] { return xdotool ({ "search", "--onlyvisible", "--name", "^menu$" }).isEmpty(); }, 5000));
    press ("Return");
    press ("space");
    juce::Thread::sleep (500);
    EXPECT_EQ (desktop->clientWindows().size(), 1) << "no window opened";
}

// The desktop session ends apps with SIGTERM; a terminal with SIGINT or SIGHUP. Each keeps the state
// as closing the window does: the settings file holds the effect as it was, written atomically.
TEST_F (Standalone, KeepsItsStateWhenItsWindowIsClosedOrTheSessionEndsIt)
{
    struct Case { int signal; const char* what; };
    const Case cases[] = {
        { 0, "the window's close button" },
        { SIGTERM, "SIGTERM" },
        { SIGINT, "SIGINT" },
        { SIGHUP, "SIGHUP" },
    };

    for (const auto& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE (startApp()) << c.what;

        // A changed parameter, then a preset of the user's own, as the state to keep.
        clickAt (onEditor (layout.modelCell (fuzz)));
        ASSERT_TRUE (chooseFromPresetMenu (saveAsItem)) << c.what;
        type ("Kept");
        press ("Return");
        ASSERT_TRUE (waitUntil ([&] { return presetFiles() == "Kept.tolvapreset"; })) << c.what << ": " << presetFiles();

        if (c.signal == 0)
        {
            // The framework's close button, at the right end of the title bar above the banner (30 px).
            const auto titleBarHeight = windowArea.getHeight() - 2 * border - tolva::MainView::designHeight - 30;
            const auto buttonWidth = titleBarHeight - titleBarHeight / 8;
            clickAt ({ windowArea.getRight() - border - buttonWidth / 4 - buttonWidth / 2, windowArea.getY() + border + titleBarHeight / 2 });
        }
        else
        {
            ASSERT_EQ (::kill (app, c.signal), 0) << c.what;
        }

        const auto status = VirtualDesktop::waitFor (app, 20000);
        ASSERT_NE (status, -1) << c.what << ": the app did not end";
        app = -1;
        ASSERT_TRUE (WIFEXITED (status)) << c.what << ": it ended by the signal itself, saving nothing";
        EXPECT_EQ (WEXITSTATUS (status), c.signal == 0 ? 0 : 128 + c.signal) << c.what;

        // The app's settings, and the editor's size when the window manager's placing counted as a
        // choice of size; nothing else.
        auto files = filesBelow (configHome());
        EXPECT_TRUE (files.contains ("TOLVA/standalone.settings")) << c.what;
        files.removeString ("TOLVA/standalone.settings");
        files.removeString ("TOLVA/settings.xml");
        EXPECT_EQ (files.joinIntoString (", "), "") << c.what << ": no temporary file left";
        EXPECT_EQ (presetFiles(), "Kept.tolvapreset") << c.what;

        // The effect's state in the settings, as the app restores it at its next start.
        juce::PropertiesFile::Options plain;
        plain.doNotSave = true;
        juce::PropertiesFile settings (configHome().getChildFile ("TOLVA/standalone.settings"), plain);
        juce::MemoryBlock state;
        ASSERT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0) << c.what;

        ScopedVariable presetsOfTheApp ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8());
        TolvaAudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ ((int) raw (restored, "model"), fuzz) << c.what;
        EXPECT_EQ (restored.describeLoadedPreset(), "Kept") << c.what;
    }
}
