// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/AtomicFile.h"
#include "support/TemporaryFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using tolva::AtomicFile;
using tolva::writeAtomically;
using tolva::test::filesBelow;
using tolva::test::TemporaryFolder;

namespace
{
// These tests write files through AtomicFile and writeAtomically into a fresh TemporaryFolder,
// then look at what is on the disk: contents, permission bits, links and leftover names. A direct
// write goes open, stream, commit, while writeAtomically takes the target and a writer whose
// Result decides whether the target changes. Table rows drive the loops, and the text in each row
// is printed when its check fails. The last test turns to createFolder, first one call at a time
// and then from several threads at once.
enum class Ending
{
    writerFails,   // the writer reports an error after writing part of the file
    abandoned,     // the process stops mid-write: the AtomicFile dies without a commit
    committed
};
}

TEST (AtomicFile, TargetChangesOnlyWhenTheWriteCompletes)
{
    struct Case { bool targetExists; Ending ending; const char* what; };
    const Case cases[] = {
        { false, Ending::writerFails, "a failing writer leaves no file behind" },
        { true, Ending::writerFails, "a failing writer leaves the old good file as it was" },
        { false, Ending::abandoned, "an interrupted write leaves no file behind" },
        { true, Ending::abandoned, "an interrupted write leaves the old good file as it was" },
        { false, Ending::committed, "a complete write creates the file" },
        { true, Ending::committed, "a complete write replaces the old file" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto target = folder / "out.bin";
        if (c.targetExists)
            target.replaceWithText ("old good contents");

        // Starts false and is set only inside the writer, so a writer that is not called at all
        // fails the check further down.
        bool temporaryWasThere = false;
        // Both ways of writing share this first half. It stops after "new conte", and only the
        // committed ending adds "nts" to make "new contents", so a partial file can be told from a
        // complete one.
        const auto writeHalf = [&] (juce::OutputStream& stream)
        {
            stream.writeText ("new conte", false, false, nullptr);
            // Pushes the text out of the stream's buffer, so that the folder is examined with a
            // partial file really on the disk.
            stream.flush();
            // The half-written data lives in a second file next to the target, never in it.
            temporaryWasThere = folder.fileNames().size() == (c.targetExists ? 2 : 1);
        };

        // This ending needs the class itself, because writeAtomically finishes the whole write
        // before it returns. The block ends without a commit, so the destructor has run before the
        // folder is listed below.
        if (c.ending == Ending::abandoned)
        {
            AtomicFile file (target);
            ASSERT_TRUE (file.open().wasOk()) << c.what;
            writeHalf (file.stream());
        }
        else
        {
            // The writer's own Result is what counts: a fail after the first half must come back
            // as a failed result and leave the target alone.
            const auto result = writeAtomically (target, [&] (juce::OutputStream& stream)
            {
                writeHalf (stream);
                if (c.ending == Ending::writerFails)
                    return juce::Result::fail ("disk full");
                stream.writeText ("nts", false, false, nullptr);
                return juce::Result::ok();
            });
            EXPECT_EQ (result.wasOk(), c.ending == Ending::committed) << c.what;
        }

        EXPECT_TRUE (temporaryWasThere) << c.what;
        // Comparing the whole list checks two things at once: that the target is there when it
        // should be, and that no second name stayed behind. An old file or a commit gives exactly
        // "out.bin".
        EXPECT_EQ (folder.fileNames(), (c.targetExists || c.ending == Ending::committed ? juce::StringArray { "out.bin" }
                                                                                      : juce::StringArray {}))
            << c.what << " (and no temporary file is left)";

        // The commit is asked about first, so it wins over an old file: with an existing target a
        // commit gives "new contents", the other two endings "old good contents".
        const auto expected = c.ending == Ending::committed ? "new contents" : c.targetExists ? "old good contents" : "";
        EXPECT_EQ (target.loadFileAsString(), expected) << c.what;
    }
}

TEST (AtomicFile, OpenNamesWhyTheFolderCannotTakeTheFile)
{
    TemporaryFolder folder;
    (folder / "notAFolder").replaceWithText ("x");
    (folder / "aFolder").createDirectory();
    // A pipe stands here for any file that is not one (a device such as /dev/null, a socket): the
    // rename would put a plain file in its place.
    ASSERT_EQ (::mkfifo ((folder / "aPipe").getFullPathName().toRawUTF8(), 0600), 0);
    // The link checks that open judges what a link leads to and not the link itself. The false
    // means that nothing already at that name is overwritten.
    ASSERT_TRUE ((folder / "aPipe").createSymbolicLink (folder / "linkToAPipe", false));

    // The expected text may hold several fragments separated by "|", and finding one of them in
    // the error message is enough.
    struct Case { juce::File target; const char* expected; const char* what; };
    const Case cases[] = {
        { (folder / "missing").getChildFile ("out.wav"), "does not exist", "the folder is missing" },
        { (folder / "notAFolder").getChildFile ("out.wav"), "does not exist", "the folder is a file" },
        { folder / "aFolder", "is a folder", "the target itself is a folder" },
        { folder / "aPipe", "not a file", "the target is a pipe, a device or a socket" },
        { folder / "linkToAPipe", "not a file", "the target is a link to a pipe" },
        { juce::File ("/proc/tolva-atomic-test.wav"), "cannot create|not writable", "the folder takes no new files, even for root" },
    };

    for (const auto& c : cases)
    {
        AtomicFile file (c.target);
        const auto result = file.open();
        EXPECT_TRUE (result.failed()) << c.what;
        bool named = false;
        // For example "cannot create|not writable" splits into two reasons, and a message with
        // either of them sets named to true.
        for (const auto& reason : juce::StringArray::fromTokens (c.expected, "|", ""))
            named = named || result.getErrorMessage().contains (reason);
        EXPECT_TRUE (named) << c.what << ": " << result.getErrorMessage();
    }

    // These four are exactly the entries made above, so a refused open may leave neither a
    // temporary file nor the missing folder behind.
    EXPECT_EQ (folder.fileNames(), (juce::StringArray { "aFolder", "aPipe", "linkToAPipe", "notAFolder" })) << "nothing was created";

    // The list of names cannot show this: a plain file renamed over the pipe would have the same
    // name. Only the file type from stat tells them apart.
    struct stat pipe {};
    EXPECT_TRUE (::stat ((folder / "aPipe").getFullPathName().toRawUTF8(), &pipe) == 0 && S_ISFIFO (pipe.st_mode))
        << "the pipe is still a pipe";
}

namespace
{
// Uses lstat, so a link would report its own bits and not those of the file it names. The mask
// 07777 drops the file type and keeps the permission bits: 0100600 becomes 0600. A file that
// cannot be examined gives 0.
mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (mode_t) (info.st_mode & 07777) : (mode_t) 0;
}
}

