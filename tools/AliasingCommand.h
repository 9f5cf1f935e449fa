// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLine.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tolva::cli
{
/** The aliasing test signal: "Fuzz Pedal" on a sine of 7 kHz at -6 dBFS, at 48 kHz. 7 kHz is a
    whole number of cycles in every 48 samples, and so is everything the saturator makes of it,
    harmonics and aliases alike (all fall on multiples of 1 kHz), so an analysis window of a
    multiple of 48 samples separates the two exactly, without leakage. Aliases land on a harmonic only
    from the 45th harmonic up: the 45th, 46th and 47th fold onto 21, 14 and 7 kHz. */
struct AliasingSetup
{
    static constexpr double sampleRate = 48000.0;
    static constexpr double frequency = 7000.0;
    static constexpr float level = 0.5011872f; // -6 dBFS
    static constexpr int blockSize = 512;
    static constexpr int settleSamples = 48000;   // one second for the fuzz's envelope and the auto gain
    static constexpr int analysisSamples = 24000; // half a second, 500 times 48 samples
};

/** What one oversampling factor, with alias suppression off or on, does to the test signal. */
struct AliasingMeasurement
{
    int oversamplingIndex = 0;      // 2^index: 0..4 for 1x..16x
    bool antiAliasing = false;      // alias suppression
    double nonHarmonicDb = 0.0;     // the power of everything but DC and the harmonics of 7 kHz, re the fundamental
    std::vector<float> spectrumDb;  // 1 kHz bins from 0 to 24 kHz, each re the fundamental
};

/** Renders the test signal through a fresh processor as an offline render does ("Fuzz Pedal"; the
    "oversampling" parameter for 1x to 8x, the render setting for 16x; alias suppression as asked)
    and measures the output. */
AliasingMeasurement measureAliasing (int oversamplingIndex, bool antiAliasing);

/** The power of everything in `samples` (a whole number of 48-sample periods at 48 kHz) that is
    not DC or a harmonic of 7 kHz, relative to the 7 kHz fundamental, in dB. */
double nonHarmonicPowerDb (const float* samples, int numSamples);

/** A picture of the measurements: one row per factor holding both spectra, suppression off and on,
    side by side, harmonics and aliases told apart, each labelled with its figure. A factor measured
    only one way shows that one. */
juce::Image drawAliasingPlot (const std::vector<AliasingMeasurement>& measurements);

/** "tolva aliasing OUT.png": measures 1x, 2x, 4x, 8x and 16x with alias suppression off and on,
    prints the table and writes the plot atomically. */
int runAliasing (const Invocation& invocation);
}
