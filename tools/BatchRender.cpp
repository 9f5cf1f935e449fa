// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchRender.h"

#include "processor/AtomicFile.h"
#include "AudioFileHeader.h"
#include "Console.h"
#include "InterruptScope.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tolva::cli
{
namespace
{
    // Both cases are listed because the match can be case-sensitive, depending on the platform's
    // file names.
    const juce::String audioFilePatterns ("*.wav;*.wave;*.aif;*.aiff;*.aifc;*.WAV;*.WAVE;*.AIF;*.AIFF;*.AIFC");

    // The render is a WAV whatever the input was: with the suffix "_t", "kick.aiff" becomes
    // "kick_t.wav", while "kick.WAV" keeps its own extension and becomes "kick_t.WAV". Inputs that
    // differ only in extension can therefore meet at one name, which planBatch refuses.
    juce::String outputNameFor (const juce::File& input, const juce::String& suffix)
    {
        const auto extension = input.getFileExtension();
        const bool wav = extension.equalsIgnoreCase (".wav") || extension.equalsIgnoreCase (".wave");
        return input.getFileNameWithoutExtension() + suffix + (wav ? extension : juce::String (".wav"));
    }

    // The WAV and AIFF files of a folder, sorted by path so a batch runs in the same order every time.
    // Hidden files are left out: they are a system's bookkeeping ("._kick.wav" beside "kick.wav"),
    // or tolva's own unfinished renders.
    juce::Array<juce::File> audioFilesIn (const juce::File& folder, bool recursive)
    {
        juce::Array<juce::File> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, audioFilePatterns,
                                                                juce::File::findFiles | juce::File::ignoreHiddenFiles))
            files.add (entry.getFile());

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName() < b.getFullPathName(); });
        return files;
    }

    // Keeps a long list to one line: five names come out as "a, b, c and 2 more".
    juce::String listOf (const juce::StringArray& names, int shown = 3)
    {
        juce::StringArray first;
        for (int i = 0; i < std::min (shown, names.size()); ++i)
            first.add (names[i]);
        auto text = first.joinIntoString (", ");
        if (names.size() > shown)
            text << " and " << (names.size() - shown) << " more";
        return text;
    }

    juce::String seconds (double value)
    {
        return juce::String (value, 1) + " s";
    }
}

