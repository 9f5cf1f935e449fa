#pragma once

#include "CommandLine.h"

#include <functional>

namespace tolva::cli
{
/** What renderFile needs: the files, the settings and the processor's block size. */
struct RenderJob
{
    juce::File input, output;
    juce::String preset;
    std::vector<Setting> settings;
    int blockSize = 512;
    std::optional<tolva::RenderOversampling> renderOversampling; // empty: the processor's own, "Same"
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
    float peakIn = 0.0f, peakOut = 0.0f;
    double seconds = 0.0;
    bool interrupted = false;
    bool badSettings = false;    // the failure was a preset or parameter value, not a file
};

/** Runs IN through a fresh processor and writes OUT as WAV: same length, rate, channel count and
    bit depth (float stays float), lined up sample for sample with IN. The oversampler's delay is
    compensated: IN is followed by as many samples of silence as the latency and the output's
    first samples of that length are dropped. OUT is written through a temporary file and only
    replaces anything once complete, so on any failure, or when `keepGoing` returns false, OUT
    is exactly as it was before. `keepGoing` is called after every block with the fraction done. */
juce::Result renderFile (const RenderJob& job, RenderReport& report, const std::function<bool (double)>& keepGoing);

/** "tolva render": checks, renders with a progress bar on a terminal, prints the summary. */
int runRender (const Invocation& invocation);

/** True when both names lead to one file on disk (links and relative paths included). */
bool isSameFile (const juce::File& a, const juce::File& b);
}
