// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Oversampler.h"

#include <algorithm>
#include <cmath>

namespace tolva
{
Oversampler::Oversampler (int numStages)
{
    numStages = std::clamp (numStages, 0, maximumStages);

    for (int n = 0; n < numStages; ++n)
    {
        // The framework's maximum-quality choices: the first stage, which guards the host band, has half the
        // transition width; each later stage may let 10 dB more through, as its images lie further out.
        const float widthUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float widthDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        stages.emplace_back (widthUp, -90.0f + 10.0f * (float) n, widthDown, -75.0f + 10.0f * (float) n);
    }

    // Each stage's latency counts at its own high rate; summed in float in the framework's order, so the
    // whole number it rounds to is the same.
    int order = 1;
    for (const auto& stage : stages)
    {
        order *= 2;
        stageLatency += stage.getLatency() / (float) order;
    }

    // The fractional delay tops the latency up to a whole number, kept in the range where a first-order
    // all-pass is accurate.
    fractionalDelay = 1.0f - (stageLatency - std::floor (stageLatency));

    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    if (fractionalDelay > 0.0f)
        delay.setDelay (fractionalDelay);
}

void Oversampler::prepare (int maximumInputBlockSize)
{
    const int maximumInput = std::max (1, maximumInputBlockSize);
    stageOffsets.clear();
    size_t total = 0;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        stages[s].prepare (maximumInput << s);
        stageOffsets.push_back (total);
        total += (size_t) maximumInput << (s + 1);
    }

    for (auto& buffer : buffers)
        buffer.resize (total);

    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();

    delay.reset();
    secondChannelIdle = false;
}

float* Oversampler::stageOutput (int channel, int stage) noexcept
{
    return buffers[channel].data() + stageOffsets[(size_t) stage];
}

juce::dsp::AudioBlock<float> Oversampler::processUp (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (stages.empty())
        return block;

    const int numChannels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();

    if (numChannels == 1 && ! secondChannelIdle)
    {
        for (auto& stage : stages)
            stage.resetChannel (1);

        delay.resetChannel (1);
        secondChannelIdle = true;
    }
    else if (numChannels == 2)
    {
        secondChannelIdle = false;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const float* input = block.getChannelPointer ((size_t) c);

        for (int s = 0; s < getNumStages(); ++s)
        {
            float* output = stageOutput (c, s);
            stages[(size_t) s].processUp (c, input, output, n << s);
            input = output;
        }

        upChannels[c] = stageOutput (c, getNumStages() - 1);
    }

    return { upChannels, (size_t) numChannels, (size_t) n << getNumStages() };
}

void Oversampler::processDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (stages.empty())
        return;

    const int numChannels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        float* output = block.getChannelPointer ((size_t) c);

        for (int s = getNumStages() - 1; s >= 0; --s)
            stages[(size_t) s].processDown (c, stageOutput (c, s), s > 0 ? stageOutput (c, s - 1) : output, n << s);
    }

    if (fractionalDelay <= 0.0f)
        return;

    if (numChannels == 2)
        delay.processStereo (block.getChannelPointer (0), block.getChannelPointer (1), n);
    else
        delay.process (0, block.getChannelPointer (0), n);
}
} // namespace tolva
