// SPDX-License-Identifier: GPL-3.0-or-later
// The user's presets folder: what is listed, saved, renamed and deleted, and what is refused.
#include "processor/PresetStore.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using tolva::LoadedPreset;
using tolva::PresetStore;
using tolva::UserPreset;
using tolva::test::filesBelow;
using tolva::test::TemporaryFolder;

namespace
{
// Starts from the default values and replaces just the drive, so a preset's drive works as a
// marker: a test saves a known number and reads it back with driveOf to tell which save it is
// looking at.
LoadedPreset::Values withDrive (float drive)
{
    auto values = UserPreset::defaultValues();
    for (auto& [id, value] : values)
        if (juce::String (id) == "drive")
            value = drive;
    return values;
}

float driveOf (const UserPreset& preset)
{
    for (const auto& [id, value] : preset.values)
        if (juce::String (id) == "drive")
            return value;
    // No preset here is saved with a negative drive, so a preset without a drive value fails the
    // comparisons instead of matching one by chance.
    return -1.0f;
}

// Keeps the order of the listing, so comparing the result checks the sorting as well as the
// contents.
juce::StringArray referencesIn (const PresetStore::Listing& listing)
{
    juce::StringArray references;
    for (const auto& preset : listing.presets)
        references.add (preset.getReference());
    return references;
}

// Joins a list into one string so that a failed comparison prints both lists in full: "alpha" and
// "Big Fuzz" become "{ alpha, Big Fuzz }".
juce::String describe (const juce::StringArray& strings)
{
    return "{ " + strings.joinIntoString (", ") + " }";
}

void writeFile (const juce::File& file, const juce::String& text)
{
    // Makes missing parents as well, so a test can name a path such as "Bass/Deeper/Too
    // Deep.tolvapreset" without preparing its folders.
    file.getParentDirectory().createDirectory();
    // The text goes out as UTF-8 with no byte order mark and its line endings untouched. A failed
    // ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
}
}

