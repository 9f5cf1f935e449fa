// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchRender.h"
#include "ToolTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

using namespace tolva::test;

namespace
{
constexpr double rate = 44100.0;

juce::StringArray expanded (const juce::StringArray& arguments, const juce::File& folder)
{
    juce::StringArray result;
    for (const auto& argument : arguments)
        result.add (argument.replace ("{DIR}", folder.getFullPathName()));
    return result;
}
}

// Six files of every kind the tool reads, rendered as a batch on four threads with a preset that
// oversamples (so latency is compensated in every job), and then one by one: the same bytes.
TEST (BatchRender, OutputsAreBitIdenticalToRenderingEachFileAlone)
{
    TemporaryFolder folder;
    struct Source { const char* name; int channels, samples; double sampleRate; int bits; float peak; };
    const Source sources[] = {
        { "a.wav", 2, 10000, 44100.0, 24, 0.9f }, { "b.wav", 1, 7000, 48000.0, 16, 0.9f },
        { "c.aiff", 2, 5000, 96000.0, 24, 0.5f }, { "d.wav", 2, 9000, 44100.0, 32, 1.2f },
        { "e.wav", 1, 3000, 22050.0, 8, 0.7f },   { "f.wav", 2, 20000, 44100.0, 16, 0.3f },
    };
    ASSERT_TRUE ((folder / "in").createDirectory().wasOk());
    for (const auto& s : sources)
        ASSERT_TRUE (writeAudio (folder / (juce::String ("in/") + s.name), testSignal (s.channels, s.samples, s.sampleRate, s.peak), s.sampleRate, s.bits));

    const juce::StringArray settings { "--preset", "Deep Fry", "--set", "oversampling=4x", "--block", "100" };
    auto batchArguments = juce::StringArray { "render", (folder / "in").getFullPathName(), "--out-dir",
                                              (folder / "batch").getFullPathName(), "--suffix", "-fried", "--jobs", "4" };
    batchArguments.addArray (settings);
    const auto batch = runTool (batchArguments);
    ASSERT_EQ (batch.exitCode, 0) << batch.output;

    const auto lines = juce::StringArray::fromLines (batch.output.trim());
    EXPECT_EQ (lines.size(), 7) << "a line per file and a total:\n" << batch.output;
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("rendered 6 of 6 files")) << batch.output;
    EXPECT_TRUE (lines[lines.size() - 1].contains ("4 jobs")) << batch.output;

    ASSERT_TRUE ((folder / "alone").createDirectory().wasOk());
    for (const auto& s : sources)
    {
        const auto name = juce::File (s.name).getFileNameWithoutExtension() + "-fried.wav";
        auto arguments = juce::StringArray { "render", (folder / (juce::String ("in/") + s.name)).getFullPathName(),
                                             (folder / ("alone/" + name)).getFullPathName() };
        arguments.addArray (settings);
        const auto alone = runTool (arguments);
        ASSERT_EQ (alone.exitCode, 0) << s.name << ": " << alone.output;

        EXPECT_TRUE (batch.output.contains ("rendered " + name + ": ")) << s.name << ": its own summary line";
        EXPECT_GT ((folder / ("batch/" + name)).getSize(), 44) << s.name;
        EXPECT_EQ (contentsOf (folder / ("batch/" + name)), contentsOf (folder / ("alone/" + name)))
            << s.name << ": the batch's output differs from rendering the file alone";
    }
}

