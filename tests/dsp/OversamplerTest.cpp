// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Oversampler.h"
#include "dsp/OversamplerBank.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using tolva::OversamplerBank;

constexpr int preparedSize = 256;
constexpr int testLength = 1536;
constexpr double rate = 48000.0;

/** One test signal, sample i of channel c. The channels differ, so a swap or a shared state would show. */
struct Signal
{
    const char* what;
    std::function<float (int channel, int i)> sample;
};

float noise (int channel, int i)
{
    // A hash, not a generator, so any sample can be asked for in any order.
    auto h = (uint32_t) (i * 2654435761u) ^ (uint32_t) (channel * 40503u + 0x9e3779b9u);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return (float) (h & 0xffffff) / (float) 0x800000 - 1.0f;
}

const Signal signals[] = {
    { "white noise at full scale", [] (int c, int i) { return noise (c, i); } },
    { "a full-scale sine at 21 kHz, at the pass band's edge",
      [] (int c, int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * (21000.0 + 150.0 * c) * i / rate + c); } },
    { "silence after a loud burst, so the tails ring down to nothing",
      [] (int c, int i) { return i < 200 ? (((i / 3 + c) % 2) == 0 ? 1.0f : -1.0f) : 0.0f; } },
};

/** Copies the chunk [start, start + n) of the first numChannels of the source into a two-channel buffer. */
void fill (juce::AudioBuffer<float>& chunk, const Signal& signal, int numChannels, int start, int n)
{
    chunk.clear();

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            chunk.setSample (c, i, signal.sample (c, start + i));
}

/** The largest difference between two blocks' first numChannels channels. */
float largestDifference (const juce::dsp::AudioBlock<float>& a, const juce::dsp::AudioBlock<float>& b, int numChannels)
{
    float worst = 0.0f;

    for (int c = 0; c < numChannels; ++c)
        for (size_t i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, (int) i) - b.getSample (c, (int) i)));

    return worst;
}

/** A nonlinearity between up and down, so the down-samplers see content above the host band. */
void shape (juce::dsp::AudioBlock<float>& block, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, (int) i, 0.8f * std::tanh (2.0f * block.getSample (c, (int) i)));
}
} // namespace

// The bank's own oversamplers against the framework's, which stay only as the reference: the same designs, the
// same latency, the same numbers in the raw up-sampled stream and after a shaped round trip.
TEST (Oversampler, MatchesTheFrameworksOversamplerAtEveryFactorChannelCountChunkAndSignal)
{
    juce::ScopedNoDenormals noDenormals;

    for (int index = 1; index < OversamplerBank::numFactors; ++index)
        for (const int numChannels : { 1, 2 })
            for (const int chunkLength : { 1, 37, 256 })
                for (const auto& signal : signals)
                {
                    const auto where = ::testing::Message() << (1 << index) << "x, " << numChannels << " channel(s), chunks of "
                                                            << chunkLength << ", " << signal.what;

                    // The reference is fed a silent second channel for mono, as it only takes whole channel sets.
                    juce::dsp::Oversampling<float> reference (2, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                              true, true);
                    reference.initProcessing ((size_t) preparedSize);
                    OversamplerBank bank;
                    bank.setIndex (index);

                    ASSERT_EQ (bank.getLatencySamples(), juce::roundToInt (reference.getLatencyInSamples())) << where;

                    juce::AudioBuffer<float> referenceChunk (2, chunkLength), chunk (2, chunkLength);
                    float worstUp = 0.0f, worstRoundTrip = 0.0f, loudest = 0.0f;

                    for (int start = 0; start + chunkLength <= testLength; start += chunkLength)
                    {
                        fill (referenceChunk, signal, 2, start, chunkLength);
                        fill (chunk, signal, numChannels, start, chunkLength);

                        juce::dsp::AudioBlock<float> referenceBlock (referenceChunk);
                        auto block = juce::dsp::AudioBlock<float> (chunk).getSubsetChannelBlock (0, (size_t) numChannels);

                        auto referenceUp = reference.processSamplesUp (referenceBlock);
                        auto up = bank.processUp (block);
                        ASSERT_EQ (up.getNumChannels(), (size_t) numChannels) << where;
                        ASSERT_EQ (up.getNumSamples(), referenceUp.getNumSamples()) << where;
                        worstUp = std::max (worstUp, largestDifference (up, referenceUp, numChannels));

                        shape (referenceUp, 2);
                        shape (up, numChannels);
                        reference.processSamplesDown (referenceBlock);
                        bank.processDown (block);
                        worstRoundTrip = std::max (worstRoundTrip, largestDifference (block, referenceBlock, numChannels));
                        loudest = std::max (loudest, block.findMinAndMax().getEnd());
                    }

                    EXPECT_LE (worstUp, 1.0e-5f) << where << ": up-sampled stream";
                    EXPECT_LE (worstRoundTrip, 1.0e-5f) << where << ": round trip";
                    EXPECT_GT (loudest, 0.0f) << where << ": something came through";
                }
}