// A producer's session against the folder the environment names, from before the first save on.
TEST (PresetStore, SavesListsLoadsRenamesAndDeletesInTheUsersFolder)
{
    const PresetStore store;
    const auto dataHome = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}));
    ASSERT_TRUE (dataHome.isDirectory()) << "every test process has a data home of its own";
    EXPECT_EQ (store.getFolder(), dataHome.getChildFile ("TOLVA/Presets"));

    // These two checks have to come before the first save, while the folder does not exist yet.
    EXPECT_TRUE (store.list().presets.empty());
    EXPECT_FALSE (store.getFolder().exists()) << "listing makes no folder";

    using Action = std::function<juce::Result()>;
    // What the store should hold after the action goes in "listed", in order and in full, for
    // refused actions too, so a refusal that still changed the folder is caught.
    struct Step { Action action; bool succeeds; juce::StringArray listed; const char* what; };
    // The steps share one folder and each builds on what the earlier ones left, so they cannot be
    // reordered or dropped singly: "Zeta" exists because "alpha" was renamed to it. Rename and
    // remove are given presets without values, so they have to work from the name alone.
    const Step steps[] = {
        { [&] { return store.save (UserPreset ("Big Fuzz", withDrive (30.0f)), false); }, true, { "Big Fuzz" },
          "the first save makes the folder" },
        { [&] { return store.save (UserPreset ("alpha", withDrive (10.0f)), false); }, true, { "alpha", "Big Fuzz" },
          "sorted ignoring case" },
        { [&] { return store.save (UserPreset ("Big Fuzz", withDrive (40.0f)), false); }, false, { "alpha", "Big Fuzz" },
          "saving over a name needs consent" },
        { [&] { return store.save (UserPreset ("Big Fuzz", withDrive (40.0f)), true); }, true, { "alpha", "Big Fuzz" },
          "and replaces it when given" },
        { [&] { return store.rename (UserPreset ("alpha", {}), "Zeta", false); }, true, { "Big Fuzz", "Zeta" },
          "a rename moves it in the order" },
        { [&] { return store.rename (UserPreset ("Zeta", {}), "Big Fuzz", false); }, false, { "Big Fuzz", "Zeta" },
          "renaming onto another preset needs consent" },
        { [&] { return store.rename (UserPreset ("Zeta", {}), "deep fry", false); }, false, { "Big Fuzz", "Zeta" },
          "a factory name in any case is refused at rename too" },
        { [&] { return store.remove (UserPreset ("Zeta", {})); }, true, { "Big Fuzz" }, "deleted" },
        { [&] { return store.remove (UserPreset ("Zeta", {})); }, false, { "Big Fuzz" }, "deleting it again fails" },
        { [&] { return store.save (UserPreset ("Init", withDrive (5.0f), "Bass"), false); }, true, { "Big Fuzz", "Bass/Init" },
          "a preset in a subfolder follows the folder's own" },
    };

    for (const auto& s : steps)
    {
        const auto result = s.action();
        EXPECT_EQ (result.wasOk(), s.succeeds) << s.what << ": " << result.getErrorMessage();
        // A successful result has an empty message and passes this trivially; the check is for the
        // refusals.
        EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << s.what;
        EXPECT_EQ (describe (referencesIn (store.list())), describe (s.listed)) << s.what;
    }

    UserPreset loaded;
    ASSERT_TRUE (store.find ("Big Fuzz", loaded).wasOk());
    // "Big Fuzz" was first saved with 30, then refused 40, then given 40 with consent. Reading 30
    // here would mean that the overwrite reported success without replacing the file.
    EXPECT_EQ (driveOf (loaded), 40.0f) << "the overwrite's values";
    ASSERT_TRUE (store.find ("big fuzz", loaded).wasOk()) << "a name in another letter case finds the one preset";
    // The name comes back as it was saved, not as it was typed in the search.
    EXPECT_EQ (loaded.name, "Big Fuzz");
    ASSERT_TRUE (store.find ("Bass/Init", loaded).wasOk());
    EXPECT_EQ (loaded.getReference(), "Bass/Init");
    EXPECT_EQ (driveOf (loaded), 5.0f);

    const auto missing = store.find ("Zeta", loaded);
    EXPECT_EQ (missing.getErrorMessage(), "there is no preset named \"Zeta\"");

    // Looks at the files themselves, since the listing passes over some files without reporting
    // them.
    EXPECT_EQ (describe (filesBelow (store.getFolder())), describe ({ "Bass/Init.tolvapreset", "Big Fuzz.tolvapreset" }))
        << "nothing else left in the folder: no temporary files, no old names";
}

TEST (PresetStore, RefusesNamesInOneLineAndWritesNothing)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");

    // A null refusal marks a name that must be accepted; otherwise it is a fragment of the
    // expected message.
    struct Case { juce::String name; juce::String folderName; const char* refusal; const char* what; };
    // The long name has 101 characters, one over the limit. "Deep Fry" appears twice, refused at
    // the top and accepted in "Bass", so the factory names are reserved at the top level alone.
    const Case cases[] = {
        { "", {}, "a preset needs a name", "empty" },
        { "  ", {}, "a preset needs a name", "only spaces" },
        { "a/b", {}, "cannot contain \"/\"", "a slash" },
        { "..", {}, "names a folder", "the folder above" },
        { "a\x01", {}, "control characters", "a control character" },
        { juce::String::repeatedString ("n", 101), {}, "at most 100 characters", "too long" },
        { ".hidden", {}, "cannot start with \".\"", "a file the folder would hide" },
        { "Deep Fry", {}, "\"Deep Fry\" is the name of a factory preset", "a factory name" },
        { "WARM toast", {}, "is the name of a factory preset", "a factory name in other letter case" },
        { "Deep Fry", "Bass", nullptr, "inside a folder a factory name is unambiguous" },
        { "Deep Fry 2", {}, nullptr, "a name that merely starts like a factory one" },
    };

    for (const auto& c : cases)
    {
        const auto result = store.save (UserPreset (c.name, withDrive (20.0f), c.folderName), false);
        if (c.refusal == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            continue;
        }

        // This also catches a save that wrongly succeeds, because its message is empty and cannot
        // contain the fragment.
        EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << c.what << ": " << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << c.what;
    }

    // The two accepted names are the whole content, so none of the refused saves left a file, not
    // even a partial one.
    EXPECT_EQ (describe (filesBelow (store.getFolder())),
               describe ({ "Bass/Deep Fry.tolvapreset", "Deep Fry 2.tolvapreset" }));
}

