// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/FractionalDelay.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
}

// The stereo path carries both channels side by side, four samples at a time with a tail of single ones; it
// must give what each channel gives on its own, and hand the state on from block to block the same way.
TEST (FractionalDelay, StereoGivesEachChannelsOwnNumbersAtEveryBlockLength)
{
    struct Case { float delay; std::vector<int> blocks; const char* what; };
    const Case cases[] = {
        { 0.75f, { 0, 1, 3 },       "no samples, then only the tail" },
        { 1.5f,  { 4, 4, 8 },       "whole registers only" },
        { 0.618f, { 5, 37, 256, 2 }, "registers and tails, the shortest delay" },
        { 1.618f, { 256, 256 },      "whole chunks, the longest delay" },
    };

    for (const auto& c : cases)
    {
        tolva::FractionalDelay stereo, separate;
        stereo.setDelay (c.delay);
        separate.setDelay (c.delay);
        juce::Random random (5);
        int offset = 0;

        for (const int n : c.blocks)
        {
            std::vector<float> left ((size_t) n + 1, 9.0f), right ((size_t) n + 1, 9.0f);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
                right[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            }

            auto expectedLeft = left, expectedRight = right;
            separate.process (0, expectedLeft.data(), n);
            separate.process (1, expectedRight.data(), n);
            stereo.processStereo (left.data(), right.data(), n);

            for (int i = 0; i <= n; ++i)
            {
                ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << c.what << ", left sample " << offset + i;
                ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << c.what << ", right sample " << offset + i;
            }

            offset += n;
        }
    }
}

// An all-pass: a low tone comes out at its own level, shifted by the delay asked for (a first-order all-pass is
// exact in phase only towards DC, so the tone is low); the range is limited to where it is accurate.
TEST (FractionalDelay, DelaysALowToneByTheRequestedFractionAtFullLevel)
{
    struct Case { float requested, expected; const char* what; };
    const Case cases[] = {
        { 0.618f, 0.618f, "the shortest delay" },
        { 0.75f,  0.75f,  "the 8x oversampler's top-up" },
        { 1.0f,   1.0f,   "one whole sample" },
        { 1.5f,   1.5f,   "the 4x oversampler's top-up" },
        { 0.2f,   0.618f, "below the range: limited to its bottom" },
        { 3.0f,   1.618f, "above the range: limited to its top" },
    };

    constexpr int length = 4096;
    constexpr double frequency = 0.002; // cycles per sample

    for (const auto& c : cases)
    {
        tolva::FractionalDelay delay;
        delay.setDelay (c.requested);
        EXPECT_FLOAT_EQ (delay.getDelay(), c.expected) << c.what;

        std::vector<float> left (length), right (length);
        for (int i = 0; i < length; ++i)
            left[(size_t) i] = right[(size_t) i] = (float) std::sin (twoPi * frequency * i);

        delay.processStereo (left.data(), right.data(), length);

        float worst = 0.0f;
        for (int i = length / 2; i < length; ++i)
            worst = std::max (worst, std::abs (left[(size_t) i] - (float) std::sin (twoPi * frequency * (i - c.expected))));

        EXPECT_LT (worst, 1.0e-4f) << c.what;
    }
}
