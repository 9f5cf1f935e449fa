// SPDX-License-Identifier: GPL-3.0-or-later
// The tolva command-line tool: renders files through the plug-in's processor, takes pictures of
// its editor and prints what a host sees. Everything runs the plug-in's own shared code.
#include "AliasingCommand.h"
#include "CommandLine.h"
#include "Console.h"
#include "DemoCommand.h"
#include "InfoCommand.h"
#include "InterruptScope.h"
#include "PresetCommand.h"
#include "RenderCommand.h"
#include "SnapshotCommand.h"

namespace
{
int runCommand (const tolva::cli::Invocation& invocation)
{
    using namespace tolva::cli;

    if (invocation.command == "render")
        return runRender (invocation);

    if (invocation.command == "snapshot")
        return runSnapshot (invocation);

    if (invocation.command == "preset")
        return runPreset (invocation);

    if (invocation.command == "demo")
        return runDemo (invocation);

    if (invocation.command == "aliasing")
        return runAliasing (invocation);

    return runInfo (invocation);
}
}

int main (int argc, char* argv[])
{
    using namespace tolva::cli;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    Invocation invocation;
    if (auto parsed = parseCommandLine (arguments, invocation); parsed.failed())
    {
        printError (parsed.getErrorMessage());
        return exitUsage;
    }

    if (invocation.command == "help")
        return printOut (helpText (invocation.helpTopic)), exitOk;

    if (invocation.command == "version")
        return printOut (versionText()), exitOk;

    // The processor's parameters and the editor's timers need the framework's message manager,
    // on this thread. Ctrl-C, SIGTERM and SIGHUP keep their default action (see InterruptScope):
    // only a command with a temporary file to remove holds them off, and only while it has one.
    juce::ScopedJuceInitialiser_GUI framework;

    const auto status = runCommand (invocation);

    // A command that a signal stopped has cleaned up; it now ends by that signal.
    endIfInterrupted();
    return status;
}
