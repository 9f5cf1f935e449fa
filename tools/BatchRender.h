// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RenderCommand.h"

#include <functional>
#include <vector>

namespace tolva::cli
{
/** One file of a batch: its render and the length of audio its header promises. */
struct BatchItem
{
    RenderJob job;
    juce::String name;       // the output's path inside DIR, for the summary lines
    double seconds = 0.0;    // the audio IN holds by its header; 0 when the header is broken
};

/** The files a batch renders, in the order given (a folder's files sorted by path). */
struct BatchPlan
{
    std::vector<BatchItem> items;
    juce::StringArray notes;    // for stderr: a folder with no audio files in it
    bool usageFault = false;    // the refusal is the command line's fault (two inputs, one output)
};

/** Turns "render IN... --out-dir DIR" into one item per file. A folder stands for its WAV and AIFF
    files (hidden ones skipped), its subfolders too with --recursive, which DIR then mirrors. Each
    output is named after its input with the suffix before the extension; the extension is the
    input's own for a WAV file and ".wav" for any other, since tolva writes WAV. Fails, naming the
    files, when two inputs would write one output, an output would replace an input, nothing is
    left to render, or outputs exist already and --overwrite was not given. Creates nothing. */
juce::Result planBatch (const Invocation& invocation, const juce::File& workingDirectory, BatchPlan& plan);

/** What became of one file of a batch. */
struct BatchOutcome
{
    juce::Result result = juce::Result::fail ("not rendered");
    RenderReport report;
};

/** How far a batch has come, for the progress bar. */
struct BatchProgress
{
    int filesDone = 0, filesTotal = 0;
    double audioDone = 0.0, audioTotal = 0.0;    // seconds of audio, the files under way included
    double elapsed = 0.0;                        // wall-clock seconds since the batch started
};

/** The calling thread's view of a running batch. Every call comes on the thread that called
    renderBatch, never from a worker. */
struct BatchListener
{
    std::function<void (size_t index, const BatchOutcome&)> fileDone;    // once per file, as it finishes
    std::function<void (const BatchProgress&)> progress;                  // about ten times a second
    std::function<bool()> keepGoing;                                      // false stops the batch
};

/** Renders every item with up to `numJobs` at a time, each on a thread of its own with a processor,
    reader and writer of its own, so a file comes out exactly as it would alone. A file that fails
    is recorded and the others go on. When keepGoing returns false, the renders under way stop at
    their next block (their outputs untouched) and no more start. Returns one outcome per item, in
    the items' order. */
std::vector<BatchOutcome> renderBatch (const std::vector<BatchItem>& items, int numJobs, const BatchListener& listener);

/** "tolva render IN... --out-dir DIR": plans, renders with a progress bar on a terminal, prints a
    line per file and a total, then the failures with their reasons. Exit status 0 when every file
    rendered, 1 when any failed, 2 for a command line that cannot work, exitInterrupted when a
    signal stopped it. */
int runBatchRender (const Invocation& invocation);
}
