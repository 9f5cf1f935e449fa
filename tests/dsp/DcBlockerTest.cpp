// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DcBlocker.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Samples of a constant input until the output has fallen to 1/e. */
int samplesToDecayToOneOverE (tolva::DcBlocker& blocker, int channel)
{
    for (int i = 0; i < 1000000; ++i)
        if (blocker.processSample (channel, 1.0f) <= std::exp (-1.0f))
            return i;

    return -1;
}
} // namespace

TEST (DcBlocker, ConstantInputDecaysWithATwentyMillisecondTimeConstant)
{
    // A corner near 8 Hz: a time constant of 1 / (2 pi 8) s, about 19.9 ms, at any rate.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 384000.0, 768000.0 })
    {
        tolva::DcBlocker blocker;
        blocker.prepare (rate);
        const double seconds = samplesToDecayToOneOverE (blocker, 1) / rate;
        EXPECT_NEAR (seconds, 1.0 / (2.0 * juce::MathConstants<double>::pi * 8.0), 0.0002) << rate << " Hz";
    }

    tolva::DcBlocker unprepared;
    EXPECT_NEAR (samplesToDecayToOneOverE (unprepared, 0), 1000, 2) << "a new blocker has coefficient 0.999";
}

TEST (DcBlocker, PassesAudioAndResetKeepsTheCoefficient)
{
    tolva::DcBlocker blocker;
    blocker.prepare (48000.0);

    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float y = blocker.processSample (0, 0.5f + 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * (float) i / 48000.0f));
        if (i > 24000)
            peak = std::max (peak, std::abs (y));
    }

    EXPECT_NEAR (peak, 0.25f, 0.001f) << "a 200 Hz tone passes, its offset does not";

    blocker.reset();
    tolva::DcBlocker fresh;
    fresh.prepare (48000.0);
    EXPECT_EQ (samplesToDecayToOneOverE (blocker, 0), samplesToDecayToOneOverE (fresh, 0));
}

// Both channels run at once, one per vector lane; each lane gives exactly what the one-channel path gives.
TEST (DcBlocker, BothChannelsAtOnceGiveThePlainPathsNumbers)
{
    for (const double rate : { 44100.0, 768000.0 })
    {
        tolva::DcBlocker both, plain;
        both.prepare (rate);
        plain.prepare (rate);
        juce::Random random (3);

        for (int i = 0; i < 20000; ++i)
        {
            const double left = 0.3 + random.nextDouble() - 0.5, right = -0.2 + std::sin (0.003 * i);
            const auto y = both.process (tolva::StereoDouble (left, right));
            ASSERT_EQ (y[0], plain.processSample (0, left)) << rate << " Hz, sample " << i;
            ASSERT_EQ (y[1], plain.processSample (1, right)) << rate << " Hz, sample " << i;
        }
    }
}
