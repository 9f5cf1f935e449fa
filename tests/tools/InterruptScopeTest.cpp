// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C and SIGTERM end every command of the built tool within a second, whatever it is doing
// at the time, and leave no temporary file behind.
#include "ToolTestSupport.h"
#include "InterruptScope.h"
#include "processor/FactoryPresets.h"
#include "processor/LoadedPreset.h"
#include "processor/UserPreset.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>

extern char** environ;

using namespace tolva::test;

namespace
{
constexpr double rate = 48000.0;

/** Where the tool is when the signal is sent. Each state is one it stays in for a good while, so
    the signal lands there even on a loaded machine. */
enum class Busy
{
    writingTemporaryFile,   // a hidden temporary file below the folder has audio in it
    stalledRead,            // a read of the stalled file has begun (see preload/StalledReads.cpp)
    printing,               // its main thread waits in write() on stdout or stderr, a pipe that is full
    inMessageLoop,          // its main thread waits in poll(), the framework's message loop running
    computing               // it has spent 50 ms of processor time, or waits printing as above
};

/** The system call the process's main thread waits in, and that call's first argument; -1 when it
    is running or the kernel does not say. */
std::pair<long, long> blockedCallOf (pid_t pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/syscall");
    std::string number, argument;
    file >> number >> argument;
    if (number.empty() || ! std::isdigit ((unsigned char) number[0]))
        return { -1, -1 };
    return { std::stol (number), argument.empty() ? -1 : std::stol (argument, nullptr, 16) };
}

/** The processor time the process has used, user and system, in milliseconds. */
double processorMillisecondsOf (pid_t pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces, start at the last ')'.
    std::istringstream fields (text.substr (text.rfind (')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index)
    {
        if (index == 14)
            user = std::stol (field);
        if (index == 15)
        {
            system = std::stol (field);
            break;
        }
    }
    return 1000.0 * (double) (user + system) / (double) ::sysconf (_SC_CLK_TCK);
}

bool waitsPrinting (pid_t pid)
{
    const auto [call, fd] = blockedCallOf (pid);
    return call == SYS_write && (fd == STDOUT_FILENO || fd == STDERR_FILENO);
}

bool waitsInMessageLoop (pid_t pid)
{
    const auto call = blockedCallOf (pid).first;
#ifdef SYS_poll
    if (call == SYS_poll)
        return true;
#endif
    return call == SYS_ppoll;
}

bool holdsHiddenFileWithData (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*", juce::File::findFiles))
        if (entry.getFileSize() > 0)
            return true;
    return false;
}

/** A pipe whose buffer is full and that nobody reads: whatever the tool prints there waits for ever. */
struct FullPipe
{
    FullPipe()
    {
        if (::pipe2 (ends, O_CLOEXEC) != 0)
            return;
        ::fcntl (ends[1], F_SETPIPE_SZ, 4096);
        ::fcntl (ends[1], F_SETFL, O_NONBLOCK);
        const char bytes[512] {};
        while (::write (ends[1], bytes, sizeof (bytes)) > 0) {}
        ::fcntl (ends[1], F_SETFL, 0);    // the flag belongs to the pipe, which the tool shares
    }

    ~FullPipe()
    {
        for (auto fd : ends)
            if (fd >= 0)
                ::close (fd);
    }

    int ends[2] { -1, -1 };
};

/** The built tool, started as a shell would start it (the three signals at their default action,
    none blocked, whatever this process inherited), with its output going to `outputFd`. Killed if
    it is still running when the object goes. */
class RunningTool
{
public:
    RunningTool (const juce::StringArray& arguments, const std::vector<std::pair<std::string, std::string>>& variables,
                 int outputFd)
    {
        std::vector<std::string> words { TOLVA_TOOL_PATH };
        for (const auto& argument : arguments)
            words.push_back (argument.toStdString());

        std::vector<std::string> environment;
        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto name = text.substr (0, text.find ('='));
            if (std::none_of (variables.begin(), variables.end(), [&] (const auto& v) { return v.first == name; }))
                environment.push_back (text);
        }
        for (const auto& [name, value] : variables)
            environment.push_back (name + "=" + value);

        const auto pointers = [] (std::vector<std::string>& strings)
        {
            std::vector<char*> list;
            for (auto& text : strings)
                list.push_back (text.data());
            list.push_back (nullptr);
            return list;
        };
        auto argv = pointers (words);
        auto envp = pointers (environment);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2 (&actions, outputFd, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2 (&actions, outputFd, STDERR_FILENO);

        posix_spawnattr_t attributes;
        ::posix_spawnattr_init (&attributes);
        sigset_t byDefault, none;
        sigemptyset (&byDefault);
        for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&byDefault, signalNumber);
        sigemptyset (&none);
        ::posix_spawnattr_setsigdefault (&attributes, &byDefault);
        ::posix_spawnattr_setsigmask (&attributes, &none);
        ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        if (::posix_spawn (&pid, TOLVA_TOOL_PATH, &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;

        ::posix_spawnattr_destroy (&attributes);
        ::posix_spawn_file_actions_destroy (&actions);
    }

    ~RunningTool()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }

    RunningTool (const RunningTool&) = delete;
    RunningTool& operator= (const RunningTool&) = delete;

    /** Reaps the process once it has ended; false while it runs. */
    bool isRunning()
    {
        if (pid <= 0 || ended)
            return false;
        ended = ::waitpid (pid, &status, WNOHANG) == pid;
        return ! ended;
    }

    /** Polls until `condition` holds (true) or the process ended or the time ran out (false). */
    template <typename Condition>
    bool waitUntil (Condition condition, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (isRunning() && std::chrono::steady_clock::now() < deadline)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    }

    /** A thread of the process other than its main one, or 0 when it has none. */
    pid_t anotherThread() const
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/task"), false, "*",
                                                                juce::File::findDirectories))
            if (const auto tid = entry.getFile().getFileName().getIntValue(); tid != pid)
                return tid;
        return 0;
    }

    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};

/** One command, started on what keeps it busy and given a signal there. */
struct Case
{
    juce::StringArray arguments;    // {ROOT} is the test's folder, {PRESETS} the tool's preset folder in it
    int signalNumber;
    Busy busy;
    const char* stalled;            // the file whose reads never return, or nullptr
    bool fullOutput;                // stdout and stderr are a full pipe, so the command cannot finish
    bool toAnotherThread;           // the signal goes to a thread other than the main one
    juce::StringArray gone;         // files below {ROOT} that must not be there afterwards
    const char* what;
};

juce::String expand (const juce::String& text, const TemporaryFolder& folder)
{
    return text.replace ("{PRESETS}", (folder / "data/TOLVA/Presets").getFullPathName())
               .replace ("{ROOT}", folder.folder.getFullPathName());
}

/** The inputs every case may use: a long WAV, a folder of three for a batch, a good preset in the
    tool's preset folder and another one anywhere, and an empty folder for the outputs. False,
    with the failure reported, when one cannot be made. */
bool makeInputs (const Case& c, const TemporaryFolder& folder)
{
    const auto uses = [&] (const char* text) { return c.arguments.joinIntoString (" ").contains (text); };
    const auto made = [] (bool done, const char* what)
    {
        if (! done)
            ADD_FAILURE() << "cannot make " << what;
        return done;
    };

    // At one sample a block and 16x, even a fast machine takes seconds over these.
    if (uses ("in.wav") && ! made (writeAudio (folder / "in.wav", testSignal (2, 60 * (int) rate, rate), rate, 16), "in.wav"))
        return false;
    if (! made ((folder / "batch").createDirectory().wasOk(), "batch"))
        return false;
    if (uses ("batch"))
        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            if (! made (writeAudio ((folder / "batch").getChildFile (name), testSignal (2, 20 * (int) rate, rate), rate, 16), name))
                return false;

    const auto presetText = tolva::UserPreset ("Stalled", tolva::LoadedPreset::valuesOf (tolva::factoryPresets[1])).toFileText();
    const auto presets = juce::File (expand ("{PRESETS}", folder));
    return made (presets.createDirectory().wasOk(), "the preset folder")
           && made (presets.getChildFile ("Stalled.tolvapreset").replaceWithText (presetText), "Stalled.tolvapreset")
           && made ((folder / "mailed.tolvapreset").replaceWithText (presetText), "mailed.tolvapreset")
           && made ((folder / "out").createDirectory().wasOk(), "out");
}

/** What is left below the folder that should not be: temporary files, and the case's `gone` files. */
juce::StringArray leftovers (const Case& c, const TemporaryFolder& folder)
{
    juce::StringArray found;
    for (const auto& path : filesBelow (folder.folder))
        if (path.fromLastOccurrenceOf ("/", false, false).startsWith ("."))
            found.add (path);
    for (const auto& path : c.gone)
        if (juce::File (expand (path, folder)).exists())
            found.add (path);
    return found;
}

/** The exit status as a shell shows it: 128 + the signal's number for a process a signal ended. */
int shellStatus (int status)
{
    return WIFSIGNALED (status) ? 128 + WTERMSIG (status) : WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

/** Starts the case's command, waits until it is busy as the case says, sends the signal and checks
    that the command ends by it within a second, leaving nothing behind. */
void interrupt (const Case& c, const TemporaryFolder& folder)
{
    SCOPED_TRACE (c.what);
    if (! makeInputs (c, folder))
        return;

    juce::StringArray arguments;
    for (const auto& argument : c.arguments)
        arguments.add (expand (argument, folder));

    std::vector<std::pair<std::string, std::string>> variables {
        { "XDG_DATA_HOME", (folder / "data").getFullPathName().toStdString() },
        { "XDG_CONFIG_HOME", (folder / "config").getFullPathName().toStdString() },
    };
    const auto mark = folder / "stalled-read-began";
    if (c.stalled != nullptr)
    {
        // The sanitizers' runtime wants to come first; the preloaded file stands before it.
        const auto* sanitizerOptions = std::getenv ("ASAN_OPTIONS");
        variables.push_back ({ "LD_PRELOAD", TOLVA_STALLED_READS_PATH });
        variables.push_back ({ "TOLVA_STALLED_FILE", expand (c.stalled, folder).toStdString() });
        variables.push_back ({ "TOLVA_STALLED_MARK", mark.getFullPathName().toStdString() });
        variables.push_back ({ "ASAN_OPTIONS", std::string (sanitizerOptions != nullptr ? sanitizerOptions : "")
                                                   + ":verify_asan_link_order=0" });
    }

    FullPipe fullPipe;
    const auto log = folder / "output.txt";
    const auto logFd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE (logFd, 0);
    ASSERT_GE (fullPipe.ends[1], 0);

    RunningTool tool (arguments, variables, c.fullOutput ? fullPipe.ends[1] : logFd);
    ::close (logFd);
    ASSERT_GT (tool.pid, 0) << "could not start " TOLVA_TOOL_PATH;

    const auto busy = [&]
    {
        if (c.toAnotherThread && tool.anotherThread() == 0)
            return false;

        switch (c.busy)
        {
            case Busy::writingTemporaryFile: return holdsHiddenFileWithData (folder.folder);
            case Busy::stalledRead:          return mark.exists();
            case Busy::printing:             return waitsPrinting (tool.pid);
            case Busy::inMessageLoop:        return waitsInMessageLoop (tool.pid);
            case Busy::computing:            return processorMillisecondsOf (tool.pid) >= 50.0 || waitsPrinting (tool.pid);
        }
        return false;
    };
    // Generous: a loaded machine may take long to start the tool and read its inputs.
    ASSERT_TRUE (tool.waitUntil (busy, 60.0)) << "the tool ended, or never got busy; it printed:\n" << log.loadFileAsString();

    pid_t target = tool.pid;
    if (c.toAnotherThread)
    {
        target = tool.anotherThread();
        ASSERT_NE (target, 0) << "the tool runs no second thread";
    }

    const auto sent = std::chrono::steady_clock::now();
    if (c.toAnotherThread)
        ASSERT_EQ (::syscall (SYS_tgkill, tool.pid, target, c.signalNumber), 0);
    else
        ASSERT_EQ (::kill (tool.pid, c.signalNumber), 0);

    tool.waitUntil ([] { return false; }, 10.0);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - sent).count();
    ASSERT_FALSE (tool.isRunning()) << "still running 10 s after the signal; it printed:\n" << log.loadFileAsString();

    EXPECT_LE (seconds, 1.0) << "it printed:\n" << log.loadFileAsString();
    EXPECT_EQ (shellStatus (tool.status), 128 + c.signalNumber) << "it printed:\n" << log.loadFileAsString();
    EXPECT_TRUE (WIFSIGNALED (tool.status)) << "tolva ends by the signal itself, so a script running it stops too";
    EXPECT_EQ (leftovers (c, folder), juce::StringArray()) << "it printed:\n" << log.loadFileAsString();

    // A batch keeps the files that finished: whatever it left is complete.
    for (const auto& path : filesBelow (folder / "out"))
    {
        if (const auto input = (folder / "batch").getChildFile (path); input.existsAsFile())
        {
            EXPECT_EQ (readAudio ((folder / "out").getChildFile (path)).samples.getNumSamples(), readAudio (input).samples.getNumSamples())
                << path << " is not complete";
        }
    }
}
}

