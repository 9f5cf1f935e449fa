// SPDX-License-Identifier: GPL-3.0-or-later
// The processor in bands and in M/S against itself in one band and L/R, and the block times of three bands at 8x
// under full automation.
#include "BenchLoop.h"

#include "processor/TolvaAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using tolva::bench::blockSize;
using tolva::bench::sampleRate;

/** A stereo programme-like input at about -12 dBFS, with something in every band of the default split. */
juce::AudioBuffer<float> makeInput (int length)
{
    juce::AudioBuffer<float> input (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / sampleRate;
            const double w = juce::MathConstants<double>::twoPi;
            input.setSample (c, i, (float) (0.16 * std::sin (w * (70.0 + 11.0 * c) * t) + 0.07 * std::sin (w * 900.0 * t)
                                            + 0.04 * std::sin (w * (6100.0 + 300.0 * c) * t)));
        }

    return input;
}

void setSetting (TolvaAudioProcessor& processor, const char* id, float value)
{
    if (auto* setting = processor.bandParameters.find (id))
        setting->setValueNotifyingHost (setting->convertTo0to1 (value));
}

/** A factory preset at 4x, suppression on, in so many bands (the default split), L/R or M/S. */
void Bands (benchmark::State& state)
{
    TolvaAudioProcessor processor;
    processor.setCurrentProgram ((int) state.range (0));
    setSetting (processor, "bands", (float) (state.range (1) - 1));
    setSetting (processor, "stereo", (float) state.range (2));
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    tolva::bench::timeBlocks (state, makeInput (blockSize), [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
}

/** Three bands at 8x, 48 kHz, 128-sample blocks, with every host parameter but the factor automated every
    block (as a ramp a host would draw, new values each block), and the band settings moving too: the time of
    each block, of which the 99.9th percentile is reported as a share of the block's period. */
void BandsRealtime (benchmark::State& state)
{
    constexpr int block = tolva::bench::realtimeBlockSize;
    constexpr int blocks = 20000;
    const auto input = makeInput (block * 64);

    for (auto _ : state)
    {
        TolvaAudioProcessor processor;
        processor.setCurrentProgram (2);
        setSetting (processor, "bands", 2.0f);
        auto* oversampling = processor.apvts.getParameter ("oversampling");
        oversampling->setValueNotifyingHost (oversampling->convertTo0to1 (3.0f));
        processor.prepareToPlay (sampleRate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<double> times;
        times.reserve (blocks);

        for (int b = 0; b < blocks; ++b)
        {
            // Every parameter moves (but the factor, whose change dips the output, and bypass), slowly, as
            // automation curves do; the crossovers and band drives move with them.
            const double phase = (double) b / 400.0;
            for (auto* parameter : processor.getParameters())
            {
                if (parameter == oversampling || parameter == processor.getBypassParameter())
                    continue;
                parameter->setValueNotifyingHost ((float) (0.5 + 0.5 * std::sin (phase + parameter->getParameterIndex())));
            }
            setSetting (processor, "crossover1", 100.0f + 300.0f * (float) (1.0 + std::sin (phase * 1.3)));
            setSetting (processor, "crossover2", 2000.0f + 4000.0f * (float) (1.0 + std::sin (phase * 0.7)));
            setSetting (processor, "band2Drive", 12.0f * (float) std::sin (phase * 2.1));

            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, (b % 64) * block, block);

            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            times.push_back (std::chrono::duration<double> (end - start).count());
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        std::sort (times.begin(), times.end());
        const double period = block / sampleRate;
        state.counters["p99.9"] = times[(size_t) (0.999 * (double) times.size())] / period;
        state.counters["p50"] = times[times.size() / 2] / period;
        state.counters["max"] = times.back() / period;
    }
}
} // namespace

BENCHMARK (Bands)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 1, 2, 3 }, { 0 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (Bands)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 1, 3 }, { 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BandsRealtime)->Iterations (1)->Unit (benchmark::kMillisecond);
