// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SampleDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Sample i of channel c: distinct everywhere, never 0, so a wrong read cannot pass for silence. */
float sampleAt (int channel, int i)
{
    return (float) (i + 1) + (channel == 0 ? 0.0f : 0.5f);
}

/** Runs `total` samples of both channels through the delay in runs of `runLength`, the delay switching to
    `newDelay` at sample `switchAt`; returns what came out of each channel. */
std::vector<std::vector<float>> run (tolva::SampleDelay& delay, int total, int runLength, int switchAt, int newDelay)
{
    std::vector<std::vector<float>> output (2);
    for (int start = 0; start < total; start += runLength)
    {
        if (start == switchAt)
            delay.setDelay (newDelay);

        const auto length = std::min (runLength, total - start);
        for (int c = 0; c < 2; ++c)
        {
            std::vector<float> samples ((size_t) length);
            for (int i = 0; i < length; ++i)
                samples[(size_t) i] = sampleAt (c, start + i);
            delay.process (c, samples.data(), length);
            output[(size_t) c].insert (output[(size_t) c].end(), samples.begin(), samples.end());
        }
    }
    return output;
}
} // namespace

// The output is the input of `delay` samples ago, silence before the first, in runs of any length up to
// the prepared one. A new delay takes effect at once and reads the samples already held, so after it
// the output is the input that many samples ago, with nothing lost.
TEST (SampleDelay, DelaysByWholeSamplesAndMovesWithoutLosingHistory)
{
    struct Case { int delay, runLength, switchAt, newDelay; const char* what; };
    const Case cases[] = {
        { 0, 37, -1, 0, "no delay: the input itself" },
        { 1, 1, -1, 0, "one sample, sample by sample" },
        { 61, 256, -1, 0, "the 4x latency in whole chunks" },
        { 4096, 200, -1, 0, "the longest delay" },
        { 65, 37, 37 * 40, 0, "down to no delay" },
        { 0, 256, 256 * 20, 65, "up from none: the held history comes out" },
        { 49, 100, 1000, 4096, "up to the longest" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tolva::SampleDelay delay;
        delay.prepare (256);
        delay.setDelay (c.delay);
        const auto output = run (delay, 12000, c.runLength, c.switchAt, c.newDelay);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 12000; ++i)
            {
                const auto d = c.switchAt >= 0 && i >= c.switchAt ? c.newDelay : c.delay;
                const auto expected = i - d >= 0 ? sampleAt (ch, i - d) : 0.0f;
                ASSERT_EQ (output[(size_t) ch][(size_t) i], expected) << "channel " << ch << ", sample " << i;
            }
    }
}

TEST (SampleDelay, LimitsTheDelayAndResetClearsTheHistory)
{
    struct Case { int requested, expected; const char* what; };
    const Case cases[] = {
        { -5, 0, "a negative delay is none" },
        { 5000, tolva::SampleDelay::maximumDelay, "beyond the room there is: the longest" },
        { 300, 300, "in range: as asked" },
    };
    for (const auto& c : cases)
    {
        tolva::SampleDelay delay;
        delay.prepare (256);
        delay.setDelay (c.requested);
        EXPECT_EQ (delay.getDelay(), c.expected) << c.what;
    }

    tolva::SampleDelay delay;
    delay.prepare (256);
    delay.setDelay (10);
    run (delay, 1000, 100, -1, 0);
    delay.reset();
    const auto output = run (delay, 10, 10, -1, 0);
    for (const auto& channel : output)
        for (const auto x : channel)
            EXPECT_EQ (x, 0.0f) << "after reset only silence is held";
    EXPECT_EQ (delay.getDelay(), 10) << "the delay stays";

    tolva::SampleDelay unprepared;
    float samples[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    unprepared.process (0, samples, 4);
    EXPECT_EQ (samples[3], 4.0f) << "before prepare a run passes unchanged";
}
