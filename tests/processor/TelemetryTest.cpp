// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

using namespace tolva::test;

namespace
{
/** A square wave of the given amplitude, a whole number of 48-sample periods. */
std::vector<float> square (int length, float amplitude)
{
    std::vector<float> x ((size_t) length);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i / 24) % 2 == 0 ? amplitude : -amplitude;
    return x;
}

/** Every sample a different value, the same on both channels: the display's dry mean is the sample. */
Signal numbered (int first, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (first + i + 1) / 65536.0f;
    return { x, x };
}
}

// The meters' peaks are the largest magnitude since the last read, measured on the raw input; mono
// fills both elements from the one channel.
TEST (Telemetry, Peaks)
{
    struct Case { Signal input; float left, right; const char* what; };
    const Case cases[] = {
        { silence (2, 1024), 0.0f, 0.0f, "silence" },
        { { square (1024, 1.0f), square (1024, 1.0f) }, 1.0f, 1.0f, "a full-scale square" },
        { { square (1024, 0.5f), std::vector<float> (1024, 0.0f) }, 0.5f, 0.0f, "left only" },
        { { square (1024, 0.25f) }, 0.25f, 0.25f, "mono" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Chain chain ((int) c.input.size());
        chain.prepare();
        chain.render (c.input, 300);

        auto& p = chain.processor;
        EXPECT_EQ (p.inputPeaks[0].exchange (0.0f), c.left);
        EXPECT_EQ (p.inputPeaks[1].exchange (0.0f), c.right);
        const auto silent = c.left == 0.0f && c.right == 0.0f;
        const auto saturationPeak = p.saturationInputPeak.exchange (0.0f);
        EXPECT_EQ (saturationPeak == 0.0f, silent) << "saturation input " << saturationPeak;
        EXPECT_EQ (p.outputPeaks[0].exchange (0.0f) == 0.0f, c.left == 0.0f) << "output, left";
        EXPECT_EQ (p.outputPeaks[1].exchange (0.0f) == 0.0f, c.right == 0.0f) << "output, right";

        // Taken, the peaks start again from the next block's input.
        chain.render (slice (c.input, 0, 100), 100);
        chain.render (silence ((int) c.input.size(), 100), 100);
        EXPECT_EQ (p.inputPeaks[0].exchange (0.0f), c.left) << "since the last read";
        chain.render (silence ((int) c.input.size(), 100), 100);
        EXPECT_EQ (p.inputPeaks[0].exchange (0.0f), 0.0f) << "nothing since the last read";
    }
}

// A mono meter reads element 1 after element 0; the second must never show less than the first.
TEST (Telemetry, MonoMirrorsChannelZero)
{
    Chain chain (1);
    chain.with ("drive", 36.0f).with ("model", 3.0f).prepare();

    juce::Random random (7);
    for (int block = 0; block < 200; ++block)
    {
        const auto level = random.nextFloat();
        chain.render (noise (1, 1 + random.nextInt (700), level, block), 4096);
        for (auto* peaks : { chain.processor.inputPeaks, chain.processor.outputPeaks })
        {
            const auto first = peaks[0].exchange (0.0f);
            const auto second = peaks[1].exchange (0.0f);
            ASSERT_GE (second, first) << (peaks == chain.processor.inputPeaks ? "input" : "output")
                                      << ", block " << block;
        }
    }
}

// The display's two streams belong to the same instants: the aligned dry mean and the output mean.
// Bypassed, once the fade is over, they are one and the same signal.
TEST (Telemetry, BypassedDisplayShowsTheDrySignalTwice)
{
    for (const auto channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        Chain chain (channels);
        chain.with ("drive", 40.0f).with ("output", 9.0f).prepare();

        const auto input = noise (channels, 19200, 0.8f);
        chain.render (slice (input, 0, 4800), 480);
        chain.with ("bypass", 1.0f);
        chain.render (slice (input, 4800, 14400), 480);

        std::vector<float> dry, out;
        chain.drainDisplay (dry, out);
        ASSERT_EQ (dry.size(), (size_t) 19200) << "one display sample per host sample";

        const auto aligned = delayed (input, chain.processor.getLatencySamples());
        int mismatches = 0, wrongDry = 0;
        for (size_t i = 0; i < dry.size(); ++i)
        {
            const auto mean = channels == 1 ? aligned[0][i] : (aligned[0][i] + aligned[1][i]) * 0.5f;
            wrongDry += dry[i] == mean ? 0 : 1;
            if (i >= 4800 + 960)
                mismatches += out[i] == dry[i] ? 0 : 1;
        }
        EXPECT_EQ (wrongDry, 0) << "the display's input is the aligned dry mean throughout";
        EXPECT_EQ (mismatches, 0) << "bypassed, the output shows the same";
    }
}

// Nobody reads while the editor is closed: the FIFO keeps the oldest 32767 samples and drops newer ones.
TEST (Telemetry, DisplayFifoDropsTheNewest)
{
    Chain chain;
    chain.with ("oversampling", 0.0f).prepare(); // no latency: the display's dry mean is the input itself

    const auto input = numbered (0, 48000);
    chain.render (input, 480);
    EXPECT_EQ (chain.processor.displayFifo.getNumReady(), 32767);

    std::vector<float> dry, out;
    chain.drainDisplay (dry, out);
    ASSERT_EQ (dry.size(), (size_t) 32767);
    EXPECT_TRUE (std::equal (dry.begin(), dry.end(), input[0].begin())) << "the first 32767 samples";
}

TEST (Telemetry, ChunkWithOnly100FreePositionsQueuesItsFirst100)
{
    Chain chain;
    chain.with ("oversampling", 0.0f).prepare();

    chain.render (numbered (0, 128 * 256), 256); // a whole number of grid chunks fills the FIFO
    auto& fifo = chain.processor.displayFifo;
    ASSERT_EQ (fifo.getNumReady(), 32767);
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (100, start1, size1, start2, size2);
        fifo.finishedRead (size1 + size2);
    }
    ASSERT_EQ (fifo.getFreeSpace(), 100);

    const auto chunk = numbered (1000000, 256);
    chain.render (chunk, 256);
    EXPECT_EQ (fifo.getNumReady(), 32767);

    std::vector<float> dry, out;
    chain.drainDisplay (dry, out);
    ASSERT_EQ (dry.size(), (size_t) 32767);
    EXPECT_TRUE (std::equal (dry.end() - 100, dry.end(), chunk[0].begin())) << "the chunk's first 100, in order";
    EXPECT_EQ (dry[dry.size() - 101], numbered (0, 32767)[0].back()) << "the old ones untouched before them";
}

// What an editor has not read yet is still there after the host prepares again.
TEST (Telemetry, SurvivesPrepare)
{
    Chain chain;
    chain.prepare();
    chain.render ({ square (1000, 0.75f), square (1000, 0.5f) });
    chain.prepare (96000.0);

    EXPECT_EQ (chain.processor.inputPeaks[0].load(), 0.75f);
    EXPECT_EQ (chain.processor.inputPeaks[1].load(), 0.5f);
    EXPECT_GT (chain.processor.outputPeaks[0].load(), 0.0f);
    EXPECT_EQ (chain.processor.displayFifo.getNumReady(), 1000);
}
