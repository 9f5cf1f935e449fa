// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

using namespace tolva::test;

// Bypassed, the chain fades to the aligned dry signal in 20 ms, and from then on the output is the input
// delayed by the reported latency, bit for bit, whatever the wet path, "mix" and "output" do.
TEST (SignalChain, BypassIsTheDelayedInputWithin20ms)
{
    struct Case { int channels, model, factorIndex; float mix, outputDb; bool fromTheStart; const char* what; };
    const Case cases[] = {
        { 2, 0, 2, 100.0f, 0.0f, false, "the defaults, fully wet" },
        { 2, 3, 3, 50.0f, 12.0f, false, "half mix at the loudest output, 8x" },
        { 2, 4, 1, 100.0f, -24.0f, false, "the quietest output, 2x" },
        { 2, 2, 0, 0.0f, 6.0f, false, "dry only with gain, no latency" },
        { 1, 1, 3, 80.0f, 3.0f, false, "mono at 8x" },
        { 2, 0, 2, 100.0f, 12.0f, true, "bypassed before the first block: exact from the first sample" },
    };

    const auto rate = 48000.0;
    const auto fade = (int) (0.02 * rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Chain chain (c.channels, rate);
        chain.with ("model", (float) c.model).with ("oversampling", (float) c.factorIndex)
            .with ("mix", c.mix).with ("output", c.outputDb).with ("drive", 30.0f);
        if (c.fromTheStart)
            chain.with ("bypass", 1.0f);
        chain.prepare();

        const auto input = noise (c.channels, 19200, 0.7f);
        const auto expected = delayed (input, oversamplerLatency (c.factorIndex));
        const auto switchAt = c.fromTheStart ? 0 : 9600;
        auto output = chain.render (slice (input, 0, switchAt), 480);
        if (! c.fromTheStart)
        {
            EXPECT_NE (countDifferences (output, slice (expected, 0, switchAt)), 0) << "not bypassed yet";
        }

        chain.with ("bypass", 1.0f);
        output = concatenate (output, chain.render (slice (input, switchAt, 19200 - switchAt), 480));
        EXPECT_EQ (countDifferences (output, expected, (c.fromTheStart ? 0 : switchAt + fade)), 0);
        EXPECT_EQ (chain.processor.getChainLatencySamples(), oversamplerLatency (c.factorIndex))
            << "bypass keeps the latency";
        EXPECT_GT (chain.processor.outputPeaks[0].exchange (0.0f), 0.0f) << "the meters keep running";
    }
}

// With "mix" 0 only the aligned dry signal is left, scaled by the output gain.
TEST (SignalChain, MixZeroIsTheDelayedInputTimesTheOutputGain)
{
    for (const auto outputDb : { -24.0f, -6.0f, 0.0f, 12.0f })
    {
        SCOPED_TRACE (outputDb);
        Chain chain;
        chain.with ("mix", 0.0f).with ("output", outputDb).with ("drive", 48.0f).prepare();

        const auto input = noise (2, 4000, 0.9f);
        auto expected = delayed (input, oversamplerLatency (2));
        const auto gain = juce::Decibels::decibelsToGain (outputDb);
        for (auto& channel : expected)
            for (auto& x : channel)
                x *= gain;
        EXPECT_EQ (countDifferences (chain.render (input, 300), expected), 0);
    }
}

