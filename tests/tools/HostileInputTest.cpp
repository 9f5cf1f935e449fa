// SPDX-License-Identifier: GPL-3.0-or-later
// Long junk on the command line and hostile preset files, given to the tool as a user would.
#include "ToolTestSupport.h"
#include "processor/InputText.h"
#include "processor/PresetStore.h"
#include "support/HangGuard.h"
#include "support/HostileFiles.h"
#include "support/ScopedVariable.h"

using namespace tolva::test;

namespace
{
/** The tool's presets folder is this test's own, even when tests share a process. */
class HostileInput : public ::testing::Test
{
protected:
    TemporaryFolder dataHomeFolder;
    ScopedVariable dataHome { "XDG_DATA_HOME", dataHomeFolder.folder.getFullPathName().toRawUTF8() };
    TemporaryFolder folder;

    juce::String path (const char* name) const { return (folder / name).getFullPathName(); }
};

int countOf (const juce::String& text, juce::juce_wchar character)
{
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        count += *p == character ? 1 : 0;
    return count;
}
}

// Every option that quotes what it was given quotes at most 60 characters of it, then "…": an
// error line is its message and the start of the input, never the input.
TEST_F (HostileInput, ErrorLinesQuoteAtMostTheStartOfTheirInput)
{
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (1, 4410, 44100.0), 44100.0, 16));
    const auto in = path ("in.wav"), out = path ("out.wav");

    // As long as one argument may be (the system takes up to 128 kB), of a character that no
    // message and no temporary folder's name has.
    const auto junk = juce::String::repeatedString ("~", 100000);

    const juce::StringArray commandLines[] = {
        { "render", in, out, "--set", "drive=" + junk },
        { "render", in, out, "--set", "model=" + junk },
        { "render", in, out, "--set", "autoGain=" + junk },
        { "render", in, out, "--set", junk + "=1" },
        { "render", in, out, "--set", junk },
        { "render", in, out, "--preset", junk },
        { "render", in, out, "--block", junk },
        { "render", in, out, "--render-oversampling", junk },
        { "render", in, out, "--anti-aliasing", junk },
        { "render", in, "--out-dir", path ("batch"), "--jobs", junk },
        { "render", in, "--out-dir", path ("batch"), "--suffix", junk + "/" },
        { "render", in, out, "--" + junk },
        { "snapshot", path ("out.png"), "--scale", junk },
        { "snapshot", path ("out.png"), "--mode", junk },
        { junk },
        { "help", junk },
        { "preset", junk },
        { "preset", "list", junk },
        { "preset", "show", junk },
        { "preset", "delete", junk },
        { "preset", "save", "New", "--set", "drive=" + junk },
        { "render", in, out, "--bands", junk },
        { "render", in, out, "--bands", "2", "--crossover", junk },
        { "render", in, out, "--bands", "3", "--crossover", "200," + junk },
        { "render", in, out, "--bands", "2", "--band", junk },
        { "render", in, out, "--bands", "2", "--band", "2:" + junk },
        { "render", in, out, "--bands", "2", "--band", "2:" + junk + "=1" },
        { "render", in, out, "--bands", "2", "--band", "2:drive=" + junk },
        { "render", in, out, "--bands", "2", "--band", "2:model=" + junk },
        { "render", in, out, "--stereo", junk },
        { "render", in, out, "--stereo", "ms", "--focus", junk },
    };

    const HangGuard guard ("the tool's runs with long junk");
    for (const auto& arguments : commandLines)
    {
        const auto what = arguments.joinIntoString (" ").replace (junk, "JUNK");
        const auto run = runTool (arguments);
        const auto line = run.output.trimEnd();

        EXPECT_NE (run.exitCode, 0) << what;
        EXPECT_TRUE (line.startsWith ("tolva: ")) << what << ":\n" << line.substring (0, 300);
        EXPECT_FALSE (line.containsChar ('\n')) << what << ": one line";
        // "--~~~…" quotes the flag's dashes too.
        EXPECT_LE (countOf (line, '~'), tolva::InputText::maximumQuotedLength) << what << ": " << line.substring (0, 300);
        EXPECT_GE (countOf (line, '~'), tolva::InputText::maximumQuotedLength - 2) << what << ": " << line.substring (0, 300);
        EXPECT_TRUE (line.contains (juce::String::repeatedString ("~", 58) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"))))
            << what << ": " << line.substring (0, 300);
        EXPECT_LE (line.length() - countOf (line, '~'), 300) << what << ": the message itself is short";
    }

    EXPECT_EQ (folder.fileNames(), juce::StringArray { "in.wav" }) << "nothing written";
}

// A value too long to be one is refused as damaged whatever it holds, white space before a number
// too; within the bound the tool reads values as before.
TEST_F (HostileInput, AValueTooLongToBeOneIsRefusedAsDamaged)
{
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (1, 4410, 44100.0), 44100.0, 16));
    const auto in = path ("in.wav"), out = path ("out.wav");

    struct Case { juce::String value; int exitCode; const char* message; const char* what; };
    const Case cases[] = {
        { juce::String::repeatedString ("7", 100000), 2,
          "is refused as damaged (a value of 100000 characters); Drive takes 0.0 dB to 48.0 dB", "a 100,000-digit number" },
        { "0." + juce::String::repeatedString ("3", 100000), 2, "(a value of 100002 characters)", "a 100,000-digit fraction" },
        { juce::String::repeatedString (" ", 100000) + "12", 2, "(a value of 100002 characters)", "100,000 spaces before a number" },
        { juce::String::repeatedString ("&#x39;", 20000), 2, "(a value of 120000 characters)", "character references, as text" },
        { juce::String::repeatedString (" ", 200) + "12", 0, "", "white space within the bound: read as before" },
    };

    const HangGuard guard ("the tool's runs with long values");
    for (const auto& c : cases)
    {
        const auto run = runTool ({ "render", in, out, "--set", "drive=" + c.value });
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.output.substring (0, 300);
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << ": " << run.output.substring (0, 300);
    }
}

