// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/OversamplerBank.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tolva::OversamplerBank;

// Host-rate block length that both the bank and the framework's oversampler are prepared for.
// Up-sampled blocks hold this many samples shifted left by the index, so 4096 at index 4.
constexpr int chunk = 256;

/** What the framework itself reports for one of the bank's configurations once it is ready to process. */
float frameworkLatency (int index)
{
    // The index is the number of doubling stages, so index 3 runs at 8x. The last true asks the
    // framework to top its latency up to a whole number of samples, which the whole-number check
    // below relies on.
    juce::dsp::Oversampling<float> oversampler (2, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler.initProcessing ((size_t) chunk);
    return oversampler.getLatencyInSamples();
}

float testTone (int channel, int i)
{
    // Low tones, well inside every factor's pass band; the channels differ so a swap would show.
    const float frequency = channel == 0 ? 500.0f : 730.0f;
    // The index counts from the start of the stream, not of a chunk, so the tone runs on unbroken
    // across chunks and a delayed copy can be computed directly as testTone (c, i - latency).
    return 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * frequency * (float) i / 48000.0f);
}

/** Runs whole chunks of the test tone up and straight back down; returns what comes out. */
juce::AudioBuffer<float> roundTrip (OversamplerBank& bank, int numChannels, int numChunks)
{
    juce::AudioBuffer<float> output (numChannels, numChunks * chunk);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            output.setSample (c, i, testTone (c, i));

    for (int k = 0; k < numChunks; ++k)
    {
        // The block is a view into the output buffer at this chunk's offset, so the tone is
        // replaced in place by its round trip. The bank's filters carry over from one chunk to the
        // next, so the chunks must run in order.
        juce::dsp::AudioBlock<float> block (output.getArrayOfWritePointers(), (size_t) numChannels, (size_t) (k * chunk), (size_t) chunk);
        const auto upsampled = bank.processUp (block);
        EXPECT_EQ (upsampled.getNumChannels(), (size_t) numChannels) << "only the caller's channels come up";
        EXPECT_EQ (upsampled.getNumSamples(), (size_t) (chunk << bank.getCurrentIndex()));
        bank.processDown (block);
    }

    return output;
}

/** Largest |sample| of the bank's response to one chunk of silence. */
float silentChunkPeak (OversamplerBank& bank)
{
    juce::AudioBuffer<float> silence (2, chunk);
    silence.clear();
    juce::dsp::AudioBlock<float> block (silence);
    bank.processUp (block);
    bank.processDown (block);
    return silence.getMagnitude (0, chunk);
}
} // namespace

TEST (OversamplerBank, LatencyIsWholeZeroAtOneTimesGrowsWithTheFactorAndNeedsNoPrepare)
{
    // Starting below zero lets the strict comparison hold for 1x too, whose latency is 0.
    int previous = -1;

    for (int index = 0; index < OversamplerBank::numFactors; ++index)
    {
        // A new bank for each factor, so that the first latency is read before any prepare.
        OversamplerBank bank;
        bank.setIndex (index);
        const int fresh = bank.getLatencySamples();

        const float reported = frameworkLatency (index);
        EXPECT_EQ (reported, std::floor (reported)) << "the framework makes " << (1 << index) << "x whole";
        EXPECT_EQ (fresh, juce::roundToInt (reported)) << (1 << index) << "x before any prepare";
        EXPECT_GT (fresh, previous) << (1 << index) << "x grows with the factor";

        bank.prepare (chunk);
        EXPECT_EQ (bank.getLatencySamples(), fresh) << (1 << index) << "x after prepare";
        bank.prepare (4 * chunk);
        EXPECT_EQ (bank.getLatencySamples(), fresh) << (1 << index) << "x after a prepare for longer blocks";
        previous = fresh;
    }

    OversamplerBank bank;
    bank.setIndex (0);
    EXPECT_EQ (bank.getLatencySamples(), 0) << "1x adds no latency";
}

TEST (OversamplerBank, SetIndexLimitsToTheFiveFactors)
{
    struct Case { int requested, expected; const char* what; };
    const Case cases[] = {
        { -5, 0, "negative gives 1x" },
        { 0,  0, "1x" },
        { 1,  1, "2x" },
        { 3,  3, "8x" },
        { 4,  4, "16x, for offline renders" },
        { 5,  4, "one above gives 16x" },
        { 99, 4, "far above gives 16x" },
    };

    EXPECT_EQ (OversamplerBank().getCurrentIndex(), 2) << "a new bank runs at 4x";

    for (const auto& c : cases)
    {
        OversamplerBank bank;
        bank.setIndex (c.requested);
        EXPECT_EQ (bank.getCurrentIndex(), c.expected) << c.what;
    }
}

