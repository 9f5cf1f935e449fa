// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/StandaloneSettings.h"
#include "processor/ChainTestSupport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using tolva::StandaloneSettings;
using tolva::test::TemporaryFolder;

namespace
{
const char* const earlierText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                "  <VALUE name=\"windowX\" val=\"123\"/>\n</PROPERTIES>\n";
const char* const currentText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                "  <VALUE name=\"windowX\" val=\"456\"/>\n</PROPERTIES>\n";
}

// The app opens as it was closed: from its own file, or once from the file 1.0.0 kept, which is left
// where it is; junk, a huge earlier file or a folder that cannot be made start it from its defaults,
// and nothing is lost.
TEST (StandaloneSettings, TakesOverTheEarlierFileOnceAndLosesNothing)
{
    struct Case
    {
        const char* current;      // the new file's text, or nullptr for none
        const char* earlier;      // 1.0.0's file's text, or nullptr for none
        bool hugeEarlier;         // 1.0.0's file is over 1 MiB
        bool unwritable;          // the new file's folder cannot be made
        const char* windowX;      // what the app reads
        const char* newFileText;  // what the new file holds afterwards, or nullptr for none
        const char* what;
    };
    const Case cases[] = {
        { nullptr, nullptr, false, false, "", nullptr, "a first start: defaults, nothing written yet" },
        { nullptr, earlierText, false, false, "123", earlierText, "1.0.0's settings are taken over" },
        { currentText, earlierText, false, false, "456", currentText, "once there, the app's own file holds" },
        { "<PROPERTIES><VALUE name=", earlierText, false, false, "", "<PROPERTIES><VALUE name=", "junk reads as no settings" },
        { nullptr, "not XML at all", false, false, "", "not XML at all", "junk from 1.0.0 too" },
        { nullptr, earlierText, true, false, "", nullptr, "an earlier file over 1 MiB is left alone" },
        { nullptr, earlierText, false, true, "", nullptr, "a folder that cannot be made: defaults" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = c.unwritable ? juce::File ("/proc/tolva-no-such-place/TOLVA/standalone.settings")
                                       : folder / "config/TOLVA/standalone.settings";
        const auto earlier = folder / "home/.config/TOLVA.settings";

        if (c.current != nullptr)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (file.replaceWithText (c.current, false, false, "\n"));
        }

        juce::String earlierContent;
        if (c.earlier != nullptr)
        {
            earlierContent = c.earlier;
            if (c.hugeEarlier)
                earlierContent += juce::String::repeatedString ("<!-- padding -->", 70000);
            ASSERT_TRUE (earlier.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (earlier.replaceWithText (earlierContent, false, false, "\n"));
        }

        const auto settings = StandaloneSettings::open (file, earlier);
        ASSERT_NE (settings, nullptr) << c.what;
        EXPECT_EQ (settings->getValue ("windowX"), juce::String (c.windowX)) << c.what;

        if (c.newFileText == nullptr)
        {
            EXPECT_FALSE (file.exists()) << c.what;
        }
        else
        {
            EXPECT_EQ (file.loadFileAsString(), juce::String (c.newFileText)) << c.what;
        }

        if (c.earlier != nullptr)
        {
            EXPECT_EQ (earlier.loadFileAsString(), earlierContent) << c.what << ": 1.0.0's file stays as it was";
        }
        EXPECT_EQ (tolva::test::filesBelow (file.getParentDirectory()).size(), file.exists() ? 1 : 0)
            << c.what << ": no temporary file left";
    }
}

// What the app changes reaches its own file, never 1.0.0's.
TEST (StandaloneSettings, SavesIntoItsOwnFileOnly)
{
    TemporaryFolder folder;
    const auto file = folder / "config/TOLVA/standalone.settings";
    const auto earlier = folder / "home/.config/TOLVA.settings";
    ASSERT_TRUE (earlier.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (earlier.replaceWithText (earlierText, false, false, "\n"));

    {
        const auto settings = StandaloneSettings::open (file, earlier);
        settings->setValue ("windowX", 789);
        EXPECT_TRUE (settings->writeIfChanged().wasOk());
    }

    EXPECT_EQ (StandaloneSettings::open (file, earlier)->getValue ("windowX"), "789");
    EXPECT_EQ (earlier.loadFileAsString(), juce::String (earlierText));
}

// A pipe where 1.0.0's file was is no settings file: the app starts at once, from its defaults.
TEST (StandaloneSettings, APipeInPlaceOfTheEarlierFileIsNeverWaitedOn)
{
    TemporaryFolder folder;
    const auto file = folder / "config/TOLVA/standalone.settings";
    const auto earlier = folder / "home/.config/TOLVA.settings";
    ASSERT_TRUE (earlier.getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (earlier.getFullPathName().toRawUTF8(), 0600), 0);

    const auto settings = StandaloneSettings::open (file, earlier);
    EXPECT_TRUE (settings->getAllProperties().size() == 0);
    EXPECT_FALSE (file.exists());
}

// Every write goes through the atomic writer, in the framework's own layout: the file reads back in
// a plain properties file (as 1.0.0 reads it), no temporary file is left, and a private file or a link
// into a folder of dotfiles stays what it was, as the framework's writer would not leave it.
TEST (StandaloneSettings, WritesAtomicallyInTheFrameworksLayout)
{
    struct Case { bool existing; bool link; int mode; const char* what; };
    const Case cases[] = {
        { false, false, 0, "a first write makes the file and its folder" },
        { true, false, 0600, "a private file stays private" },
        { true, true, 0600, "a link stays a link, and the file it names is written" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = folder / "config/TOLVA/standalone.settings";
        const auto linked = folder / "dotfiles/standalone.settings";

        if (c.existing)
        {
            const auto real = c.link ? linked : file;
            ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (real.replaceWithText (currentText, false, false, "\n"));
            ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), (mode_t) c.mode), 0);
            if (c.link)
            {
                ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
                ASSERT_TRUE (linked.createSymbolicLink (file, false));
            }
        }

        {
            StandaloneSettings settings (file);
            settings.setValue ("windowX", 42);
            settings.setValue ("filterState", "591.VMjLgXj....O+fWarAhckI2bo8la8H");
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "ALSA");
            settings.setValue ("audioSetup", &setup);
            ASSERT_TRUE (settings.write().wasOk()) << c.what;
            EXPECT_FALSE (settings.needsToBeSaved()) << c.what;
        }

        juce::PropertiesFile::Options plain;
        plain.doNotSave = true;
        juce::PropertiesFile read (file, plain);
        EXPECT_EQ (read.getIntValue ("windowX"), 42) << c.what;
        EXPECT_EQ (read.getValue ("filterState"), "591.VMjLgXj....O+fWarAhckI2bo8la8H") << c.what;
        const auto readSetup = read.getXmlValue ("audioSetup");
        ASSERT_NE (readSetup, nullptr) << c.what << ": an XML value is kept as XML";
        EXPECT_EQ (readSetup->getStringAttribute ("deviceType"), "ALSA") << c.what;
        EXPECT_TRUE (file.loadFileAsString().contains ("<DEVICESETUP deviceType=\"ALSA\"/>")) << c.what;

        EXPECT_EQ (tolva::test::filesBelow (file.getParentDirectory()).size(), 1) << c.what << ": no temporary file left";
        if (c.link)
        {
            EXPECT_TRUE (file.isSymbolicLink()) << c.what;
            EXPECT_EQ (tolva::test::filesBelow (linked.getParentDirectory()).size(), 1) << c.what;
        }
        if (c.mode != 0)
        {
            struct stat status {};
            ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &status), 0);
            EXPECT_EQ (status.st_mode & 0777, (mode_t) c.mode) << c.what;
        }
    }
}

// A change is written a little later, so a crash loses at most those few seconds, and whatever is
// still waiting when the app closes is written then; a write that fails says why and keeps the change
// for the next try.
TEST (StandaloneSettings, AChangeIsWrittenSoonAndWhenClosed)
{
    TemporaryFolder folder;
    const auto file = folder / "config/TOLVA/standalone.settings";

    {
        StandaloneSettings settings (file, 50);
        settings.setValue ("windowX", 1);
        EXPECT_FALSE (file.exists()) << "not at once: a drag of the window would write on every step";
        EXPECT_TRUE (tolva::test::runMessageLoopUntil ([&] { return file.exists(); })) << "but soon after";
        EXPECT_FALSE (settings.needsToBeSaved());

        settings.setValue ("windowX", 2);
    }
    EXPECT_EQ (StandaloneSettings (file).getValue ("windowX"), "2") << "closing writes what was waiting";

    StandaloneSettings unwritable (juce::File ("/proc/tolva-no-such-place/TOLVA/standalone.settings"));
    unwritable.setValue ("windowX", 3);
    const auto written = unwritable.writeIfChanged();
    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().contains ("/proc/tolva-no-such-place")) << written.getErrorMessage();
    EXPECT_TRUE (unwritable.needsToBeSaved());
}
