// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/VirtualDesktop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs a private X display for a test by driving external programs as child processes. The
// constructor starts the X server, reads its display number from a pipe, then starts the window
// manager with its settings in a temporary folder and polls until that has announced itself.
// Launches go through spawn, which takes a whole environment and a choice of streams; run adds
// output capture and a timeout, while start leaves the process running. A failed step in the
// constructor sets the problem text and returns early, and the destructor copes with whatever had
// been started by then.
extern char** environ;

namespace tolva::test
{
namespace
{
using Environment = std::map<std::string, std::string>;

// Copies the process environment into a map, so that callers can override single variables before
// a launch. Each entry is split at its first equals sign: A=b=c gives the name A and the value
// b=c.
Environment currentEnvironment()
{
    Environment variables;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto equals = text.find ('=');
        if (equals != std::string::npos)
            variables[text.substr (0, equals)] = text.substr (equals + 1);
    }
    return variables;
}

/** Where a program's standard streams go; `extraFd` becomes descriptor 3 when it is set. */
struct Streams
{
    int output = -1;     // a descriptor for stdout and stderr, or -1 for /dev/null
    juce::File log;      // or a file they are appended to
    int extraFd = -1;
};

// Launches a program without a shell, so arguments need no quoting, and returns its process id, or
// -1 for an empty argument list or a failed launch. The caller must reap the process.
pid_t spawn (const juce::StringArray& arguments, const Environment& environment, const Streams& streams)
{
    if (arguments.isEmpty())
        return -1;

    std::vector<std::string> argumentText, environmentText;
    for (const auto& argument : arguments)
        argumentText.push_back (argument.toStdString());
    for (const auto& [name, value] : environment)
        environmentText.push_back (name + "=" + value);

    // These pointers lead into the strings above, so both string vectors must be complete first:
    // another push_back could move the strings and leave the pointers dangling.
    std::vector<char*> argv, envp;
    for (auto& text : argumentText)
        argv.push_back (text.data());
    argv.push_back (nullptr);
    for (auto& text : environmentText)
        envp.push_back (text.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    // With a descriptor given, only standard output reaches it and errors are dropped, so messages
    // on stderr can't mix with text that run's callers parse.
    if (streams.output >= 0)
    {
        posix_spawn_file_actions_adddup2 (&actions, streams.output, 1);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    else if (streams.log != juce::File())
    {
        const auto path = streams.log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // File actions are carried out in the order they were added, so descriptor 1 must be open
        // before it is copied to 2.
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    }

    // The copy made by dup2 doesn't inherit close-on-exec, so descriptor 3 stays open in the new
    // program while the original closes.
    if (streams.extraFd >= 0)
        posix_spawn_file_actions_adddup2 (&actions, streams.extraFd, 3);

    pid_t process = -1;
    const auto failed = posix_spawnp (&process, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? process : -1;
}

/** Asks a process to end, then makes it end, and reaps it. */
void terminate (pid_t process)
{
    // The check matters: kill with 0 would signal this process's own group, and with -1 every
    // process it may signal.
    if (process <= 0)
        return;

    ::kill (process, SIGTERM);
    if (VirtualDesktop::waitFor (process, 5000) == -1)
        VirtualDesktop::stop (process);
}

// Looks through the PATH folders for a file of that name, skipping relative and empty entries. It
// doesn't check that the file is executable.
bool onPath (const char* program)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (program).existsAsFile())
            return true;
    return false;
}
}

bool VirtualDesktop::hasTools()
{
    return onPath ("Xvfb") && onPath ("openbox") && onPath ("xdotool") && onPath ("xprop");
}

VirtualDesktop::VirtualDesktop()
{
    if (! hasTools())
    {
        problem = "Xvfb, openbox, xdotool or xprop is missing";
        return;
    }

    // The server picks a free display and writes its number into descriptor 3 once it takes clients.
    int numberPipe[2];
    if (::pipe2 (numberPipe, O_CLOEXEC) != 0)
    {
        problem = "no pipe";
        return;
    }
    const auto writeEnd = ::fcntl (numberPipe[1], F_DUPFD_CLOEXEC, 10); // never 3 itself, which exec would close
    ::close (numberPipe[1]);

    Streams serverStreams;
    serverStreams.extraFd = writeEnd;
    // Without -noreset the server would reset when its last client leaves, losing the root window
    // properties set below by short-lived xprop runs.
    server = spawn ({ "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-noreset", "-nolisten", "tcp" },
                    currentEnvironment(), serverStreams);
    ::close (writeEnd);

    std::string number;
    // This process has closed its own write end, so if the server dies early, read returns 0 and
    // the loop ends before the deadline. The number may come in pieces, hence the wait for a
    // newline: "12\n" becomes ":12".
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (server > 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd ready { numberPipe[0], POLLIN, 0 };
        if (::poll (&ready, 1, 100) <= 0)
            continue;
        char text[32];
        const auto got = ::read (numberPipe[0], text, sizeof (text));
        if (got <= 0)
            break;
        number.append (text, (size_t) got);
        if (number.find ('\n') != std::string::npos)
            break;
    }
    ::close (numberPipe[0]);

    const auto display = juce::String (number).trim();
    if (server <= 0 || display.isEmpty() || ! display.containsOnly ("0123456789"))
    {
        problem = "Xvfb did not start";
        return;
    }
    displayName = ":" + display;

    // The window manager's own settings and caches stay in a folder of this desktop's own.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tolva-desktop-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        problem = "no folder for the window manager";
        return;
    }
    home = juce::File (pattern);