// Works in passes: it collects every input with its output, checks the outputs against all inputs
// and each other, and only then fills in the items. On failure, usageFault tells runBatchRender
// which exit code to use.
juce::Result planBatch (const Invocation& invocation, const juce::File& workingDirectory, BatchPlan& plan)
{
    // Clears whatever an earlier use left in the plan.
    plan = BatchPlan();
    // An absolute path is taken as it is; a relative one is placed under the working directory.
    const auto outDir = workingDirectory.getChildFile (invocation.outDir);

    if (outDir.existsAsFile())
        return juce::Result::fail ("--out-dir " + outDir.getFullPathName() + " is a file, not a folder");

    struct Source { juce::File input, output; };
    std::vector<Source> sources;

    for (const auto& argument : invocation.files)
    {
        const auto input = workingDirectory.getChildFile (argument);

        if (! input.isDirectory())
        {
            // A missing or unreadable file is that file's failure, reported with the others.
            sources.push_back ({ input, outDir.getChildFile (outputNameFor (input, invocation.suffix)) });
            continue;
        }

        const auto files = audioFilesIn (input, invocation.recursive);
        // An empty folder is only a note, since other arguments may still bring files. The batch
        // fails further down if none did.
        if (files.isEmpty())
            plan.notes.add ("folder " + input.getFullPathName() + " holds no WAV or AIFF files"
                            + (invocation.recursive ? "" : " (--recursive takes its subfolders too)"));

        for (const auto& file : files)
        {
            // Keeps the folder's layout below the output folder: "in/drums/kick.wav" taken from
            // "in" goes to "drums" there. A file directly in the folder has the relative path ".",
            // which means the output folder itself.
            const auto relative = file.getParentDirectory().getRelativePathFrom (input);
            const auto folder = relative == "." ? outDir : outDir.getChildFile (relative);
            sources.push_back ({ file, folder.getChildFile (outputNameFor (file, invocation.suffix)) });
        }
    }

    // A file named directly adds a source even when it is missing, so only folders without audio
    // files lead here.
    if (sources.empty())
        return juce::Result::fail ("nothing to render: no WAV or AIFF files in " + invocation.files.joinIntoString (", "));

    // Every input by the file it really is, so a link or a second path to an input counts as it.
    std::map<juce::String, juce::File> inputs;
    // All inputs must be in the map before the first output is checked, because a render may hit
    // an input that comes later in the list. A repeated input keeps its first entry and is caught
    // below as a second writer.
    for (const auto& source : sources)
        inputs.emplace (resolveLinks (source.input).getFullPathName(), source.input);

    std::map<juce::String, juce::File> writers;
    juce::StringArray existing;

    for (const auto& source : sources)
    {
        // The output is resolved as well, so a link in the output folder that leads to an input is
        // recognised.
        const auto target = resolveLinks (source.output).getFullPathName();

        // For example, "kick.aif" rendered without a suffix into its own folder would land on an
        // input "kick.wav". --overwrite does not lift this refusal.
        if (const auto found = inputs.find (target); found != inputs.end())
        {
            plan.usageFault = true;
            return juce::Result::fail ("the render of " + source.input.getFullPathName() + " would replace the input "
                                       + found->second.getFullPathName() + "; give another --out-dir or a --suffix");
        }

        // Two files named directly from different folders, "drums/kick.wav" and "bass/kick.wav",
        // both aim at "kick.wav" in the output folder. Without this check two workers could write
        // the same file.
        if (const auto [where, added] = writers.emplace (target, source.input); ! added)
        {
            plan.usageFault = true;
            return juce::Result::fail ("two inputs would write " + source.output.getFullPathName() + ": "
                                       + where->second.getFullPathName() + " and " + source.input.getFullPathName());
        }

        // Collected instead of refused at once, so a single message can count them all.
        if (source.output.exists() && ! invocation.overwrite)
            existing.add (source.output.getRelativePathFrom (outDir));
    }

    // usageFault stays false here, so runBatchRender returns exitFailure and not exitUsage.
    if (! existing.isEmpty())
        return juce::Result::fail (juce::String (existing.size()) + (existing.size() == 1 ? " output exists" : " outputs exist")
                                   + " already in " + outDir.getFullPathName() + ": " + listOf (existing)
                                   + "; --overwrite replaces them");

    for (const auto& source : sources)
    {
        BatchItem item;
        item.job = makeRenderJob (invocation, source.input, source.output);
        item.name = source.output.getRelativePathFrom (outDir);

        const auto header = readAudioFileHeader (source.input);
        // The length serves the progress display only. A file that cannot be rendered stays in the
        // plan, so its failure is reported with the others. The check also rules out a sample rate
        // of 0 before the division; 441000 frames at 44100 Hz give 10 s.
        if (checkRenderable (header, source.input).wasOk())
            item.seconds = (double) header.framesHeld / header.sampleRate;

        plan.items.push_back (std::move (item));
    }

    return juce::Result::ok();
}