// Whatever lies in the folder, the list holds every good preset, and names every file that looks
// like a preset but cannot be loaded, with the reason; loading one of those by name fails in one line.
TEST (PresetStore, LeavesOutDamagedFilesAndNamesThem)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");
    const auto root = store.getFolder();
    // The text is made from a preset called "x", yet its copies are expected under names such as
    // "Good" and "Bass/Sub": the name comes from the file and its folder.
    const auto good = UserPreset ("x", withDrive (25.0f)).toFileText();

    writeFile (root.getChildFile ("Good.tolvapreset"), good);
    writeFile (root.getChildFile ("Bass/Sub.tolvapreset"), good);
    // A higher format number and an unknown attribute do not make a file bad. The rename at the
    // end of the test uses this one again.
    writeFile (root.getChildFile ("Newer.tolvapreset"), "<TolvaPreset format=\"2\" drive=\"25 dB\" shimmer=\"on\"/>");
    writeFile (root.getChildFile ("Older.tolvapreset"), "<TolvaPreset format=\"1\" drive=\"25 dB\"/>");

    // Each case makes its own file, since a symbolic link and a pipe cannot be written as text.
    // The path is also the key by which the problem is looked up in the listing.
    struct Bad { const char* path; std::function<void (const juce::File&)> make; const char* reason; const char* what; };
    // Two of these hold valid presets and must fail for another reason: "Huge" is padded with 2 <<
    // 20 = 2097152 spaces, which is 2.0 MiB, and "Deep Fry" fails for its name.
    const Bad bads[] = {
        { "Empty.tolvapreset", [] (const juce::File& f) { writeFile (f, ""); }, "it is empty", "empty" },
        { "Junk.tolvapreset", [] (const juce::File& f) { writeFile (f, "\x7f" "ELF junk"); }, "it is not XML", "junk" },
        { "State.tolvapreset", [] (const juce::File& f) { writeFile (f, "<TOLVA program=\"1\"/>"); },
          "it is not a TOLVA preset", "foreign XML" },
        { "Typo.tolvapreset", [] (const juce::File& f) { writeFile (f, "<TolvaPreset format=\"1\" mix=\"lots\"/>"); },
          "mix \"lots\" is not a value of Mix", "a value that cannot be read" },
        { "Huge.tolvapreset",
          [] (const juce::File& f) { writeFile (f, "<TolvaPreset format=\"1\"/>" + juce::String::repeatedString (" ", 2 << 20)); },
          "it is larger than 1 MiB (2.0 MiB)", "huge" },
        { "Unreadable.tolvapreset", [] (const juce::File& f) { juce::File ("/proc/self/mem").createSymbolicLink (f, true); },
          "it cannot be read", "unreadable, even for root" },
        { "Pipe.tolvapreset", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0644); },
          "it is not a file", "a pipe is never waited on" },
        { "Deep Fry.tolvapreset", [&good] (const juce::File& f) { writeFile (f, good); },
          "its name is a factory preset's", "a factory name at the top would make --preset ambiguous" },
        { "Bass/Broken.tolvapreset", [] (const juce::File& f) { writeFile (f, "<TolvaPreset format=\"1\""); },
          "it is not XML", "damage inside a subfolder" },
    };
    for (const auto& b : bads)
        b.make (root.getChildFile (b.path));

    // Not presets at all: left out without a word.
    writeFile (root.getChildFile ("README.txt"), "my presets");
    writeFile (root.getChildFile (".Good.tolvapreset.tolva-1234.tmp"), "half a pres");
    // This file and the next two have good contents and the right extension, so what keeps them
    // out is where they lie: behind a leading dot, two folders down, or inside a folder whose name
    // starts with a dot.
    writeFile (root.getChildFile (".Hidden.tolvapreset"), good);
    writeFile (root.getChildFile ("Bass/Deeper/Too Deep.tolvapreset"), good);
    writeFile (root.getChildFile (".git/Config.tolvapreset"), good);

    const auto listing = store.list();
    // The folder's own presets come first and those in subfolders after them, so "Bass/Sub"
    // follows "Older".
    EXPECT_EQ (describe (referencesIn (listing)), describe ({ "Good", "Newer", "Older", "Bass/Sub" }));

    juce::StringArray problemPaths;
    for (const auto& problem : listing.problems)
        problemPaths.add (problem.path);

    for (const auto& b : bads)
    {
        const auto index = problemPaths.indexOf (b.path);
        // Has to stop the test, because the index is used as a subscript below and -1 would become
        // a huge one.
        ASSERT_GE (index, 0) << b.what << ": named among " << describe (problemPaths);
        EXPECT_TRUE (listing.problems[(size_t) index].reason.contains (b.reason))
            << b.what << ": " << listing.problems[(size_t) index].reason;

        // By name the tool finds the factory preset first, so that file is only left out of the list.
        if (juce::String (b.path) == "Deep Fry.tolvapreset")
            continue;

        UserPreset preset;
        // Turns a path into the reference a user would type: "Bass/Broken.tolvapreset" becomes
        // "Bass/Broken".
        const auto reference = juce::String (b.path).upToLastOccurrenceOf (UserPreset::fileExtension, false, false);
        const auto found = store.find (reference, preset);
        EXPECT_TRUE (found.failed()) << b.what;
        EXPECT_TRUE (found.getErrorMessage().contains (b.reason)) << b.what << ": " << found.getErrorMessage();
        EXPECT_FALSE (found.getErrorMessage().containsChar ('\n')) << b.what;
    }
    // Every expected path was found above and no two are the same, so equal counts mean that the
    // problems are exactly these.
    EXPECT_EQ (listing.problems.size(), std::size (bads)) << "nothing else is a problem: " << describe (problemPaths);

    UserPreset newer;
    ASSERT_TRUE (store.find ("Newer", newer).wasOk());
    // Done last, because it changes the folder that the checks above describe.
    ASSERT_TRUE (store.rename (newer, "Newer Still", false).wasOk());
    EXPECT_TRUE ((root.getChildFile ("Newer Still.tolvapreset")).loadFileAsString().contains ("shimmer=\"on\""))
        << "a rename keeps what a newer release wrote";
}