// The chain runs on a 256-sample grid that follows the stream, not the host's blocks: with steady
// parameters the output is the same, bit for bit, whatever block size the host uses.
TEST (SignalChain, BlockSizeDoesNotChangeTheOutput)
{
    struct Case { int channels, program, factorIndex; bool autoGain; const char* what; };
    const Case cases[] = {
        { 2, 0, 2, true, "Warm Toast at 4x with auto gain" },
        { 2, 0, 2, false, "Warm Toast at 4x without auto gain" },
        { 2, 2, 3, true, "Deep Fry at 8x" },
        { 2, 3, 0, true, "Fuzz Pedal at 1x: the gate's memory runs at the host rate" },
        { 2, 4, 1, false, "Bit Burn at 2x without auto gain" },
        { 1, 1, 2, true, "Crispy Tape in mono" },
    };
    const int blockSizes[] = { 1, 37, 64, 256, 1000, 4096 };

    // Loud, then quiet: the auto gain has something to follow across many grid chunks.
    const auto rate = 48000.0;
    auto input = concatenate (sine (2, 12000, 220.0, rate, 0.5f), sine (2, 12000, 1330.0, rate, 0.05f));
    const auto hiss = noise (2, 24000, 0.02f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
            input[c][i] += hiss[c][i];

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto channelInput = c.channels == 1 ? Signal { input[0] } : input;
        Signal reference;
        for (const auto blockSize : blockSizes)
        {
            Chain chain (c.channels, rate);
            chain.processor.setCurrentProgram (c.program);
            chain.with ("oversampling", (float) c.factorIndex).with ("autoGain", c.autoGain ? 1.0f : 0.0f).prepare();
            const auto output = chain.render (channelInput, blockSize);
            if (reference.empty())
                reference = output;
            else
                EXPECT_EQ (countDifferences (output, reference), 0) << "block size " << blockSize;
        }
    }
}

// Every factory program is meant to be heard: a clean sine comes out with strong harmonics, and the
// auto gain keeps the long-term level near the input's (the program's output gain aside).
TEST (SignalChain, EveryProgramDistortsAudiblyAtASaneLevel)
{
    const auto rate = 48000.0;
    const auto fundamental = 500.0; // 96 samples per period: whole periods in the window
    const auto input = sine (2, 96000, fundamental, rate, 0.25f);
    const int windowStart = 72000, windowLength = 24000;

    const auto distortion = [&] (const std::vector<float>& x)
    {
        double harmonics = 0.0;
        for (int k = 2; k <= 10; ++k)
            harmonics += std::pow (amplitudeAt (x, windowStart, windowLength, k * fundamental, rate), 2.0);
        return std::sqrt (harmonics) / amplitudeAt (x, windowStart, windowLength, fundamental, rate);
    };

    ASSERT_LT (distortion (input[0]), 1e-4) << "the test signal itself is clean";

    for (int program = 0; program < tolva::numFactoryPresets; ++program)
    {
        const auto& preset = tolva::factoryPresets[program];
        SCOPED_TRACE (preset.name);
        Chain chain (2, rate);
        chain.processor.setCurrentProgram (program);
        chain.prepare();
        const auto output = chain.render (input);

        ASSERT_TRUE (allFinite (output));
        const auto thd = distortion (output[0]);
        const auto levelDb = juce::Decibels::gainToDecibels (rms (output, windowStart, windowStart + windowLength)
                                                             / rms (input, windowStart, windowStart + windowLength))
                             - preset.output;
        EXPECT_GT (thd, 0.03) << "harmonics no more than 30 dB under the fundamental";
        EXPECT_NEAR (levelDb, 0.0, 3.0) << "the output level, less the program's output gain";
    }
}

// A mono layout runs the same chain as one channel of a stereo one, at every factor.
TEST (SignalChain, MonoIsOneChannelOfStereo)
{
    const auto input = noise (2, 6000, 0.6f);
    auto bothChannels = input;
    bothChannels[1] = bothChannels[0];

    for (int factorIndex = 0; factorIndex < 4; ++factorIndex)
    {
        SCOPED_TRACE (factorIndex);
        Chain mono (1), stereo (2);
        for (auto* chain : { &mono, &stereo })
            chain->with ("oversampling", (float) factorIndex).with ("model", 3.0f).with ("autoGain", 0.0f).prepare();

        const auto monoOutput = mono.render ({ input[0] }, 100);
        const auto stereoOutput = stereo.render (bothChannels, 100);
        EXPECT_EQ (countDifferences (monoOutput, { stereoOutput[0] }), 0);
        EXPECT_GT (peak (monoOutput), 0.01f);
    }
}
