// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Crossover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using tolva::Crossover;
using tolva::StereoDouble;

/** The steady-state complex gain at one frequency of each output, measured on a long sine in both lanes. */
struct Response
{
    // Bands run from low to high: two[0] lies below f1 and two[1] above it, while three[1] is the
    // middle band between f1 and f2.
    std::complex<double> two[2], three[3], dryTwo, dryThree;
};

// Each output is correlated with a complex exponential over one second of samples, then divided by
// the input's own correlation. One second holds a whole number of cycles when the frequency is a
// whole number of Hz, so the sine's negative-frequency half sums to nothing; a fractional
// frequency would leave a remainder that the 1e-6 checks could notice.
Response measure (double rate, float f1, float f2, double frequency)
{
    Crossover crossover;
    // The targets go in before prepare(), and no advance() follows, so the measurement relies on
    // prepare() starting the filters at f1 and f2.
    crossover.setTargets (f1, f2);
    crossover.prepare (rate);

    // The first half second is run but not summed, so the start-up transient stays out: at 44.1
    // kHz, 22050 samples are skipped and 44100 measured.
    const int settle = (int) (rate * 0.5), length = (int) rate;
    const double w = juce::MathConstants<double>::twoPi * frequency / rate;
    Response r {};

    for (int i = 0; i < settle + length; ++i)
    {
        const double x = std::sin (w * i);
        const auto split = crossover.split (StereoDouble (x), true, true);
        const auto dry = crossover.dryPass (StereoDouble (x), true, true);
        if (i < settle)
            continue;

        // Projected on exp (-j w i): a sine of gain g and phase p gives g exp (j (p - pi / 2)) / 2 j ... up to a common factor.
        const auto basis = std::polar (2.0 / length, -w * i);
        for (int b = 0; b < 2; ++b)
            r.two[b] += split.two[b][0] * basis;
        for (int b = 0; b < 3; ++b)
            r.three[b] += split.three[b][0] * basis;
        r.dryTwo += dry.two[0] * basis;
        r.dryThree += dry.three[0] * basis;
    }

    // The input's own projection, to divide by.
    std::complex<double> input;
    // The sum comes to about -j, the quarter turn between a sine and the exponential, so dividing
    // by it leaves gain and phase alone.
    for (int i = settle; i < settle + length; ++i)
        input += std::sin (w * i) * std::polar (2.0 / length, -w * i);

    for (auto& g : r.two)
        g /= input;
    for (auto& g : r.three)
        g /= input;
    r.dryTwo /= input;
    r.dryThree /= input;
    return r;
}

double db (std::complex<double> g) { return 20.0 * std::log10 (std::abs (g)); }
} // namespace

TEST (Crossover, TheBandsAddUpToTheAllPassTheDryPathTakes)
{
    // Every rate, frequencies across the band, crossovers at both ends of their range.
    struct Case { double rate; float f1, f2; };
    const Case cases[] = { { 44100.0, 200.0f, 3000.0f }, { 48000.0, 40.0f, 80.0f }, { 96000.0, 8000.0f, 16000.0f },
                           { 192000.0, 40.0f, 16000.0f }, { 44100.0, 1000.0f, 16000.0f } };
    // Whole numbers of Hz, as measure() needs, and below 22050 Hz, half the lowest rate.
    const double frequencies[] = { 20.0, 57.0, 200.0, 1000.0, 2999.0, 7000.0, 15000.0, 20000.0 };

    for (const auto& c : cases)
        for (const auto frequency : frequencies)
        {
            const auto r = measure (c.rate, c.f1, c.f2, frequency);
            // The bands are added as complex numbers, because their phases decide the sum: at the
            // crossover two halves reach 1 only when in phase.
            const auto two = r.two[0] + r.two[1];
            const auto three = r.three[0] + r.three[1] + r.three[2];
            const auto what = juce::String (c.rate) + " Hz, " + juce::String (c.f1) + "/" + juce::String (c.f2) + " at "
                              + juce::String (frequency) + " Hz";

            EXPECT_NEAR (std::abs (two), 1.0, 1e-6) << what;
            EXPECT_NEAR (std::abs (three), 1.0, 1e-6) << what;
            // A magnitude of 1 allows any phase; the complex difference also pins the phase to the
            // dry path's.
            EXPECT_NEAR (std::abs (two - r.dryTwo), 0.0, 1e-6) << "the dry path's all-pass is the two bands' sum: " << what;
            EXPECT_NEAR (std::abs (three - r.dryThree), 0.0, 1e-6) << "and the three bands': " << what;
        }
}

TEST (Crossover, EachBandFallsAtTwentyFourDecibelsPerOctaveOrMore)
{
    // LR4: -6 dB at the crossover, then at least 24 dB per octave.
    const auto r1 = measure (48000.0, 200.0f, 3000.0f, 200.0);
    EXPECT_NEAR (db (r1.two[0]), -6.02, 0.05);
    EXPECT_NEAR (db (r1.two[1]), -6.02, 0.05);

    const auto below = measure (48000.0, 200.0f, 3000.0f, 50.0);
    // Two octaves at 24 dB each give about -48 dB, so the limit leaves 2 dB of room.
    EXPECT_LT (db (below.two[1]), -46.0) << "the upper band two octaves below the crossover";
    EXPECT_NEAR (db (below.two[0]), 0.0, 0.05);

    const auto above = measure (48000.0, 200.0f, 3000.0f, 12000.0);
    EXPECT_LT (db (above.three[1]), -46.0) << "the middle band two octaves above the upper crossover";
    EXPECT_LT (db (above.three[0]), -100.0) << "the low band far above";
    EXPECT_NEAR (db (above.three[2]), 0.0, 0.05);
}

TEST (Crossover, AGlideMovesTheFrequenciesSmoothlyToTheirTargets)
{
    Crossover crossover;
    crossover.setTargets (100.0f, 3000.0f);
    crossover.prepare (48000.0);
    crossover.setTargets (1600.0f, 12000.0f);

    float last = crossover.getLower();
    int designs = 0;
    for (int frames = 0; frames < 48000 / 10; frames += Crossover::designInterval)
    {
        crossover.advance (Crossover::designInterval);
        const float now = crossover.getLower();
        EXPECT_GE (now, last);
        // Going from 100 to 1600 Hz is a factor of 16, which takes at least 48 steps of 1.06.
        EXPECT_LE (now / last, 1.06f) << "no step of more than a few per cent between designs";
        designs += now != last ? 1 : 0;
        last = now;
    }

    // Compared exactly: the glide has to land on its target, not merely approach it.
    EXPECT_EQ (crossover.getLower(), 1600.0f) << "there within 100 ms";
    EXPECT_EQ (crossover.getUpper(), 12000.0f);
    EXPECT_GT (designs, 40) << "every 32 frames while it glides";
}
