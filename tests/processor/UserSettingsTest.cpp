// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/UserSettings.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using tolva::EditorSize;
using tolva::UserSettings;
using tolva::test::TemporaryFolder;

namespace
{
juce::String textOf (const juce::File& file)
{
    return file.loadFileAsString();
}
}

TEST (UserSettings, TheEditorSizeSurvivesASaveAndANewReader)
{
    TemporaryFolder folder;
    const auto file = (folder / "TOLVA").getChildFile ("settings.xml");

    // The folder in the path does not exist yet either, so reading has to cope with both a missing
    // folder and a missing file.
    EXPECT_FALSE (UserSettings (file).getEditorSize()) << "no file: no size";

    {
        // The writer goes out of scope before the checks, and a separate object then reads the
        // size back from the file.
        UserSettings settings (file);
        settings.setEditorSize ({ 1250, 800 });
        ASSERT_TRUE (settings.save().wasOk()) << "the missing folder is made";
    }

    EXPECT_EQ (UserSettings (file).getEditorSize(), (EditorSize { 1250, 800 }));
    EXPECT_EQ (folder.fileNames(), juce::StringArray { "TOLVA" });
    // The check above sees just the top level, so it would miss a leftover inside TOLVA; this one
    // looks below it.
    EXPECT_EQ (tolva::test::filesBelow (folder.folder), juce::StringArray { "TOLVA/settings.xml" }) << "no temporary file left";

    // A person can read it.
    const auto xml = juce::parseXML (file);
    // An assertion rather than an expectation, because the next lines dereference the pointer.
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("TOLVASettings"));
    EXPECT_EQ (xml->getStringAttribute ("editorSize"), "1250x800");
    EXPECT_EQ (xml->getIntAttribute ("formatVersion"), 1);

    // A later change replaces the size, and an invalid one changes nothing.
    {
        UserSettings settings (file);
        // The valid size must come first. 2000 by 1280 has the ratio of 1250 by 800, 1.5625, while
        // 2000 by 900 has about 2.22 and is dropped. If the second call stored its size or cleared
        // the first, the read at the end would show it.
        settings.setEditorSize ({ 2000, 1280 });
        settings.setEditorSize ({ 2000, 900 });
        ASSERT_TRUE (settings.save().wasOk());
    }
    EXPECT_EQ (UserSettings (file).getEditorSize(), (EditorSize { 2000, 1280 }));
}

