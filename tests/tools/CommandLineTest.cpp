// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolTestSupport.h"

using namespace tolva::test;

namespace
{
// Runs the tool with help and version arguments and checks the text and exit code that come back.
// The list below drives two of the tests: one asks each command for its help in three ways and
// compares the answers, the other looks up the option lines of that help on the whole page. The
// remaining tests work from tables or flags of their own. No test keeps anything for another, so
// their order does not matter. A command left out of the list gets neither check.
const char* const everyCommand[] = { "render", "snapshot", "preset", "demo", "info", "aliasing", "help" };

// Stops at the first line over 80 characters and hands it back in `longest` for the failure
// message; when all lines fit, `longest` stays as it was. A line of exactly 80 passes, one of 81
// does not.
bool linesFitTheTerminal (const juce::String& text, juce::String& longest)
{
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.length() > 80)
            return longest = line, false;
    return true;
}
}

TEST (CommandLine, EachCommandHasItsOwnHelp)
{
    // Three ways to ask, one answer: the command's own usage, not the whole page.
    for (const auto* command : everyCommand)
    {
        const auto asFlag = runTool ({ command, "--help" });
        EXPECT_EQ (asFlag.exitCode, 0) << command;
        EXPECT_TRUE (asFlag.output.startsWith (juce::String ("Usage: tolva ") + command)) << command << ":\n" << asFlag.output;
        EXPECT_FALSE (asFlag.output.contains ("Commands:")) << command << ": the whole page instead of its own help";

        const auto shortFlag = runTool ({ command, "-h" });
        EXPECT_EQ (shortFlag.exitCode, 0) << command;
        // The whole text is compared, so what is checked on `asFlag` holds for the other two forms
        // as well.
        EXPECT_EQ (shortFlag.output, asFlag.output) << command << ": -h is --help";

        const auto asCommand = runTool ({ "help", command });
        EXPECT_EQ (asCommand.exitCode, 0) << command;
        EXPECT_EQ (asCommand.output, asFlag.output) << command << ": help COMMAND is COMMAND --help";

        juce::String longest;
        EXPECT_TRUE (linesFitTheTerminal (asFlag.output, longest)) << command << ": a line is wider than 80 columns: " << longest;
    }
}

TEST (CommandLine, WholeHelpPage)
{
    struct Case { juce::StringArray arguments; const char* what; };
    const Case cases[] = {
        { { "--help" }, "--help" },
        { { "-h" }, "-h" },
        { { "help" }, "help with no command" },
    };

    // The text the three forms are held against. The first case repeats the same arguments, so the
    // page must also come out the same twice.
    const auto page = runTool ({ "--help" }).output;
    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, 0) << c.what;
        EXPECT_EQ (run.output, page) << c.what;
    }

    // The page is every command's help in one: each option any command lists is explained there too,
    // and so are the exit codes. The manual page is made from it.
    EXPECT_TRUE (page.startsWith ("Usage: tolva COMMAND")) << page;
    for (const auto* command : everyCommand)
    {
        // The line break, the two spaces and the space after the name tie it to the start of a
        // row; a mention inside a sentence does not count.
        EXPECT_TRUE (page.contains (juce::String ("\n  ") + command + " ")) << command << " is missing from the page";
        for (const auto& line : juce::StringArray::fromLines (runTool ({ command, "--help" }).output))
        {
            // Only lines that open an option are looked up, each with whatever description stands
            // on it, so the wording must match in both places. Continuation lines are passed over.
            if (! line.startsWith ("  --"))
                continue;
            EXPECT_TRUE (page.contains (line)) << command << "'s option is not on the page: " << line;
        }
    }
    // The break before and the space after keep "0" from being found inside "130". 130 is 128 + 2
    // (SIGINT) and 143 is 128 + 15 (SIGTERM).
    for (const auto* code : { "\n  0 ", "\n  1 ", "\n  2 ", "\n  130 ", "\n  143 " })
    {
        EXPECT_TRUE (page.contains (code)) << "exit status" << code;
    }

    juce::String longest;
    EXPECT_TRUE (linesFitTheTerminal (page, longest)) << "a line is wider than 80 columns: " << longest;
}

TEST (CommandLine, HelpRequests)
{
    struct Case { juce::StringArray arguments; int exitCode; const char* startsWith; const char* what; };
    const Case cases[] = {
        { { "render", "in.wav", "out.wav", "--set", "drive=3", "--help" }, 0, "Usage: tolva render",
          "--help after arguments still shows the command's help and renders nothing" },
        { { "render", "--bogus", "--help" }, 0, "Usage: tolva render", "--help wins over a wrong option" },
        { { "help", "help" }, 0, "Usage: tolva help", "help has help of its own" },
        { { "help", "mangle" }, 2, "tolva: unknown command \"mangle\"; commands are render, snapshot",
          "an unknown command is refused, naming the commands" },
        { { "help", "--version" }, 2, "tolva: unknown command \"--version\"", "a flag is not a command" },
        { { "help", "render", "info" }, 2, "tolva: help takes one command name at most", "two commands at once" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what;
        EXPECT_TRUE (run.output.startsWith (c.startsWith)) << c.what << ":\n" << run.output;
        // Help runs to many lines, so only refusals are held to one; trimEnd drops the final line
        // break first.
        if (c.exitCode != 0)
        {
            EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << c.what << ": refused in one line";
        }
    }
}

TEST (CommandLine, VersionNamesTheReleaseAndTheLicence)
{
    for (const auto* flag : { "--version", "version" })
    {
        const auto run = runTool ({ flag });
        EXPECT_EQ (run.exitCode, 0) << flag;
        const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
        EXPECT_EQ (lines[0], "tolva " JucePlugin_VersionString) << flag << ": the first line is the name and the version alone";
        // Indexing a StringArray past its end gives an empty string, so a missing second line
        // fails here and does not crash.
        EXPECT_TRUE (lines[1].startsWith ("Copyright (C) ") && lines[1].endsWith (" Quarrin Industries")) << lines[1];
        EXPECT_TRUE (run.output.contains ("GPLv3+")) << run.output;
    }
}
