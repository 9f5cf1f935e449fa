// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchLoop.h"

#include "processor/TolvaAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
using tolva::bench::blockSize;
using tolva::bench::sampleRate;

/** A stereo programme-like input at about -12 dBFS: a low and a treble tone, different per channel. */
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = (double) i / sampleRate;
            input.setSample (c, i, (float) (0.18 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 37.0 * c) * t)
                                            + 0.07 * std::sin (juce::MathConstants<double>::twoPi * 3100.0 * t)));
        }

    return input;
}

/** The whole plug-in's processBlock on a factory preset at one oversampling factor (index 4, 16x, as an
    offline render runs it), with alias suppression off or on. */
void runProcessor (benchmark::State& state, int program, int oversamplingIndex, bool suppression)
{
    TolvaAudioProcessor processor;
    processor.setAntiAliasing (suppression);
    processor.setCurrentProgram (program);
    if (oversamplingIndex >= 4)
    {
        processor.setRenderOversampling (tolva::RenderOversampling::x16);
        processor.setNonRealtime (true);
    }
    auto* oversampling = processor.apvts.getParameter ("oversampling");
    oversampling->setValueNotifyingHost (oversampling->convertTo0to1 ((float) oversamplingIndex));
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    tolva::bench::timeBlocks (state, makeInput(), [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
    processor.releaseResources();
}

/** "Deep Fry" as shipped before alias suppression: the plain curves. */
void Processor (benchmark::State& state)
{
    runProcessor (state, tolva::bench::deepFry, (int) state.range (0), false);
}

/** "Deep Fry" with alias suppression, side by side with the plain run of the same factor. */
void ProcessorSuppressed (benchmark::State& state)
{
    runProcessor (state, tolva::bench::deepFry, (int) state.range (0), true);
}

/** The other factory presets, one per model (program, factor index, suppression 0 or 1); "Deep Fry" is the
    two above. */
void PresetProcessor (benchmark::State& state)
{
    runProcessor (state, (int) state.range (0), (int) state.range (1), state.range (2) != 0);
}

/** The floor the plug-in is measured against: the same oversampler, one tanh per oversampled sample. */
void OversamplingFloor (benchmark::State& state)
{
    const auto oversamplingIndex = (size_t) state.range (0);

    juce::dsp::Oversampling<float> oversampler (2, oversamplingIndex, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                true, true);
    oversampler.initProcessing ((size_t) blockSize);
    oversampler.reset();

    tolva::bench::timeBlocks (state, makeInput(), [&] (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::dsp::AudioBlock<float> block (buffer);
        auto upsampled = oversampler.processSamplesUp (block);

        for (size_t c = 0; c < upsampled.getNumChannels(); ++c)
        {
            auto* samples = upsampled.getChannelPointer (c);

            for (size_t i = 0; i < upsampled.getNumSamples(); ++i)
                samples[i] = std::tanh (samples[i]);
        }

        oversampler.processSamplesDown (block);
    });
}

/** The floor at 1x, where no oversampler runs: one tanh per sample, in place. */
void BareTanhFloor (benchmark::State& state)
{
    tolva::bench::timeBlocks (state, makeInput(), [] (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = buffer.getWritePointer (c);

            for (int i = 0; i < blockSize; ++i)
                samples[i] = std::tanh (samples[i]);
        }
    });
}
} // namespace

BENCHMARK (Processor)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessorSuppressed)->DenseRange (1, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (PresetProcessor)->ArgsProduct ({ { 0, 1, 3, 4 }, { 1, 2, 3, 4 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (OversamplingFloor)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK (BareTanhFloor)->Unit (benchmark::kMicrosecond);
