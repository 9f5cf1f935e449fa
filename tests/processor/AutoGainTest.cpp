// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

using namespace tolva::test;

namespace
{
constexpr double rate = 48000.0;

/** Renders the same settings with the auto gain on and off, fully wet at 0 dB. The auto gain is the only
    difference and multiplies the wet signal alone, so on / off is the gain sample by sample. */
struct GainProbe
{
    GainProbe (float model, float drive, float lowCut)
    {
        for (auto* chain : { &on, &off })
            chain->with ("model", model).with ("drive", drive).with ("lowCut", lowCut).with ("bias", 0.0f)
                .with ("mix", 100.0f).with ("output", 0.0f);
        on.with ("autoGain", 1.0f).prepare();
        off.with ("autoGain", 0.0f).prepare();
    }

    void render (const Signal& input)
    {
        onOutput = concatenate (onOutput, on.render (input, 480));
        offOutput = concatenate (offOutput, off.render (input, 480));
    }

    /** The gain at sample i, from the on / off ratio. */
    double gainAt (size_t i) const { return (double) onOutput[0][i] / (double) offOutput[0][i]; }

    /** The mean gain over samples [start, end), from the levels. */
    double gain (int start, int end) const { return rms (onOutput, start, end) / rms (offOutput, start, end); }

    Chain on { 2, rate }, off { 2, rate };
    Signal onOutput = silence (2, 0), offOutput = silence (2, 0);
};
}

// The correction never goes below -30 dB or above +12 dB, and before the first full 256-sample chunk has
// been measured it is 1.
TEST (AutoGain, LimitsAndStart)
{
    struct Case { float drive, lowCut; double frequency; float amplitude, limit; const char* what; };
    const Case cases[] = {
        { 48.0f, 20.0f, 1000.0, 0.001f, 0.0316f, "48 dB of drive on a -60 dB sine: the wet signal is far louder" },
        { 0.0f, 500.0f, 30.0, 0.5f, 4.0f, "a 30 Hz sine under a 500 Hz low cut: the wet signal is far quieter" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GainProbe probe (0.0f, c.drive, c.lowCut);
        probe.render (sine (2, 48000, c.frequency, rate, c.amplitude));

        EXPECT_EQ (countDifferences (slice (probe.onOutput, 0, 256), slice (probe.offOutput, 0, 256)), 0)
            << "unity until the first grid chunk has been measured";
        EXPECT_NEAR (probe.gain (24000, 48000), c.limit, c.limit * 1e-5);
    }
}

// Below the input level at which the average is trusted (1e-7 in power) the gain stays where it was, so
// a quiet passage neither drags it towards its own ratio nor makes it jump when the music returns.
TEST (AutoGain, HoldsThroughNearSilence)
{
    const auto driveDb = 18.0f;
    GainProbe probe (0.0f, driveDb, 20.0f);

    probe.render (sine (2, 48000, 440.0, rate, 0.2f));
    probe.render (sine (2, 6 * 48000, 440.0, rate, 1e-4f)); // -86 dB: power 5e-9
    probe.render (sine (2, 24000, 440.0, rate, 0.2f));

    const auto loud = probe.gain (36000, 48000);
    const auto quietRatio = 1.0 / juce::Decibels::decibelsToGain ((double) driveDb); // the curve is linear there
    ASSERT_GT (loud / quietRatio, 1.5) << "the quiet passage's own ratio is clearly another gain";

    EXPECT_NEAR (probe.gain (6 * 48000, 7 * 48000) / loud, 1.0, 0.1) << "late in the quiet passage";
    EXPECT_NEAR (probe.gain (7 * 48000, 7 * 48000 + 480) / loud, 1.0, 0.1) << "the first 10 ms back";
}

// Switched off, the gain glides back to exactly 1 within 80 ms of the next grid boundary, without a step.
TEST (AutoGain, SwitchingOffRampsBackToOne)
{
    GainProbe probe (0.0f, 0.0f, 500.0f);
    const auto input = sine (2, 48000, 30.0, rate, 0.5f);
    probe.render (slice (input, 0, 24000));
    ASSERT_NEAR (probe.gainAt (23999), 4.0, 1e-5);

    probe.on.with ("autoGain", 0.0f);
    probe.render (slice (input, 24000, 24000));

    const auto settled = 24000 + 256 + (int) (0.08 * rate);
    EXPECT_EQ (countDifferences (probe.onOutput, probe.offOutput, settled), 0) << "exactly 1 once settled";

    double previous = 4.0;
    for (size_t i = 24000; i < (size_t) settled; ++i)
    {
        if (std::abs (probe.offOutput[0][i]) < 1e-5f)
            continue;
        const auto g = probe.gainAt (i);
        ASSERT_LE (g, previous * (1.0 + 1e-5)) << "falls monotonically, sample " << i;
        ASSERT_GE (g, previous * (1.0 - 1e-2)) << "no step, sample " << i;
        previous = g;
    }
}