TEST (InterruptScope, EveryCommandEndsByTheSignalWithinASecond)
{
    const juce::StringArray longRender { "--block", "1", "--render-oversampling", "16x" };
    const auto with = [] (juce::StringArray words, const juce::StringArray& more) { words.addArray (more); return words; };
    const auto* mailed = "{ROOT}/mailed.tolvapreset";
    const auto* stalledPreset = "{PRESETS}/Stalled.tolvapreset";

    const Case cases[] = {
        { with ({ "render", "{ROOT}/in.wav", "{ROOT}/out/out.wav" }, longRender), SIGINT, Busy::writingTemporaryFile,
          nullptr, false, false, { "{ROOT}/out/out.wav" }, "Ctrl-C stops a render at its next block; OUT is not written" },
        { with ({ "render", "{ROOT}/in.wav", "{ROOT}/out/out.wav" }, longRender), SIGTERM, Busy::writingTemporaryFile,
          nullptr, false, false, { "{ROOT}/out/out.wav" }, "SIGTERM does the same with 143" },
        { with ({ "render", "{ROOT}/batch", "--out-dir", "{ROOT}/out", "--jobs", "2" }, longRender), SIGTERM,
          Busy::writingTemporaryFile, nullptr, false, true, {},
          "a batch stops its files under way, whichever of its threads takes the signal" },
        { { "render", "{ROOT}/in.wav", "{ROOT}/out/out.wav", "--preset-file", mailed }, SIGTERM, Busy::stalledRead, mailed,
          false, false, { "{ROOT}/out/out.wav" }, "a render stuck reading its preset file ends at once" },
        { { "snapshot", "{ROOT}/out/editor.png", "--preset-file", mailed }, SIGINT, Busy::stalledRead, mailed, false, false,
          { "{ROOT}/out/editor.png" }, "a snapshot stuck reading its preset file ends at once" },
        { { "snapshot", "{ROOT}/out/editor.png" }, SIGINT, Busy::inMessageLoop, nullptr, true, true,
          { "{ROOT}/out/editor.png" }, "a snapshot ends from inside the message loop, whichever thread takes the signal" },
        { { "preset", "show", "Stalled" }, SIGINT, Busy::stalledRead, stalledPreset, false, false, {},
          "preset show stuck reading the preset file ends at Ctrl-C" },
        { { "preset", "show", "Stalled" }, SIGTERM, Busy::stalledRead, stalledPreset, false, false, {},
          "and at SIGTERM" },
        { { "preset", "list" }, SIGTERM, Busy::stalledRead, stalledPreset, false, false, {},
          "preset list stuck reading a file of the folder" },
        { { "preset", "save", "New", "--preset-file", mailed }, SIGINT, Busy::stalledRead, mailed, false, false,
          { "{PRESETS}/New.tolvapreset" }, "preset save stuck reading the preset it starts from saves nothing" },
        { { "preset", "delete", "Stalled" }, SIGTERM, Busy::printing, nullptr, true, false,
          { "{PRESETS}/Stalled.tolvapreset" }, "preset delete waiting to print that it deleted" },
        { { "info" }, SIGINT, Busy::stalledRead, stalledPreset, false, false, {}, "info stuck reading a preset" },
        { { "demo", "{ROOT}/out/demo.wav" }, SIGTERM, Busy::printing, nullptr, true, false, {},
          "demo waiting to print what it wrote" },
        { { "aliasing", "{ROOT}/out/aliasing.png" }, SIGINT, Busy::computing, nullptr, true, false, {},
          "aliasing while it measures" },
        { { "--help" }, SIGINT, Busy::printing, nullptr, true, false, {}, "help waiting to print its page" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        interrupt (c, folder);
    }
}

// A preset whose drive value holds 900,000 digits keeps the reader busy, or gets it refused; either
// way Ctrl-C ends `preset show` at once. Its output goes to a full pipe, so the command cannot end
// by itself first.
TEST (InterruptScope, PresetShowOfAHugeValueEndsAtCtrlC)
{
    TemporaryFolder folder;
    const auto presets = folder / "data/TOLVA/Presets";
    ASSERT_TRUE (presets.createDirectory());
    const auto text = tolva::UserPreset ("Huge", tolva::LoadedPreset::valuesOf (tolva::factoryPresets[0])).toFileText();
    const auto drive = text.fromFirstOccurrenceOf ("drive=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (drive.isNotEmpty()) << text;
    ASSERT_TRUE (presets.getChildFile ("Huge.tolvapreset")
                     .replaceWithText (text.replace ("drive=\"" + drive + "\"",
                                                     "drive=\"" + juce::String::repeatedString ("9", 900000) + "\"")));

    const Case huge { { "preset", "show", "Huge" }, SIGINT, Busy::computing, nullptr, true, false, {},
                      "preset show of a 900,000-digit drive value" };
    interrupt (huge, folder);
}

// The handler is in place from the first scope to the end of the last, and then what was there
// before comes back; a signal that was ignored (nohup) is never taken over.
TEST (InterruptScope, HoldsTheSignalsOffOnlyWhileOneExists)
{
    const auto dispositionOf = [] (int signalNumber)
    {
        struct sigaction current {};
        ::sigaction (signalNumber, nullptr, &current);
        return current.sa_handler;
    };

    struct sigaction before[3] {}, set {};
    const int signals[] = { SIGINT, SIGTERM, SIGHUP };
    sigemptyset (&set.sa_mask);
    for (int i = 0; i < 3; ++i)
    {
        set.sa_handler = signals[i] == SIGHUP ? SIG_IGN : SIG_DFL;
        ::sigaction (signals[i], &set, &before[i]);
    }

    {
        const tolva::cli::InterruptScope outer;
        EXPECT_NE (dispositionOf (SIGINT), SIG_DFL);
        EXPECT_NE (dispositionOf (SIGTERM), SIG_DFL);
        EXPECT_EQ (dispositionOf (SIGHUP), SIG_IGN) << "an ignored signal stays ignored";
        {
            const tolva::cli::InterruptScope inner;
        }
        EXPECT_NE (dispositionOf (SIGINT), SIG_DFL) << "the outer scope still holds it";
    }
    EXPECT_EQ (dispositionOf (SIGINT), SIG_DFL);
    EXPECT_EQ (dispositionOf (SIGTERM), SIG_DFL);
    EXPECT_EQ (dispositionOf (SIGHUP), SIG_IGN);
    EXPECT_FALSE (tolva::cli::interruptRequested());

    for (int i = 0; i < 3; ++i)
        ::sigaction (signals[i], &before[i], nullptr);
}