// The workers take files from a shared counter while the calling thread waits for results. The
// listener's functions run on the calling thread only, so they need no locking of their own. The
// outcomes come back in the order of the items.
std::vector<BatchOutcome> renderBatch (const std::vector<BatchItem>& items, int numJobs, const BatchListener& listener)
{
    // Sized once and not resized, so each worker can hold a reference to its own element while the
    // others write to theirs.
    std::vector<BatchOutcome> outcomes (items.size());
    // No more threads than files: 8 jobs for 3 files start 3 threads. An empty list still starts
    // one, which finds nothing and ends.
    const auto numThreads = (size_t) juce::jlimit (1, std::max (1, (int) items.size()), numJobs);
    const auto startTime = std::chrono::steady_clock::now();

    std::atomic<size_t> next { 0 };
    std::atomic<bool> stop { false };
    const auto running = std::make_unique<std::atomic<double>[]> (numThreads);    // audio seconds done per worker

    // Guards finished and working. It also hands the outcomes over: a worker completes its outcome
    // before queuing the index under this lock, and the calling thread reads it after taking the
    // index out.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<size_t> finished;
    // Set before any thread starts, so the loop below cannot see 0 while workers are still being
    // created.
    size_t working = numThreads;

    std::vector<std::thread> workers;
    // The worker number is captured by value because the loop goes on changing it. Everything else
    // is captured by reference, which holds because the threads are joined before this function
    // returns.
    for (size_t w = 0; w < numThreads; ++w)
        workers.emplace_back ([&, w]
        {
            for (;;)
            {
                // Every index handed out is rendered (or stopped at its first block), so after a
                // stop the files from `next` on are exactly the ones never started.
                if (stop.load())
                    break;
                // The atomic increment gives each worker a different index. Workers that find no
                // file left push the counter past the end, so it has to be limited before it is
                // used as a position.
                const auto index = next.fetch_add (1);
                if (index >= items.size())
                    break;

                const auto& item = items[index];
                auto& outcome = outcomes[index];
                outcome.result = renderFile (item.job, outcome.report, [&] (double fraction)
                {
                    // Turns the fraction into seconds of audio: half of a 10 s file counts as 5.
                    // The return value below is what asks the render to stop.
                    running[w].store (fraction * item.seconds);
                    return ! stop.load();
                });
                // Cleared before the index is queued, so a finished file is not counted both here
                // and in audioFinished.
                running[w].store (0.0);

                const std::lock_guard<std::mutex> lock (mutex);
                finished.push_back (index);
                wake.notify_one();
            }

            // Under the same lock and after the worker's last result, so a count of 0 means that
            // no further result can arrive.
            const std::lock_guard<std::mutex> lock (mutex);
            --working;
            wake.notify_one();
        });

    BatchProgress progress;
    progress.filesTotal = (int) items.size();
    for (const auto& item : items)
        progress.audioTotal += item.seconds;
    double audioFinished = 0.0;

    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        // Wakes for a result or the last worker's end, and otherwise after 100 ms, so progress and
        // stop requests are handled even during a long file.
        wake.wait_for (lock, std::chrono::milliseconds (100), [&] { return ! finished.empty() || working == 0; });

        while (! finished.empty())
        {
            const auto index = finished.front();
            finished.pop_front();
            ++progress.filesDone;
            audioFinished += items[index].seconds;

            // Released during the callback, so workers can queue their results while a line is
            // being printed.
            lock.unlock();
            if (listener.fileDone != nullptr)
                listener.fileDone (index, outcomes[index]);
            lock.lock();
        }

        // Tested only after the queue has been emptied under the lock, so the last results are
        // reported before the loop ends. No final progress call follows.
        if (working == 0)
            break;

        lock.unlock();
        // Started afresh from the finished files on each round, and then the share of the files
        // under way is added.
        progress.audioDone = audioFinished;
        for (size_t w = 0; w < numThreads; ++w)
            progress.audioDone += running[w].load();
        progress.elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();

        if (listener.progress != nullptr)
            listener.progress (progress);
        // A stop is not taken back. The loop keeps running until the workers have ended, so files
        // that finish meanwhile are still reported.
        if (listener.keepGoing != nullptr && ! listener.keepGoing())
            stop.store (true);
        lock.lock();
    }
    lock.unlock();

    // The threads use this function's variables, so they must end before it returns, and the
    // counter read below is final only after this.
    for (auto& worker : workers)
        worker.join();

    // Files that never started because the batch was stopped.
    for (auto i = std::min (next.load(), items.size()); i < items.size(); ++i)
    {
        // If 4 of 10 files were handed out, the last 6 are marked here. The flag lets
        // runBatchRender keep them out of the list of failures.
        outcomes[i].report.interrupted = true;
        outcomes[i].result = juce::Result::fail ("not rendered: the batch was interrupted");
    }

    return outcomes;
}

