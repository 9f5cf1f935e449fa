// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BenchResults.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace tolva::bench
{
/** Times `process` on a fresh copy of a stereo block of blockSize samples each iteration, so every call
    sees the same input, and reports samples per second and how many times faster than real time that is
    at the benchmarks' sample rate. */
template <typename Process>
void timeBlocks (benchmark::State& state, const juce::AudioBuffer<float>& input, Process&& process)
{
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, 0, blockSize);

        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["xRT"] = benchmark::Counter ((double) blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace tolva::bench