    // The atoms a window of the framework looks up as it is made, there before any window manager's.
    run ({ "xprop", "-root", "-f", "WM_STATE", "32c", "-set", "WM_STATE", "0" });
    run ({ "xprop", "-root", "-f", "WM_PROTOCOLS", "32a", "-set", "WM_PROTOCOLS", "WM_DELETE_WINDOW" });

    juce::StringPairArray ownFolders;
    ownFolders.set ("HOME", home.getFullPathName());
    ownFolders.set ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName());
    ownFolders.set ("XDG_CACHE_HOME", home.getChildFile ("cache").getFullPathName());
    ownFolders.set ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName());
    windowManager = start ({ "openbox", "--sm-disable" }, ownFolders, home.getChildFile ("openbox.log"));

    // Ready once it has put its check window on the root window.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        // Up to 200 tries with 50 ms pauses give at least 10 seconds before giving up.
        if (windowManager > 0 && run ({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).output.contains ("window id"))
            return;
        juce::Thread::sleep (50);
    }
    problem = "openbox did not start: " + home.getChildFile ("openbox.log").loadFileAsString();
}

VirtualDesktop::~VirtualDesktop()
{
    // The window manager goes first, while its display still exists, and the folder last, once
    // nothing started here should write to it.
    terminate (windowManager);
    terminate (server);
    if (home != juce::File())
        home.deleteRecursively();
}

// Output is drained while the program runs, since a full pipe would block it. On a timeout the
// text read so far is kept and exitCode stays -1, as it does for a program ended by a signal.
VirtualDesktop::Finished VirtualDesktop::run (const juce::StringArray& arguments, int timeoutMs) const
{
    Finished finished;
    int outputPipe[2];
    if (::pipe2 (outputPipe, O_CLOEXEC) != 0)
        return finished;

    auto environment = currentEnvironment();
    environment["DISPLAY"] = displayName.toStdString();
    Streams streams;
    streams.output = outputPipe[1];
    const auto process = spawn (arguments, environment, streams);
    ::close (outputPipe[1]);

    std::string output;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (process > 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd ready { outputPipe[0], POLLIN, 0 };
        if (::poll (&ready, 1, 50) <= 0)
            continue;
        char text[4096];
        const auto got = ::read (outputPipe[0], text, sizeof (text));
        if (got <= 0)
            break;
        output.append (text, (size_t) got);
    }
    ::close (outputPipe[0]);

    if (process > 0)
    {
        // The unsigned difference turns negative when cast after the deadline: 1000 - 1030 gives
        // -30, raised to 0, which still allows one check.
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter());
        const auto status = waitFor (process, juce::jmax (0, left));
        if (status == -1)
            stop (process);
        else if (WIFEXITED (status))
            finished.exitCode = WEXITSTATUS (status);
    }

    finished.output = juce::String::fromUTF8 (output.data(), (int) output.size());
    return finished;
}

// The given variables are applied last, so they would win even over DISPLAY.
pid_t VirtualDesktop::start (const juce::StringArray& arguments, const juce::StringPairArray& environment, const juce::File& log) const
{
    auto variables = currentEnvironment();
    variables["DISPLAY"] = displayName.toStdString();
    for (const auto& name : environment.getAllKeys())
        variables[name.toStdString()] = environment[name].toStdString();

    Streams streams;
    streams.log = log;
    return spawn (arguments, variables, streams);
}

// Polls every 10 ms, checking the process before the clock, so a timeout of 0 still reaps one that
// has ended.
int VirtualDesktop::waitFor (pid_t process, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        int status = 0;
        const auto done = ::waitpid (process, &status, WNOHANG);
        if (done == process)
            return status;
        // A process that can't be waited for yields 0, which run decodes as a normal exit with
        // code 0.
        if (done < 0 && errno != EINTR)
            return 0;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return -1;
        juce::Thread::sleep (10);
    }
}

void VirtualDesktop::stop (pid_t process)
{
    if (process <= 0)
        return;
    ::kill (process, SIGKILL);
    int status = 0;
    while (::waitpid (process, &status, 0) < 0 && errno == EINTR)
    {
    }
}

// Takes the tokens starting with 0x after the first "#" in xprop's reply; with no "#" the list is
// empty.
juce::StringArray VirtualDesktop::clientWindows() const
{
    juce::StringArray windows;
    const auto listed = run ({ "xprop", "-root", "_NET_CLIENT_LIST" }).output;
    for (const auto& token : juce::StringArray::fromTokens (listed.fromFirstOccurrenceOf ("#", false, false), ", \n", {}))
        if (token.startsWith ("0x"))
            windows.add (token);
    return windows;
}
} // namespace tolva::test