TEST (PresetStore, SortsIgnoringCaseWithNumbersInOrder)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");

    // Saved out of order on purpose. "beta" and "Beta" are both saved without consent to
    // overwrite, so the test needs a file system that tells letter case apart.
    for (const auto* name : { "pad 10", "Pad 2", "beta", "Alpha", "Beta", "(old) lead" })
        ASSERT_TRUE (store.save (UserPreset (juce::String::fromUTF8 (name), withDrive (1.0f)), false).wasOk()) << name;
    // Splits at the slash: "zed/A" gives the name "A" and the folder "zed".
    for (const auto* path : { "zed/A", "Bass/b", "bass/a" })
        ASSERT_TRUE (store.save (UserPreset (juce::String (path).fromFirstOccurrenceOf ("/", false, false), withDrive (1.0f),
                                             juce::String (path).upToFirstOccurrenceOf ("/", false, false)), false).wasOk());

    // "Pad 2" precedes "pad 10" because 2 is less than 10, though the character "1" sorts before
    // "2". Names equal but for case put the capital first. The folder is settled before the name,
    // so "Bass/b" comes ahead of "bass/a".
    EXPECT_EQ (describe (referencesIn (store.list())),
               describe ({ "(old) lead", "Alpha", "Beta", "beta", "Pad 2", "pad 10", "Bass/b", "bass/a", "zed/A" }));
}