TEST (Oversampler, LatencyIsTheFrameworksWholeNumberAtEveryStageCount)
{
    // 0, 49, 61 and 65 samples are what hosts have been told for 1x to 8x; 16x is what its design gives.
    struct Case { int stages; float expected; const char* what; };
    const Case cases[] = {
        { 0, 0.0f,  "1x is a pass-through" },
        { 1, 49.0f, "2x: one stage, whole already, no fractional delay" },
        { 2, 61.0f, "4x: 59.5 from the stages, topped up by 1.5" },
        { 3, 65.0f, "8x: 64.25 from the stages, topped up by 0.75" },
        { 4, -1.0f, "16x: whatever the framework's four-stage design gives" },
    };

    for (const auto& c : cases)
    {
        juce::dsp::Oversampling<float> reference (2, (size_t) c.stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        reference.initProcessing ((size_t) preparedSize);

        const tolva::Oversampler oversampler (c.stages);
        EXPECT_EQ (oversampler.getLatency(), reference.getLatencyInSamples()) << c.what;
        EXPECT_EQ (oversampler.getLatency(), std::floor (oversampler.getLatency())) << c.what;

        if (c.expected >= 0.0f)
        {
            EXPECT_EQ (oversampler.getLatency(), c.expected) << c.what;
        }
    }
}

namespace
{
/** The host-rate impulse responses of one oversampler's round trips, both channels (channel 1's impulse five
    samples after channel 0's), over chunks of 64. Between up and down the stream is the identity, and for the
    suppressed path one oversampled sample late, as the suppressed curves with their compensation are. */
struct RoundTrips
{
    enum class Path { plain, suppressed, bothAtPlain, bothAtSuppressed };

    static std::vector<float> run (int stages, Path path, int channel)
    {
        constexpr int n = 64, chunks = 4;
        tolva::Oversampler o (stages);
        o.prepare (n);
        juce::AudioBuffer<float> chunk (2, n);
        std::vector<float> response, weights ((size_t) n, path == Path::bothAtSuppressed ? 1.0f : 0.0f);
        float carry[2] {};

        for (int k = 0; k < chunks; ++k)
        {
            chunk.clear();
            if (k == 0)
            {
                chunk.setSample (0, 0, 1.0f);
                chunk.setSample (1, 5, 1.0f);
            }

            juce::dsp::AudioBlock<float> block (chunk);
            auto up = o.processUp (block);
            auto late = path == Path::suppressed ? up : o.getSecondBlock (2, (int) up.getNumSamples());

            for (int c = 0; c < 2; ++c)
            {
                const float* from = up.getChannelPointer ((size_t) c);
                float* to = late.getChannelPointer ((size_t) c);
                const int length = (int) up.getNumSamples();
                const float last = from[length - 1];
                std::copy_backward (from, from + length - 1, to + length);
                to[0] = carry[c];
                carry[c] = last;
            }

            if (path == Path::plain)
                o.processDown (block);
            else if (path == Path::suppressed)
                o.processDownSuppressed (block);
            else
                o.processDownBoth (block, weights.data());

            response.insert (response.end(), chunk.getReadPointer (channel), chunk.getReadPointer (channel) + n);
        }

        return response;
    }
};
} // namespace

// The suppressed round trip takes the latency's fraction as whole oversampled samples, so with every filter
// in it linear-phase it is a pure delay of the latency: its impulse response is symmetric about the latency,
// exactly where the plain one's all-pass leans. The change-over's blend gives each path's own numbers at its
// ends: the plain one with its all-pass, the suppressed one without.
TEST (Oversampler, TheSuppressedRoundTripIsAPureDelayOfTheLatency)
{
    using Path = RoundTrips::Path;
    struct Case { int stages, fraction; const char* what; };
    const Case cases[] = {
        { 1, 0,  "2x: whole already, one oversampled sample earlier" },
        { 2, 6,  "4x: 1.5 host samples, six oversampled ones" },
        { 3, 6,  "8x: 0.75 host samples, six oversampled ones" },
        { 4, 14, "16x: 0.875 host samples, fourteen oversampled ones" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const tolva::Oversampler oversampler (c.stages);
        EXPECT_EQ (oversampler.getSuppressedFractionSamples(), c.fraction);

        const int latency = (int) oversampler.getLatency();
        const auto h = RoundTrips::run (c.stages, Path::suppressed, 0);
        float peak = 0.0f, sum = 0.0f;
        for (const auto x : h)
        {
            peak = std::max (peak, std::abs (x));
            sum += x;
        }

        EXPECT_EQ (std::abs (h[(size_t) latency]), peak) << "the peak sits at the latency";
        EXPECT_NEAR (sum, 1.0f, 1.0e-2f) << "unit gain at DC, within the stages' pass-band ripple";
        for (int k = 1; k <= latency; ++k)
            ASSERT_NEAR (h[(size_t) (latency + k)], h[(size_t) (latency - k)], 1.0e-6f) << "symmetric about the latency, " << k;

        // The second channel is the first one five samples later, to the bit.
        const auto second = RoundTrips::run (c.stages, Path::suppressed, 1);
        for (size_t i = 5; i < h.size(); ++i)
            ASSERT_EQ (second[i], h[i - 5]) << "channel 1, sample " << i;

        EXPECT_EQ (RoundTrips::run (c.stages, Path::bothAtSuppressed, 0), h) << "the blend at the suppressed end";
        EXPECT_EQ (RoundTrips::run (c.stages, Path::bothAtPlain, 0), RoundTrips::run (c.stages, Path::plain, 0))
            << "the blend at the plain end";
    }
}

// A mono chunk runs channel 0 alone, with the numbers stereo gives it; the second channel, left out, comes back
// from silence rather than from where it stopped.
TEST (Oversampler, MonoGivesStereosChannelZeroAndASkippedChannelRestartsFromSilence)
{
    constexpr int n = 64;
    tolva::Oversampler mono (3), stereo (3), fresh (3);
    for (auto* o : { &mono, &stereo, &fresh })
        o->prepare (n);

    juce::AudioBuffer<float> monoChunk (1, n), stereoChunk (2, n), freshChunk (2, n);

    const auto run = [] (tolva::Oversampler& o, juce::AudioBuffer<float>& chunk, int start)
    {
        for (int c = 0; c < chunk.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                chunk.setSample (c, i, noise (c, start + i));

        juce::dsp::AudioBlock<float> block (chunk);
        o.processUp (block);
        o.processDown (block);
    };

    for (int k = 0; k < 4; ++k)
    {
        run (mono, monoChunk, k * n);
        run (stereo, stereoChunk, k * n);

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (monoChunk.getSample (0, i), stereoChunk.getSample (0, i)) << "chunk " << k << ", sample " << i;
    }

    // Back to stereo after mono: channel 1 matches an oversampler that never saw anything.
    juce::AudioBuffer<float> resumed (2, n);
    run (mono, resumed, 0);
    run (fresh, freshChunk, 0);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ (resumed.getSample (1, i), freshChunk.getSample (1, i)) << "sample " << i;
}

// Every factor, 16x included, on mono and stereo chunks of every length up to the prepared one, with switches
// between factors and channel counts in between: nothing on the way allocates or locks.
TEST (Oversampler, NeverAllocatesOrLocksAtAnyFactorChannelCountOrChunkLength)
{
    OversamplerBank bank;
    bank.prepare (preparedSize);
    juce::AudioBuffer<float> buffer (2, preparedSize);
    juce::Random random (11);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < preparedSize; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    tolva::test::AudioThreadGuard guard;

    for (int index = 0; index < OversamplerBank::numFactors; ++index)
        for (const int numChannels : { 2, 1, 2 })
            for (const int chunkLength : { 1, 37, 255, 256 })
                for (int repeat = 0; repeat < 3; ++repeat)
                {
                    bank.setIndex (repeat == 1 ? OversamplerBank::maxIndex - index : index);
                    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels)
                                                                      .getSubBlock (0, (size_t) chunkLength);
                    const auto upsampled = bank.processUp (block);
                    ASSERT_EQ (upsampled.getNumSamples(), (size_t) chunkLength << bank.getCurrentIndex());
                    bank.processDown (block);
                }

    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