// What a batch takes from its command line: which files, which names, and when it refuses to
// start. {DIR} is the row's own folder, laid out as
//   lib/a.wav lib/b.aiff lib/.hidden.wav lib/notes.txt lib/sub/c.wav   other/a.wav
//   pair/x.wav pair/x.aiff   empty/
// "existing" is a file in out/ before the run; refusals must leave out/ as it was.
TEST (BatchRender, ChoosesFilesAndNamesAndRefusesWhatWouldGoWrong)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* existing;
        int exitCode;
        juce::StringArray outputs;     // below out/, after the run
        juce::StringArray mentions;
        const char* what;
    };
    const Case cases[] = {
        { { "{DIR}/lib", "--out-dir", "{DIR}/out" }, nullptr, 0, { "a.wav", "b.wav" }, { "rendered 2 of 2 files" },
          "a folder is its WAV and AIFF files; hidden files, other files and subfolders are left out" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out", "--recursive" }, nullptr, 0, { "a.wav", "b.wav", "sub/c.wav" },
          { "rendered 3 of 3 files", "rendered sub/c.wav: " }, "--recursive takes the subfolders, and out/ mirrors them" },
        { { "{DIR}/lib/a.wav", "{DIR}/lib/b.aiff", "--out-dir", "{DIR}/out", "--suffix", " (warm)" }, nullptr, 0,
          { "a (warm).wav", "b (warm).wav" }, {}, "the suffix goes before the extension, and an AIFF input gives a .wav" },
        { { "{DIR}/lib/a.wav", "--out-dir", "{DIR}/out/new/deeper" }, nullptr, 0, { "new/deeper/a.wav" }, { "rendered 1 of 1 files" },
          "a missing out folder is made" },
        { { "{DIR}/lib/a.wav", "{DIR}/other/a.wav", "--out-dir", "{DIR}/out" }, nullptr, 2, {},
          { "two inputs would write", "lib/a.wav", "other/a.wav" }, "one name from two folders" },
        { { "{DIR}/pair", "--out-dir", "{DIR}/out" }, nullptr, 2, {}, { "two inputs would write", "x.wav", "x.aiff" },
          "a WAV and an AIFF of one name" },
        { { "{DIR}/lib", "{DIR}/lib/a.wav", "--out-dir", "{DIR}/out" }, nullptr, 2, {}, { "two inputs would write" },
          "a file named twice" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/lib", "--overwrite" }, nullptr, 2, {}, { "would replace the input", "--suffix" },
          "an output that is its own input" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out" }, "a.wav", 1, { "a.wav" },
          { "1 output exists already", "a.wav", "--overwrite" }, "an existing output stops the batch before it starts" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out", "--overwrite" }, "a.wav", 0, { "a.wav", "b.wav" },
          { "rendered 2 of 2 files" }, "--overwrite replaces it" },
        { { "{DIR}/empty", "--out-dir", "{DIR}/out" }, nullptr, 1, {}, { "nothing to render", "empty" }, "an empty folder" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/lib/a.wav" }, nullptr, 1, {}, { "is a file" }, "--out-dir names a file" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out", "--preset", "Nope" }, nullptr, 2, {}, { "Nope", "Warm Toast" },
          "an unknown preset is refused once, before any file" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out", "--jobs", "0" }, nullptr, 2, {}, { "--jobs", "1 to 1024" }, "no jobs" },
        { { "{DIR}/lib/a.wav", "{DIR}/out.wav", "--jobs", "2" }, nullptr, 2, {}, { "--jobs", "needs --out-dir" },
          "a batch option without --out-dir" },
        { { "--out-dir", "{DIR}/out" }, nullptr, 2, {}, { "one or more files or folders" }, "no IN at all" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out", "--suffix", "a/b" }, nullptr, 2, {}, { "--suffix", "slash" },
          "a suffix that would make a folder" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out" }, nullptr, 0, { "a.wav", "b.wav" }, { "x, alias suppression on, peak" },
          "a batch runs with alias suppression on, as a new instance" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out", "--anti-aliasing", "off" }, nullptr, 0, { "a.wav", "b.wav" },
          { "x, alias suppression off, peak" }, "--anti-aliasing off reaches the batch's renders" },
        { { "{DIR}/lib", "--out-dir", "{DIR}/out", "--anti-aliasing", "no" }, nullptr, 2, {}, { "--anti-aliasing", "on or off" },
          "alias suppression neither on nor off is refused before any file" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        for (const auto* name : { "lib/a.wav", "lib/b.aiff", "lib/.hidden.wav", "lib/sub/c.wav", "other/a.wav", "pair/x.wav", "pair/x.aiff" })
        {
            ASSERT_TRUE ((folder / name).getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (writeAudio (folder / name, testSignal (2, 2000, rate), rate, 16));
        }
        (folder / "lib/notes.txt").replaceWithText ("not audio");
        ASSERT_TRUE ((folder / "empty").createDirectory().wasOk());
        if (c.existing != nullptr)
        {
            ASSERT_TRUE ((folder / "out").createDirectory().wasOk());
            (folder / (juce::String ("out/") + c.existing)).replaceWithText ("an older render");
        }
        const auto libBefore = filesBelow (folder / "lib");
        const auto inputBefore = contentsOf (folder / "lib/a.wav");

        auto arguments = juce::StringArray { "render" };
        arguments.addArray (expanded (c.arguments, folder.folder));
        const auto run = runTool (arguments);

        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.output;
        for (const auto& mention : c.mentions)
            EXPECT_TRUE (run.output.contains (mention)) << c.what << ": should mention " << mention << ", got " << run.output;
        EXPECT_EQ (filesBelow (folder / "out"), c.outputs) << c.what << ": " << run.output;
        EXPECT_EQ (contentsOf (folder / "lib/a.wav"), inputBefore) << c.what << ": an input changed";
        if (c.exitCode != 0)
        {
            EXPECT_FALSE (run.output.trim().containsChar ('\n')) << c.what << ": a refusal is one line, got\n" << run.output;
            EXPECT_EQ (filesBelow (folder / "lib"), libBefore) << c.what;
            if (c.existing != nullptr)
            {
                EXPECT_EQ ((folder / (juce::String ("out/") + c.existing)).loadFileAsString(), "an older render") << c.what;
            }
        }
        else if (c.existing != nullptr)
        {
            EXPECT_EQ (readAudio (folder / (juce::String ("out/") + c.existing)).samples.getNumSamples(), 2000) << c.what << ": replaced by the render";
        }
    }
}

// Broken, missing and unsupported files among good ones: every good file is rendered, the lying
// one as far as it goes, and the failures are listed after the total, each with its reason.
TEST (BatchRender, ABadFileDoesNotStopTheBatch)
{
    TemporaryFolder folder;
    ASSERT_TRUE ((folder / "in").createDirectory().wasOk());
    ASSERT_TRUE (writeAudio (folder / "in/good1.wav", testSignal (2, 3000, rate), rate, 24));
    ASSERT_TRUE (writeAudio (folder / "in/good2.aiff", testSignal (1, 4000, rate), rate, 16));
    ASSERT_TRUE (writeAudio (folder / "in/three.wav", testSignal (3, 1000, rate), rate, 16));
    ASSERT_TRUE (writeAudio (folder / "in/lie.wav", testSignal (2, 2205, rate), rate, 16));
    (folder / "in/text.wav").replaceWithText ("this is not audio\n");
    // A pipe that no one writes to: opening it would wait for ever.
    ASSERT_EQ (::mkfifo ((folder / "in/pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    auto lie = contentsOf (folder / "in/lie.wav");
    putInteger (lie, chunkBody (lie, "data") - 4, 0xFFFFFFFF, 4, false);
    ASSERT_TRUE ((folder / "in/lie.wav").replaceWithData (lie.getData(), lie.getSize()));

    juce::StringArray arguments { "render", "--out-dir", (folder / "out").getFullPathName(), "--jobs", "3" };
    for (const auto* name : { "good1.wav", "text.wav", "missing.wav", "three.wav", "pipe.wav", "lie.wav", "good2.aiff" })
        arguments.add ((folder / (juce::String ("in/") + name)).getFullPathName());

    const auto run = runTool (arguments);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_EQ (filesBelow (folder / "out"), (juce::StringArray { "good1.wav", "good2.wav", "lie.wav" })) << run.output;
    EXPECT_EQ (readAudio (folder / "out/lie.wav").samples.getNumSamples(), 2205);
    EXPECT_TRUE (run.output.contains ("lie.wav: header claims")) << run.output;

    const auto total = run.output.indexOf ("rendered 3 of 7 files");
    const auto list = run.output.indexOf ("4 files failed:");
    ASSERT_GE (total, 0) << run.output;
    ASSERT_GT (list, total) << "the failures come after the total:\n" << run.output;

    const auto failures = run.output.substring (list);
    for (const auto* reason : { "text.wav is not an audio file", "missing.wav: no such file", "three.wav has 3 channels",
                                "pipe.wav: it is a pipe" })
        EXPECT_TRUE (failures.contains (reason)) << "should list " << reason << ", got\n" << failures;
    for (const auto* good : { "good1", "good2", "lie" })
        EXPECT_FALSE (failures.contains (good)) << good << " did not fail:\n" << failures;
}

// A stopped batch (Ctrl-C) finishes nothing more: the renders under way stop, the rest never
// start, and none of them leaves an output or a temporary file. The listener hears of every file
// that was started, and only of those, on the thread that runs the batch. (The batch is stopped
// at its first look, a tenth of a second in; its files hold minutes of audio, so it cannot be done.)
TEST (BatchRender, AStoppedBatchLeavesOnlyCompleteFiles)
{
    TemporaryFolder folder;
    constexpr int length = 20 * (int) rate;
    std::vector<tolva::cli::BatchItem> items;
    for (int i = 0; i < 6; ++i)
    {
        const auto name = "f" + juce::String (i) + ".wav";
        ASSERT_TRUE (writeAudio (folder / name, testSignal (2, length, rate), rate, 16));
        tolva::cli::BatchItem item;
        item.job.input = folder / name;
        item.job.output = folder / ("out-" + name);
        item.job.settings = { { "oversampling", "8x" } };
        item.seconds = 20.0;
        items.push_back (item);
    }

    const auto caller = std::this_thread::get_id();
    std::vector<size_t> heard;
    int wrongThread = 0;
    tolva::cli::BatchListener listener;
    listener.fileDone = [&] (size_t index, const tolva::cli::BatchOutcome&)
    {
        heard.push_back (index);
        wrongThread += std::this_thread::get_id() != caller;
    };
    listener.keepGoing = [&] { wrongThread += std::this_thread::get_id() != caller; return false; };

    const auto outcomes = tolva::cli::renderBatch (items, 2, listener);
    ASSERT_EQ (outcomes.size(), items.size());
    EXPECT_EQ (wrongThread, 0);

    int stopped = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& outcome = outcomes[i];
        const bool wasHeard = std::count (heard.begin(), heard.end(), i) == 1;
        if (outcome.result.wasOk())
        {
            EXPECT_TRUE (wasHeard) << i;
            EXPECT_EQ (readAudio (items[i].job.output).samples.getNumSamples(), length) << i;
            continue;
        }

        ++stopped;
        EXPECT_TRUE (outcome.report.interrupted) << i << ": " << outcome.result.getErrorMessage();
        EXPECT_FALSE (items[i].job.output.exists()) << i;
        const bool neverStarted = outcome.result.getErrorMessage().contains ("not rendered");
        EXPECT_NE (wasHeard, neverStarted) << i << ": a started file is heard of once, one never started is not";
    }

    EXPECT_GE (stopped, 1);
    for (const auto& name : folder.fileNames())
        EXPECT_FALSE (name.startsWith (".")) << name << " was left behind";
}

// On a terminal the batch shows how far it has come for the whole batch; into a pipe it does not
// (the other tests read pipes and see no bar).
TEST (BatchRender, ShowsTheWholeBatchsProgressOnATerminal)
{
    TemporaryFolder folder;
    // Long enough (40 s of audio at the highest factor, on one job) to be under way at the first
    // progress line, a tenth of a second in, on any machine.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (writeAudio (folder / ("f" + juce::String (i) + ".wav"), testSignal (2, 10 * (int) rate, rate), rate, 16));

    const auto run = runToolOnTerminal ({ "render", folder.folder.getFullPathName(), "--out-dir", (folder / "out").getFullPathName(),
                                          "--jobs", "1", "--render-oversampling", "16x" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    for (const auto* mention : { "\r", "rendering [", "/4 files, ", " of 40.0 s audio, ", "x realtime", "rendered 4 of 4 files" })
        EXPECT_TRUE (run.output.contains (mention)) << "should show " << juce::String (mention).quoted() << ", got\n" << run.output;
}

// Ctrl-C on the terminal once the first file is done: the file under way stops, no more start,
// and the tool says so and exits with 130. What is left in DIR is complete files only.
TEST (BatchRender, CtrlCStopsTheBatchWithOnlyCompleteFilesLeft)
{
    TemporaryFolder folder;
    constexpr int length = 10 * (int) rate;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (writeAudio (folder / ("f" + juce::String (i) + ".wav"), testSignal (2, length, rate), rate, 16));

    const auto run = runToolOnTerminal ({ "render", folder.folder.getFullPathName(), "--out-dir", (folder / "out").getFullPathName(),
                                          "--jobs", "1", "--render-oversampling", "16x" },
                                        "rendered f0.wav: ");
    EXPECT_EQ (run.exitCode, 130) << run.output;
    EXPECT_TRUE (run.output.contains ("interrupted")) << run.output;

    const auto left = filesBelow (folder / "out");
    EXPECT_GE (left.size(), 1) << run.output;
    EXPECT_LT (left.size(), 6) << "the batch went on after Ctrl-C:\n" << run.output;
    for (const auto& name : left)
    {
        EXPECT_FALSE (name.startsWith (".")) << name << " is a temporary file left behind";
        EXPECT_EQ (readAudio (folder / ("out/" + name)).samples.getNumSamples(), length) << name << " is not complete";
    }
}