// A folder that takes no file: every save fails in one line that names the folder, and nothing
// is left behind.
TEST (PresetStore, AFolderThatCannotBeWrittenGivesAClearReason)
{
    TemporaryFolder folder;
    writeFile (folder / "plain file", "not a folder");

    struct Case { juce::File presets; const char* reason; bool skipAsRoot; const char* what; };
    // The /proc cases fail even for root, as the kernel takes no new files or folders there. The
    // read-only folder relies on permissions, which do not stop root, so it is marked to be
    // skipped.
    const Case cases[] = {
        { folder / "plain file/TOLVA/Presets", "cannot make the presets folder", false, "a file where a parent folder should be" },
        { folder / "plain file", "a file has its name", false, "a file where the presets folder should be" },
        { juce::File ("/proc/tolva-presets-test"), "cannot make the presets folder", false, "a parent that takes no folder" },
        { juce::File ("/proc"), "cannot create a file in /proc", false, "a folder that takes no file, even for root" },
        { folder / "locked", "is not writable (permission denied)", true, "a read-only folder" },
    };

    (folder / "locked").createDirectory();
    ::chmod ((folder / "locked").getFullPathName().toRawUTF8(), 0555);

    for (const auto& c : cases)
    {
        if (c.skipAsRoot && ::geteuid() == 0)
            continue; // root writes into a read-only folder anyway

        const auto result = PresetStore (c.presets).save (UserPreset ("Big Fuzz", withDrive (30.0f)), false);
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.what << ": " << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << c.what;
    }

    ::chmod ((folder / "locked").getFullPathName().toRawUTF8(), 0755);
    // The file made at the start is the only one left, so it was not replaced and no failed save
    // left a temporary file beside it.
    EXPECT_EQ (describe (filesBelow (folder.folder)), describe ({ "plain file" }));
}

// Two instances saving one name at the same moment: whoever renames last wins, and at no moment
// does a reader find anything but a whole preset.
TEST (PresetStore, ConcurrentSavesOfOneNameLeaveOneWholeFile)
{
    TemporaryFolder folder;
    const PresetStore store (folder / "Presets");
    // The file has to exist before the reader starts, or a search that came too early would count
    // as broken. Its drive of 1 lies outside the writers' range, so the last checks can tell that
    // it was replaced.
    ASSERT_TRUE (store.save (UserPreset ("Shared", withDrive (1.0f)), false).wasOk());

    constexpr int writers = 4, savesEach = 50;
    std::atomic<bool> writing { true };
    std::atomic<int> failures { 0 }, reads { 0 }, broken { 0 };

    // The reader counts failures and leaves the judging to the main thread after the join. It runs
    // until told to stop, so its reads overlap the saves.
    std::thread reader ([&]
    {
        while (writing)
        {
            UserPreset preset;
            if (store.find ("Shared", preset).failed())
                ++broken;
            ++reads;
        }
    });

    std::vector<std::thread> threads;
    // The writer's number is captured by value, because the loop changes it while the threads run.
    // The rest is captured by reference and outlives them, as all are joined below.
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            // Writers 0 to 3 save drives of 10 to 13, each 50 times, which makes 200 overwrites of
            // one name.
            for (int i = 0; i < savesEach; ++i)
                if (store.save (UserPreset ("Shared", withDrive (10.0f + (float) w)), true).failed())
                    ++failures;
        });

    for (auto& thread : threads)
        thread.join();
    // Cleared after the writers have finished, so that reading goes on through the last save, and
    // before the reader is joined, which would otherwise wait forever.
    writing = false;
    reader.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (broken.load(), 0) << "of " << reads.load() << " reads while the saves ran";
    // Without a single read, the zero count of broken ones would prove nothing.
    EXPECT_GT (reads.load(), 0);

    UserPreset last;
    ASSERT_TRUE (store.find ("Shared", last).wasOk());
    // The drive must lie from 10 to below 14. The first save's 1 and the -1 of a missing drive
    // both fail here.
    EXPECT_GE (driveOf (last), 10.0f);
    EXPECT_LT (driveOf (last), 10.0f + (float) writers) << "one writer's preset, whole";
    EXPECT_EQ (describe (filesBelow (store.getFolder())), describe ({ "Shared.tolvapreset" })) << "no temporary file left";
}
