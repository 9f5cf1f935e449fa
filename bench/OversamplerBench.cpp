// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchLoop.h"

#include "dsp/OversamplerBank.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
using tolva::bench::blockSize;

/** Stereo full-scale noise, different per channel: the filters' cost does not depend on the signal, but
    denormals and silence shortcuts would. */
juce::AudioBuffer<float> makeNoise()
{
    juce::AudioBuffer<float> input (2, blockSize);
    juce::Random random (3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return input;
}

/** Times one stereo 256-sample block of noise going up and straight back down through the given calls. */
template <typename Up, typename Down>
void timeRoundTrips (benchmark::State& state, Up&& up, Down&& down)
{
    tolva::bench::timeBlocks (state, makeNoise(), [&] (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::dsp::AudioBlock<float> block (buffer);
        auto upsampled = up (block);
        benchmark::DoNotOptimize (upsampled.getChannelPointer (0));
        down (block);
    });
}

/** TOLVA's oversampler. */
void OversamplerRoundTrip (benchmark::State& state)
{
    tolva::OversamplerBank bank;
    bank.prepare (blockSize);
    bank.setIndex ((int) state.range (0));

    timeRoundTrips (
        state, [&] (juce::dsp::AudioBlock<float>& block) { return bank.processUp (block); },
        [&] (juce::dsp::AudioBlock<float>& block) { bank.processDown (block); });
}

/** The framework's oversampler in the same configuration (maximum quality, whole-number latency). */
void FrameworkRoundTrip (benchmark::State& state)
{
    juce::dsp::Oversampling<float> oversampler (2, (size_t) state.range (0), juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                true, true);
    oversampler.initProcessing ((size_t) blockSize);
    oversampler.reset();

    timeRoundTrips (
        state, [&] (juce::dsp::AudioBlock<float>& block) { return oversampler.processSamplesUp (block); },
        [&] (juce::dsp::AudioBlock<float>& block) { oversampler.processSamplesDown (block); });
}
} // namespace

// Both in the same run, so the summary's ratios compare like with like.
BENCHMARK (OversamplerRoundTrip)->DenseRange (1, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (FrameworkRoundTrip)->DenseRange (1, 4)->Unit (benchmark::kMicrosecond);
