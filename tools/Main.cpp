// SPDX-License-Identifier: GPL-3.0-or-later
// The tolva command-line tool: renders files through the plug-in's processor, takes pictures of
// its editor and prints what a host sees. Everything runs the plug-in's own shared code.
#include "AliasingCommand.h"
#include "CommandLine.h"
#include "Console.h"
#include "DemoCommand.h"
#include "InfoCommand.h"
#include "PresetCommand.h"
#include "RenderCommand.h"
#include "SnapshotCommand.h"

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
    // on this thread. Its own Ctrl-C handling is replaced by ours, which lets a command clean up.
    juce::ScopedJuceInitialiser_GUI framework;
    installInterruptHandler();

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
