// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/HalfBandStage.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

// The second down-sampling history delays by whole high-rate samples through where each phase reads: one
// earlier, in step, or later by any count, odd or even, in chunks of any length. Its output must be, bit for
// bit, what the first history gives on the same high-rate stream shifted by that many samples.
TEST (HalfBandStage, TheSecondHistoryIsTheFirstOnTheStreamShiftedByItsDelay)
{
    struct Case { int delay; std::vector<int> chunks; const char* what; };
    const Case cases[] = {
        { -1, { 64, 64, 64, 64 },      "one earlier: the newest sample meets the outer taps (2x)" },
        { 0,  { 1, 7, 100, 148 },      "in step, as the first history" },
        { 1,  { 33, 95, 128 },         "one later: the phases swap, no whole low-rate sample" },
        { 2,  { 256 },                 "two later: one low-rate sample further back" },
        { 5,  { 17, 64, 3, 172 },      "five later, odd (4x and 8x)" },
        { 13, { 256, 256 },            "thirteen later (16x)" },
    };

    juce::Random random (11);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int total = 0;
        for (const int n : c.chunks)
            total += n;

        // The high-rate stream, and the same stream shifted by the delay (silence before it begins). It starts
        // with a zero, so one earlier loses nothing at its start.
        std::vector<float> stream ((size_t) (2 * total + 2));
        for (auto& x : stream)
            x = 2.0f * random.nextFloat() - 1.0f;
        stream[0] = 0.0f;

        std::vector<float> shifted (stream.size(), 0.0f);
        for (size_t j = 0; j < shifted.size(); ++j)
        {
            const auto from = (long) j - c.delay;
            if (from >= 0 && from < (long) stream.size())
                shifted[j] = stream[(size_t) from];
        }

        tolva::HalfBandStage stage (0.05f, -90.0f, 0.06f, -75.0f), reference (0.05f, -90.0f, 0.06f, -75.0f);
        stage.prepare (256, c.delay);
        reference.prepare (256);
        EXPECT_EQ (stage.getSecondDelay(), c.delay);

        std::vector<float> expected ((size_t) total), actual ((size_t) total);
        reference.processDown (1, shifted.data(), expected.data(), total);

        int done = 0;
        for (const int n : c.chunks)
        {
            stage.processDownSecond (1, stream.data() + 2 * done, actual.data() + done, n);
            done += n;
        }

        for (int i = 0; i < total; ++i)
            ASSERT_EQ (actual[(size_t) i], expected[(size_t) i]) << "output " << i;
    }
}