TEST (OversamplerBank, AnIncomingOversamplerStartsFromSilence)
{
    // After loud audio the filters ring on into a silent chunk, unless the oversampler was reset on the way in.
    struct Case { int first, via, expectRinging; const char* what; };
    // The requests are limited before they are compared with the current index: -1 becomes 0 and 7
    // becomes 4, both different from the first index, so coming back counts as a switch.
    const Case cases[] = {
        { 1, 1, true,  "selecting the current factor again resets nothing" },
        { 1, 2, false, "back to 2x from 4x: reset" },
        { 3, -1, false, "back to 8x from a limited -1 (1x): reset" },
        { 2, 7, false, "back to 4x from a limited 7 (16x): reset" },
    };

    for (const auto& c : cases)
    {
        OversamplerBank bank;
        bank.prepare (chunk);
        bank.setIndex (c.first);
        roundTrip (bank, 2, 2);
        bank.setIndex (c.via);
        bank.setIndex (c.first);

        // At 2x the latency is 49 samples, so the tone's peak at sample 504 comes out 41 samples
        // into the silent chunk, far above 0.01. After a reset there is only zero input and zero
        // history, hence the exact comparison with 0.
        if (c.expectRinging)
            EXPECT_GT (silentChunkPeak (bank), 0.01f) << c.what;
        else
            EXPECT_EQ (silentChunkPeak (bank), 0.0f) << c.what;
    }
}

TEST (OversamplerBank, RoundTripIsTheInputDelayedByTheReportedLatency)
{
    for (int index = 0; index < OversamplerBank::numFactors; ++index)
        for (const int numChannels : { 1, 2 })
        {
            OversamplerBank bank;
            bank.prepare (chunk);
            bank.setIndex (index);
            // Read after setIndex, as the latency depends on the factor selected.
            const int latency = bank.getLatencySamples();
            const auto output = roundTrip (bank, numChannels, 8);
            float worst = 0.0f;

            // From twice the latency on, the filters have filled and the tone is only delayed.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 2 * latency; i < output.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (output.getSample (c, i) - testTone (c, i - latency)));

            // Each stage's pass-band ripple adds up: four stages reach a few thousandths.
            const float bound = index == 0 ? 1.0e-7f : index < 4 ? 1.0e-3f : 3.0e-3f;
            EXPECT_LT (worst, bound) << (1 << index) << "x, " << numChannels << " channel(s)";
        }
}

TEST (OversamplerBank, MonoLeavesOtherChannelsAloneAndNothingAllocates)
{
    OversamplerBank bank;
    bank.prepare (chunk);
    bank.setIndex (3);

    juce::AudioBuffer<float> buffer (2, chunk);
    for (int i = 0; i < chunk; ++i)
    {
        buffer.setSample (0, i, testTone (0, i));
        buffer.setSample (1, i, 0.25f);
    }

    auto mono = juce::dsp::AudioBlock<float> (buffer).getSingleChannelBlock (0);
    {
        // The buffer and the view of channel 0 exist before the guard starts counting, so only the
        // switches and the processing are measured.
        tolva::test::AudioThreadGuard guard;
        for (int k = 0; k < 4; ++k)
        {
            // Index 3 is already selected, so starting with 1 makes all four passes a real switch.
            bank.setIndex (k % 2 == 0 ? 1 : 3);
            auto upsampled = bank.processUp (mono);
            upsampled.multiplyBy (0.5f);
            bank.processDown (mono);
        }

        EXPECT_EQ (guard.allocations(), 0u) << "switching and processing never allocate";
        EXPECT_EQ (guard.locks(), 0u);
    }

    for (int i = 0; i < chunk; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.25f) << "the second buffer channel is not the caller's";

    // Each pass works on the last one's output, delayed by 49 or 65 samples and halved. The four
    // delays add up to 228, so the tone's start still lies within the 256 samples, at a sixteenth
    // of its level.
    EXPECT_GT (buffer.getMagnitude (0, 0, chunk), 0.0f);
}

TEST (OversamplerBank, ChunksItCannotTakeComeBackEmptyAndUntouched)
{
    OversamplerBank bank;
    bank.prepare (64);

    juce::AudioBuffer<float> buffer (2, chunk);
    buffer.clear();
    // A marker that processing would move: at the default 4x the latency of 61 would carry it from
    // sample 10 to 71.
    buffer.setSample (0, 10, 0.5f);
    juce::dsp::AudioBlock<float> tooLong (buffer);

    EXPECT_EQ (bank.processUp (tooLong).getNumChannels(), 0u) << "longer than prepared for";
    // The refused processUp left nothing to bring down, so this call must leave the block as it
    // is.
    bank.processDown (tooLong);
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);

    // 32 samples would fit the prepared 64, so the missing channels alone cause the refusal. The
    // cast gives the null pointer the type of a channel array.
    juce::dsp::AudioBlock<float> noChannels (static_cast<float* const*> (nullptr), 0, 32);
    EXPECT_EQ (bank.processUp (noChannels).getNumSamples(), 0u) << "no channels";
}