TEST (UserSettings, AFileItCannotReadGivesNoSizeAndIsReplacedByTheNextSave)
{
    // `replaced`: the next save puts a good file there (never in place of a folder or a pipe).
    struct Case { std::function<void (const juce::File&)> make; const char* what; bool replaced = true; };
    // Each bad size breaks one rule alone: 3000 by 1920 keeps the ratio 1.5625, so just its size
    // can refuse it, and 1000 by 900 is small enough but has the wrong ratio. The padded file and
    // the unreadable one hold a valid size, so a reader that ignored the length or the failed open
    // would return it. Opening a pipe for reading normally waits for a writer, so a careless open
    // would hang the test here.
    const Case cases[] = {
        { [] (const juce::File& f) { f.create(); }, "an empty file" },
        { [] (const juce::File& f) { f.replaceWithText ("editorSize=1250x800"); }, "not XML" },
        { [] (const juce::File& f) { f.replaceWithText ("<TOLVASettings formatVersion=\"1\" editorSize=\"1250x8"); }, "cut short in the size" },
        { [] (const juce::File& f) { f.replaceWithText ("<Settings editorSize=\"1250x800\"/>"); }, "another program's root" },
        { [] (const juce::File& f) { f.replaceWithText ("<TOLVASettings editorSize=\"3000x1920\"/>"); }, "a size too large" },
        { [] (const juce::File& f) { f.replaceWithText ("<TOLVASettings editorSize=\"1000x900\"/>"); }, "a size off the ratio" },
        { [] (const juce::File& f) { f.replaceWithText ("<TOLVASettings editorSize=\"wide\"/>"); }, "a size that is no size" },
        { [] (const juce::File& f) { f.replaceWithText ("<TOLVASettings editorSize=\"1250x800\"/>" + juce::String::repeatedString (" ", 70000)); },
          "a file too large to be settings" },
        { [] (const juce::File& f) { f.createDirectory(); }, "a folder in its place", false },
        { [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, "a pipe in its place", false },
        { [] (const juce::File& f) { f.replaceWithText ("<TOLVASettings editorSize=\"1250x800\"/>"); ::chmod (f.getFullPathName().toRawUTF8(), 0); },
          "a file it may not read" },
    };

    for (const auto& c : cases)
    {
        if (::geteuid() == 0 && juce::String (c.what).contains ("may not read"))
            continue; // root reads anything

        // A new folder for each case, so nothing one case leaves at the path can affect the next.
        TemporaryFolder folder;
        const auto file = folder / "settings.xml";
        c.make (file);

        EXPECT_FALSE (UserSettings (file).getEditorSize()) << c.what;

        if (! c.replaced)
            continue;

        ::chmod (file.getFullPathName().toRawUTF8(), 0600);
        // The mode is 0600 again by now, so for the unreadable case this covers saving once access
        // is back, over a file whose size was refused before.
        UserSettings settings (file);
        settings.setEditorSize ({ 1250, 800 });
        EXPECT_TRUE (settings.save().wasOk()) << c.what;
        EXPECT_EQ (UserSettings (file).getEditorSize(), (EditorSize { 1250, 800 })) << c.what << ": a good file now";
    }
}

TEST (UserSettings, ASaveKeepsWhatANewerReleaseWrote)
{
    TemporaryFolder folder;
    const auto file = folder / "settings.xml";
    // The theme attribute and the nested element stand for content this code does not know. The
    // save must change the size within the existing document; writing a new one would lose them
    // and put the version back to 1.
    file.replaceWithText ("<TOLVASettings formatVersion=\"3\" editorSize=\"1000x640\" theme=\"night\">"
                          "<recentPresets><preset name=\"Mine\"/></recentPresets></TOLVASettings>");

    UserSettings settings (file);
    settings.setEditorSize ({ 1500, 960 });
    ASSERT_TRUE (settings.save().wasOk());

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("editorSize"), "1500x960");
    EXPECT_EQ (xml->getStringAttribute ("theme"), "night");
    EXPECT_EQ (xml->getIntAttribute ("formatVersion"), 3) << "still the newer release's file";
    ASSERT_NE (xml->getChildByName ("recentPresets"), nullptr);
    EXPECT_NE (xml->getChildByName ("recentPresets")->getChildByName ("preset"), nullptr);
}

TEST (UserSettings, AFolderItCannotWriteFailsAndLeavesTheOldFile)
{
    // Places no one can write, root included: below a plain file, and inside /proc.
    {
        TemporaryFolder folder;
        (folder / "plain").replaceWithText ("x");

        // A folder cannot be made below a plain file, and /proc takes no new entries, so both
        // saves fail whatever the user's rights. The message must name the parent folder.
        for (const auto& file : { (folder / "plain").getChildFile ("settings.xml"), juce::File ("/proc/TOLVA/settings.xml") })
        {
            UserSettings settings (file);
            settings.setEditorSize ({ 2000, 1280 });
            const auto saved = settings.save();
            EXPECT_TRUE (saved.failed()) << file.getFullPathName();
            EXPECT_TRUE (saved.getErrorMessage().contains (file.getParentDirectory().getFullPathName())) << saved.getErrorMessage();
        }
        EXPECT_EQ ((folder / "plain").loadFileAsString(), "x");
    }

    // Skipping leaves the test function here, after the part above has run for root too.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";

    TemporaryFolder folder;
    const auto file = folder / "settings.xml";
    const juce::String old ("<TOLVASettings formatVersion=\"1\" editorSize=\"1250x800\"/>");
    file.replaceWithText (old);
    // Mode 0500 allows listing and opening but no creating, renaming or deleting inside. The old
    // file itself stays writable, so the failure expected below comes from its folder.
    ASSERT_EQ (::chmod (folder.folder.getFullPathName().toRawUTF8(), 0500), 0);

    UserSettings settings (file);
    settings.setEditorSize ({ 2000, 1280 });
    // The result is kept and the folder made writable again before anything is checked, since
    // files cannot be removed from a read-only folder.
    const auto saved = settings.save();
    ::chmod (folder.folder.getFullPathName().toRawUTF8(), 0700);

    EXPECT_TRUE (saved.failed());
    EXPECT_EQ (textOf (file), old);
    EXPECT_EQ (folder.fileNames(), juce::StringArray { "settings.xml" });
}

TEST (UserSettings, TheDefaultFileIsTheOneUnderTheConfigHome)
{
    // Just the path is compared; nothing is saved, so the test does not write to the real settings
    // of whoever runs it.
    EXPECT_EQ (UserSettings().getFile(), tolva::UserFolders::settingsFile());
}