// Replacing a file must change nothing but its contents: not who may read it, and not a link
// the user made to it.
TEST (AtomicFile, ReplacingAFileKeepsItsPermissionsAndLinks)
{
    // The umask can only be read by setting it, so it is set to 022 for a moment and put back at
    // once. It belongs to the whole process, which is why the old value must be restored straight
    // away.
    const auto umask = [] { const auto old = ::umask (022); ::umask (old); return old; }();

    struct Case
    {
        mode_t mode;             // the file the target names, 0: no such file
        const char* target;      // what the writer is given
        const char* link;        // when not null, `target` is a link with this text
        const char* secondLink;  // when not null, the link names another link with this text
        const char* replaced;    // the file that gets the new contents
        const char* what;
    };
    // The 0666 row shows why the bits must be set explicitly: a file merely created with 0666
    // under a umask of 022 ends up as 0644.
    const Case cases[] = {
        { 0600, "out.bin", nullptr, nullptr, "out.bin", "a private file stays private" },
        { 0640, "out.bin", nullptr, nullptr, "out.bin", "a group-readable file keeps exactly its bits" },
        { 0666, "out.bin", nullptr, nullptr, "out.bin", "a shared file stays writable for all, whatever the umask" },
        { 0755, "out.bin", nullptr, nullptr, "out.bin", "an executable stays executable" },
        { 0, "out.bin", nullptr, nullptr, "out.bin", "a new file gets the usual permissions less the umask" },
        { 0600, "link.bin", "sub/real.bin", nullptr, "sub/real.bin", "a relative link stays a link to the replaced file" },
        { 0640, "link.bin", "{DIR}/sub/real.bin", nullptr, "sub/real.bin", "an absolute link stays a link" },
        { 0600, "link.bin", "middle.bin", "sub/real.bin", "sub/real.bin", "a chain of links ends at the replaced file" },
        { 0, "link.bin", "sub/real.bin", nullptr, "sub/real.bin", "a link to a missing file creates the file it names" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        (folder / "sub").createDirectory();
        const auto dir = folder.folder.getFullPathName();
        const auto replaced = folder / c.replaced;

        // The chmod is needed because a newly made file gets bits that depend on the umask, and
        // the row asks for exact ones.
        if (c.mode != 0)
        {
            replaced.replaceWithText ("old contents");
            ASSERT_EQ (::chmod (replaced.getFullPathName().toRawUTF8(), c.mode), 0) << c.what;
        }
        // Builds the chain from its far end: middle.bin is made to point to sub/real.bin here, and
        // the next block makes link.bin point to middle.bin.
        if (c.secondLink != nullptr)
        {
            ASSERT_EQ (::symlink (c.secondLink, (folder / c.link).getFullPathName().toRawUTF8()), 0) << c.what;
        }
        if (c.link != nullptr)
        {
            // The plain symlink call stores the text as given, so a relative link stays relative
            // and is resolved from the folder that holds it. {DIR} stands for the temporary
            // folder's path, known only at run time.
            ASSERT_EQ (::symlink (juce::String (c.link).replace ("{DIR}", dir).toRawUTF8(),
                                  (folder / c.target).getFullPathName().toRawUTF8()), 0) << c.what;
        }
        // For a new file under a umask of 022 this gives 0666 & ~022 = 0644.
        const auto expectedMode = c.mode != 0 ? c.mode : (mode_t) (0666 & ~umask);
        const auto filesBefore = filesBelow (folder.folder);

        mode_t temporaryMode = 0;
        const auto result = writeAtomically (folder / c.target, [&] (juce::OutputStream& stream)
        {
            stream.writeText ("new contents", false, false, nullptr);
            // Looks through the subfolders too, since the temporary file may stand in "sub" beside
            // the file that a link leads to. It has to be examined inside the writer, because it
            // is gone after the commit.
            for (const auto& name : filesBelow (folder.folder))
                if (name.contains (".tolva-"))
                    temporaryMode = modeOf (folder / name);
            return juce::Result::ok();
        });
        ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();

        EXPECT_EQ (replaced.loadFileAsString(), "new contents") << c.what;
        EXPECT_EQ (modeOf (replaced), expectedMode) << c.what;
        // Keeps only the bits that the temporary file has beyond the expected ones. With 0640
        // expected, a temporary 0600 leaves 0 and passes, while 0644 leaves 0004 and fails.
        EXPECT_EQ (temporaryMode & ~expectedMode, 0u) << c.what << ": the half-written file was more open than the old one";
        if (c.link != nullptr)
        {
            EXPECT_TRUE ((folder / c.target).isSymbolicLink()) << c.what;
            // Compares the stored text of the link, so turning a relative link into an absolute
            // one would also fail.
            EXPECT_EQ ((folder / c.target).getNativeLinkedTarget(), juce::String (c.link).replace ("{DIR}", dir)) << c.what;
        }

        // Rows with mode 0 create the file, so its name is added when it was not there before. The
        // list is then sorted again, because the comparison depends on the order.
        auto expectedFiles = filesBefore;
        expectedFiles.addIfNotAlreadyThere (c.replaced);
        expectedFiles.sort (false);
        EXPECT_EQ (filesBelow (folder.folder), expectedFiles) << c.what << ": no temporary file is left anywhere";
    }
}

// The temporary file is always created new: whatever stands at a name the writer picks (a link
// someone planted, a file of someone else's) is never opened, and another name is taken. The
// names come from a seeded source here, so the test plants exactly the first one.
TEST (AtomicFile, NeverOpensWhatStandsAtItsTemporaryName)
{
    enum Planted { linkToAFile, plainFile, linkToNothing };
    struct Case { Planted planted; const char* what; };
    const Case cases[] = {
        { linkToAFile, "a link to a file elsewhere is not written through" },
        { plainFile, "a file already there is not truncated" },
        { linkToNothing, "a link to a missing file does not create that file" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto victim = folder / "victim.txt";
        victim.replaceWithText ("precious");

        // Both generators start from the same seed, so the first number drawn here is also the
        // first one that AtomicFile draws for its name.
        constexpr juce::int64 seed = 20261231;
        juce::Random predicted (seed);
        // This spelling has to match the way AtomicFile builds its names. If that changes, this
        // line must follow, or the planted entry no longer stands at the first name tried.
        const auto firstName = folder / (".out.wav.tolva-" + juce::String::toHexString (predicted.nextInt64()) + ".tmp");
        // Only the path is built here. The dangling link points to it, so the file would appear if
        // the link were opened for creating.
        const auto wouldBeCreated = folder / "created-through-the-link.txt";

        if (c.planted == plainFile)
            firstName.replaceWithText ("someone else's");
        else
            ASSERT_EQ (::symlink ((c.planted == linkToAFile ? victim : wouldBeCreated).getFullPathName().toRawUTF8(),
                                  firstName.getFullPathName().toRawUTF8()), 0) << c.what;

        AtomicFile out (folder / "out.wav", juce::Random (seed));
        ASSERT_TRUE (out.open().wasOk()) << c.what;
        EXPECT_NE (out.getTemporaryFile(), firstName) << c.what;
        out.stream().writeText ("new contents", false, false, nullptr);
        ASSERT_TRUE (out.commit().wasOk()) << c.what;

        EXPECT_EQ ((folder / "out.wav").loadFileAsString(), "new contents") << c.what;
        EXPECT_EQ (victim.loadFileAsString(), "precious") << c.what;
        EXPECT_FALSE (wouldBeCreated.exists()) << c.what;
        // A planted plain file is compared by its contents, a planted link by the path stored in
        // it, so a link that was replaced or redirected is noticed as well.
        EXPECT_EQ (c.planted == plainFile ? firstName.loadFileAsString() : firstName.getNativeLinkedTarget(),
                   c.planted == plainFile ? juce::String ("someone else's")
                                          : (c.planted == linkToAFile ? victim : wouldBeCreated).getFullPathName())
            << c.what << ": what was planted stays as it was";
    }
}

// Making the folders for a file: what is missing is made, parents too; a file in the way or a place
// that takes no folder fails with the reason; and processes (here threads) making the same folders
// at the same moment all succeed, as two instances saving their first preset at once must.
TEST (AtomicFile, CreateFolderMakesWhatIsMissingAndToleratesARace)
{
    TemporaryFolder folder;
    ASSERT_TRUE ((folder / "plain file").replaceWithText ("not a folder"));

    // A row without a reason expects success; the others expect a failure whose message contains
    // the reason. For "plain file/below" that reason names the parent in the way, not the folder
    // asked for.
    struct Case { juce::File made; juce::String reason; const char* what; };
    const Case cases[] = {
        { folder.folder, {}, "a folder that is there already" },
        { folder / "a/b/c", {}, "three missing levels" },
        { folder / "plain file", "a file stands at " + (folder / "plain file").getFullPathName(), "a file where the folder should be" },
        { folder / "plain file/below", "a file stands at " + (folder / "plain file").getFullPathName(), "a file where a parent should be" },
        { juce::File ("/proc/tolva-no-such-place/below"), "no such file or directory", "a place that takes no folder" },
    };

    for (const auto& c : cases)
    {
        const auto result = tolva::createFolder (c.made);
        if (c.reason.isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            EXPECT_TRUE (c.made.isDirectory()) << c.what;
        }
        else
        {
            EXPECT_TRUE (result.failed()) << c.what;
            EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.what << ": " << result.getErrorMessage();
        }
    }

    constexpr int makers = 8;
    for (int round = 0; round < 20; ++round)
    {
        // Each round uses a new name, so all three levels are missing again when the threads
        // start.
        const auto target = folder / ("race " + juce::String (round) + "/TOLVA/Presets");
        // A starting gate: every thread lowers the count once and then yields until it reaches 0,
        // so the eight calls begin as close together as possible.
        std::atomic<int> waiting { makers };
        std::atomic<int> failures { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < makers; ++t)
            threads.emplace_back ([&]
            {
                for (--waiting; waiting.load() > 0;)
                    std::this_thread::yield();
                if (tolva::createFolder (target).failed())
                    ++failures;
            });
        // The threads hold references to the counters and the target of this round, so all must be
        // joined before these go out of scope and before the results are read.
        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (failures.load(), 0) << "round " << round;
        EXPECT_TRUE (target.isDirectory()) << "round " << round;
    }
}