int runBatchRender (const Invocation& invocation)
{
    // The same settings go to every file: a wrong one is refused once, before anything starts.
    {
        // This processor exists only for the trial and is gone before the batch begins. Settings
        // that could not be read give exitFailure, and wrong ones exitUsage.
        TolvaAudioProcessor processor;
        SettingsOutcome outcome;
        if (auto applied = applySettings (processor, invocation.preset, invocation.settings, invocation.bands, outcome); applied.failed())
            return printError (applied.getErrorMessage()), outcome.unreadable ? exitFailure : exitUsage;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    BatchPlan plan;
    if (auto planned = planBatch (invocation, cwd, plan); planned.failed())
        return printError (planned.getErrorMessage()), plan.usageFault ? exitUsage : exitFailure;

    for (const auto& note : plan.notes)
        printError (note);

    const auto outDir = cwd.getChildFile (invocation.outDir);
    // The folders are made before any render starts, so one that cannot be created ends the batch
    // before any audio is processed.
    for (const auto& item : plan.items)
        if (const auto folder = item.job.output.getParentDirectory(); createFolder (folder).failed())
            return printError ("cannot create the folder " + folder.getFullPathName()), exitFailure;

    // Without a job count, one job per CPU.
    const auto numJobs = invocation.jobs > 0 ? invocation.jobs : juce::SystemStats::getNumCpus();
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    // While the batch runs, a signal stops it at the files' next blocks and the summary still
    // comes; each file under way removes its temporary file, the finished ones stay.
    const InterruptScope scope;
    ProgressBar bar ("rendering");
    BatchListener listener;
    listener.fileDone = [&] (size_t index, const BatchOutcome& outcome)
    {
        bar.finish();
        // A warning is printed whether the file succeeded or not.
        if (outcome.report.warning.isNotEmpty())
            printError (outcome.report.warning);
        if (outcome.result.wasOk())
            printOut (describeRender (plan.items[index].name, outcome.report) + "\n");
        else
            printError (outcome.result.getErrorMessage());
    };
    listener.progress = [&] (const BatchProgress& progress)
    {
        // Measured in audio, so a long file weighs more than a short one: 30 s done of 120 s is a
        // quarter. When no file gave a length, the share of finished files is used instead, and
        // the limit of 1 avoids a division by zero.
        const auto fraction = progress.audioTotal > 0.0 ? progress.audioDone / progress.audioTotal
                                                        : (double) progress.filesDone / std::max (1, progress.filesTotal);
        bar.update (fraction, juce::String (progress.filesDone) + "/" + juce::String (progress.filesTotal) + " files, "
                                  + seconds (progress.audioDone) + " of " + seconds (progress.audioTotal) + " audio, "
                                  + describeSpeed (progress.audioDone, progress.elapsed));
    };
    // Polled by renderBatch between its waits, so a signal takes effect within roughly one wait,
    // once the files under way reach their next blocks.
    listener.keepGoing = [] { return ! interruptRequested(); };

    const auto outcomes = renderBatch (plan.items, numJobs, listener);
    bar.finish();

    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001;
    int rendered = 0;
    bool interrupted = false;
    double audio = 0.0;
    juce::StringArray failures;

    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        const auto& outcome = outcomes[i];
        if (outcome.result.wasOk())
        {
            ++rendered;
            // Taken from the render's own report and not from the length the plan estimated.
            audio += (double) outcome.report.lengthInSamples / outcome.report.sampleRate;
            continue;
        }

        interrupted = interrupted || outcome.report.interrupted;
        // Most reasons name the file already; the others get its name in front.
        const auto input = plan.items[i].job.input.getFullPathName();
        const auto reason = outcome.result.getErrorMessage();
        // Interrupted files are left out here, since the closing message covers them together.
        if (! outcome.report.interrupted)
            failures.add ("  " + (reason.contains (input) ? reason : input + ": " + reason));
    }

    // Mirrors the limit in renderBatch, so the summary names the threads that really ran.
    const auto jobsUsed = std::min ((int) plan.items.size(), numJobs);
    // Printed after failures and interruptions too, so the count of finished files is shown in
    // each case.
    printOut ("rendered " + juce::String (rendered) + " of " + juce::String ((int) plan.items.size()) + " files into "
              + outDir.getFullPathName() + ": " + juce::String (audio, 2) + " s of audio in " + juce::String (elapsed, 2)
              + " s (" + describeSpeed (audio, elapsed) + ", " + juce::String (jobsUsed) + (jobsUsed == 1 ? " job)" : " jobs)")
              + "\n");

    if (! failures.isEmpty())
        printError (juce::String (failures.size()) + (failures.size() == 1 ? " file" : " files") + " failed:\n"
                    + failures.joinIntoString ("\n"));

    // Comes before the failures in choosing the exit code. A signal that arrives once every file
    // has finished marks no outcome, so the batch then ends with its normal code.
    if (interrupted)
        return printError ("interrupted; the files not listed as rendered were not written"), exitInterrupted;

    return failures.isEmpty() ? exitOk : exitFailure;
}
}
