/*
 * Checks that a target file is replaced as a whole or not at all, and that an impossible target is
 * refused with a reason. The first test runs three endings of a write, each with and without an
 * old file, and looks at the folder twice: during the write, when the data must sit in a second
 * file, and afterwards, when at most the target may remain. The second test only opens, on targets
 * whose folder or name rules a write out.
 */
#include "AtomicFile.h"
#include "ToolTestSupport.h"

using tolva::cli::AtomicFile;
using tolva::cli::writeAtomically;
using tolva::test::TemporaryFolder;

namespace
{
// Picks the route a case takes: abandoned drives an AtomicFile by hand, the other two go through
// writeAtomically, whose result must be ok for committed alone.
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
        // A new folder for each case keeps the listings exact; one leftover name would upset the
        // counts below.
        TemporaryFolder folder;
        const auto target = folder / "out.bin";
        if (c.targetExists)
            target.replaceWithText ("old good contents");

        bool temporaryWasThere = false;
        const auto writeHalf = [&] (juce::OutputStream& stream)
        {
            stream.writeText ("new conte", false, false, nullptr);
            stream.flush();
            // The half-written data lives in a second file next to the target, never in it.
            temporaryWasThere = folder.fileNames().size() == (c.targetExists ? 2 : 1);
        };

        if (c.ending == Ending::abandoned)
        {
            // The scope matters: file is destroyed at the closing brace without a commit, so its
            // clean-up has run before the folder is checked.
            AtomicFile file (target);
            ASSERT_TRUE (file.open().wasOk()) << c.what;
            writeHalf (file.stream());
        }
        else
        {
            const auto result = writeAtomically (target, [&] (juce::OutputStream& stream)
            {
                writeHalf (stream);
                if (c.ending == Ending::writerFails)
                    return juce::Result::fail ("disk full");
                // Completes the text: "new conte" and "nts" make "new contents", so a target
                // holding just the first half would show.
                stream.writeText ("nts", false, false, nullptr);
                return juce::Result::ok();
            });
            EXPECT_EQ (result.wasOk(), c.ending == Ending::committed) << c.what;
        }

        EXPECT_TRUE (temporaryWasThere) << c.what;
        EXPECT_EQ (folder.fileNames(), (c.targetExists || c.ending == Ending::committed ? juce::StringArray { "out.bin" }
                                                                                      : juce::StringArray {}))
            << c.what << " (and no temporary file is left)";

        // A missing file reads as an empty string, so "" stands for no file here; the listing
        // above tells it from an empty one.
        const auto expected = c.ending == Ending::committed ? "new contents" : c.targetExists ? "old good contents" : "";
        EXPECT_EQ (target.loadFileAsString(), expected) << c.what;
    }
}

TEST (AtomicFile, OpenNamesWhyTheFolderCannotTakeTheFile)
{
    TemporaryFolder folder;
    (folder / "notAFolder").replaceWithText ("x");
    (folder / "aFolder").createDirectory();

    struct Case { juce::File target; const char* expected; const char* what; };
    const Case cases[] = {
        { (folder / "missing").getChildFile ("out.wav"), "does not exist", "the folder is missing" },
        { (folder / "notAFolder").getChildFile ("out.wav"), "does not exist", "the folder is a file" },
        { folder / "aFolder", "is a folder", "the target itself is a folder" },
        { juce::File ("/proc/tolva-atomic-test.wav"), "cannot create|not writable", "the folder takes no new files, even for root" },
    };

    for (const auto& c : cases)
    {
        AtomicFile file (c.target);
        const auto result = file.open();
        EXPECT_TRUE (result.failed()) << c.what;
        bool named = false;
        // The reasons are alternatives split at |: the /proc row may answer "cannot create" or
        // "not writable", and either one passes.
        for (const auto& reason : juce::StringArray::fromTokens (c.expected, "|", ""))
            named = named || result.getErrorMessage().contains (reason);
        EXPECT_TRUE (named) << c.what << ": " << result.getErrorMessage();
    }

    EXPECT_EQ (folder.fileNames(), (juce::StringArray { "aFolder", "notAFolder" })) << "nothing was created";
}
