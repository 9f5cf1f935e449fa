// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/StandaloneSettings.h"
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
