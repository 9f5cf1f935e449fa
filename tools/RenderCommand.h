// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLine.h"

#include <functional>

namespace tolva::cli
{
/** What renderFile needs: the files, the settings and the processor's block size. */
struct RenderJob
{
    juce::File input, output;
    PresetChoice preset;
    std::vector<Setting> settings;
    BandOptions bands;
    int blockSize = 512;
    bool floatOutput = false;    // 32-bit float instead of IN's own depth
    std::optional<tolva::RenderOversampling> renderOversampling; // empty: the processor's own, "Same"
    bool antiAliasing = true;    // alias suppression, on as in a new instance

    /** The bytes free in the folder OUT goes to, or -1 when unknown; empty: asks the file system. */
    std::function<juce::int64 (const juce::File& folder)> freeSpace;
};

/** What renderFile did, for the summary line. */
struct RenderReport
{
    juce::int64 lengthInSamples = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    int latencySamples = 0;
    int oversamplingIndex = 0;   // the factor that really ran, 2^index
    bool antiAliasing = false;   // alias suppression as it ran
    float peakIn = 0.0f, peakOut = 0.0f;
    double seconds = 0.0;
    bool interrupted = false;
    bool badSettings = false;    // the failure was a preset or parameter value, not a file
    juce::String preset;         // the preset it started from, as findPreset describes it
    juce::String bands;          // the band and stereo settings as BandOptions::describe names them; empty for one band in L/R
    juce::int64 claimedLength = 0;    // the frames IN's header claims; more than lengthInSamples when it lies
    juce::String warning;             // one line for stderr when the render went ahead despite a fault in IN
};

/** Runs IN through a fresh processor and writes OUT as WAV: same length, rate, channel count and
    bit depth (float stays float; `floatOutput` makes any depth float), lined up sample for sample
    with IN. The oversampler's delay is compensated: IN is followed by as many samples of silence
    as the latency and the output's first samples of that length are dropped.

    IN's header is checked before the framework's reader sees the file. A header that claims more
    frames than the file holds renders the frames that are there and says so in `warning`; a file
    tolva cannot render (no channels or more than two, no sane rate, samples it cannot decode, no
    frames at all) fails without writing anything, and so does an OUT whose folder lacks the room
    for the output. OUT is written through a temporary file and only replaces anything once
    complete, so on any failure, or when `keepGoing` returns false, OUT is exactly as it was
    before. `keepGoing` is called after every block with the fraction done. While the temporary
    file exists, SIGINT, SIGTERM and SIGHUP only set the flag interruptRequested() reads (see
    InterruptScope), so `keepGoing` is where a render notices them. Safe to run on several threads
    at once: each call has its own processor, reader and writer. */
juce::Result renderFile (const RenderJob& job, RenderReport& report, const std::function<bool (double)>& keepGoing);

/** The job an invocation asks for, from IN to OUT. */
RenderJob makeRenderJob (const Invocation& invocation, const juce::File& input, const juce::File& output);

/** The one line printed for a finished render: "rendered NAME: 1.00 s (44100 samples, ...), preset ...,
    [3 bands at 200 Hz and 3.00 kHz, M/S, ]oversampling 4x, alias suppression on, peak in ..., took ...". */
juce::String describeRender (const juce::String& name, const RenderReport& report);

/** How much faster than real time audio went: "12.3x realtime". */
juce::String describeSpeed (double audioSeconds, double elapsedSeconds);

/** "tolva render": checks, renders with a progress bar on a terminal, prints the summary. A batch
    (--out-dir) goes to runBatchRender. */
int runRender (const Invocation& invocation);

/** True when both names lead to one file on disk (links and relative paths included). */
bool isSameFile (const juce::File& a, const juce::File& b);
}