// A presets folder holding every hostile shape: each is left out of the list by name with its
// reason, and loading one fails in a line, at once, while the good preset beside them works.
TEST_F (HostileInput, HostilePresetsAreLeftOutAndRefusedInOneLine)
{
    const tolva::PresetStore store;
    ASSERT_EQ (runTool ({ "preset", "save", "Keeper", "--set", "drive=41.25" }).exitCode, 0);

    const auto hostile = hostileFiles (presetFrame());
    for (size_t i = 0; i < hostile.size(); ++i)
        ASSERT_TRUE (store.fileFor ("Hostile " + juce::String ((int) i).paddedLeft ('0', 2)).replaceWithText (hostile[i].text, false, false, nullptr));
    ASSERT_TRUE (writeAudio (folder / "in.wav", testSignal (1, 4410, 44100.0), 44100.0, 16));

    const HangGuard guard ("the tool's runs on hostile presets");

    const auto listed = runTool ({ "preset", "list" });
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_TRUE (listed.output.contains ("user     Keeper\n")) << listed.output;
    for (size_t i = 0; i < hostile.size(); ++i)
        EXPECT_TRUE (listed.output.contains ("tolva: left out Hostile " + juce::String ((int) i).paddedLeft ('0', 2) + ".tolvapreset: it "))
            << hostile[i].what << "\n" << listed.output;
    for (const auto& line : juce::StringArray::fromLines (listed.output))
        EXPECT_LE (line.length(), 150) << line.substring (0, 300);

    const auto info = runTool ({ "info" });
    EXPECT_EQ (info.exitCode, 0);
    EXPECT_TRUE (info.output.contains ("Keeper")) << info.output;

    for (size_t i = 0; i < hostile.size(); ++i)
    {
        const auto name = "Hostile " + juce::String ((int) i).paddedLeft ('0', 2);
        for (const auto& arguments : { juce::StringArray { "preset", "show", name },
                                       juce::StringArray { "render", path ("in.wav"), path ("out.wav"), "--preset-file", store.fileFor (name).getFullPathName() } })
        {
            const auto run = runTool (arguments);
            EXPECT_EQ (run.exitCode, 1) << hostile[i].what << ": " << run.output.substring (0, 300);
            EXPECT_TRUE (run.output.trimEnd().indexOfChar ('\n') < 0) << hostile[i].what;
            EXPECT_LE (run.output.length(), 300) << hostile[i].what << ": " << run.output.substring (0, 300);
        }
    }

    EXPECT_EQ (runTool ({ "preset", "show", "Keeper" }).exitCode, 0);
    EXPECT_EQ (folder.fileNames(), juce::StringArray { "in.wav" }) << "nothing rendered";
}
