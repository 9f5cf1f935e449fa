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

    // Every stage's latency is a whole (even) number of samples at its own rate, so at the top rate the
    // fraction is whole: the suppressed path delays by exactly that many oversampled samples.
    suppressedFraction = (int) std::lround ((double) fractionalDelay * (double) getFactor());
    jassert ((double) suppressedFraction == (double) fractionalDelay * (double) getFactor());
}

void Oversampler::prepare (int maximumInputBlockSize)
{
    const int maximumInput = std::max (1, maximumInputBlockSize);
    stageOffsets.clear();
    size_t total = 0;

    // The suppressed path's last stage delays by the fraction, less the sample the suppressed curves are late.
    const size_t last = stages.size() - 1;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        stages[s].prepare (maximumInput << s, s == last ? suppressedFraction - 1 : 0);
        stageOffsets.push_back (total);
        total += (size_t) maximumInput << (s + 1);
    }

    for (auto& buffer : buffers)
        buffer.resize (total);
    for (auto& buffer : secondBuffers)
        buffer.resize (total);
    for (auto& buffer : laneBuffers)
        buffer.resize (total);
    for (auto& buffer : secondHost)
        buffer.resize ((size_t) maximumInput);

    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();

    delay.reset();
    secondChannelIdle = false;

    for (auto& idle : laneSecondChannelIdle)
        idle = false;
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
            stage.resetChannel (1); // both down-sampling histories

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

juce::dsp::AudioBlock<float> Oversampler::processUpLane (int lane, const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (lane <= 0 || lane >= maximumLanes)
        return processUp (block);

    if (stages.empty())
        return block;

    const int numChannels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();
    const int first = 2 * lane;
    auto& secondIdle = laneSecondChannelIdle[lane - 1];

    // As in processUp: a mono chunk runs the lane's first channel alone, and the second starts from silence
    // when it is next used.
    if (numChannels == 1 && ! secondIdle)
    {
        for (auto& stage : stages)
            stage.resetUpChannel (first + 1);
        secondIdle = true;
    }
    else if (numChannels == 2)
    {
        secondIdle = false;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& buffer = laneBuffers[2 * (lane - 1) + c];
        const float* input = block.getChannelPointer ((size_t) c);

        for (int s = 0; s < getNumStages(); ++s)
        {
            float* output = buffer.data() + stageOffsets[(size_t) s];
            stages[(size_t) s].processUp (first + c, input, output, n << s);
            input = output;
        }

        laneChannels[lane - 1][c] = buffer.data() + stageOffsets[(size_t) getNumStages() - 1];
    }

    return { laneChannels[lane - 1], (size_t) numChannels, (size_t) n << getNumStages() };
}

void Oversampler::resetLane (int lane) noexcept
{
    if (lane < 0 || lane >= maximumLanes)
        return;

    for (auto& stage : stages)
        for (int c = 0; c < 2; ++c)
            stage.resetUpChannel (2 * lane + c);
}

void Oversampler::processDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (stages.empty())
        return;

    const float* top[2] { stageOutput (0, getNumStages() - 1), stageOutput (1, getNumStages() - 1) };
    processDownFrom (top, block);
}

void Oversampler::processDownFrom (const float* const* plain, juce::dsp::AudioBlock<float>& block) noexcept
{
    if (stages.empty())
        return;

    const int numChannels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
        downStages (c, plain[c], block.getChannelPointer ((size_t) c), n, false);

    applyFractionalDelay (block);
}

void Oversampler::applyFractionalDelay (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (fractionalDelay <= 0.0f)
        return;

    const int n = (int) block.getNumSamples();

    if (block.getNumChannels() == 2)
        delay.processStereo (block.getChannelPointer (0), block.getChannelPointer (1), n);
    else
        delay.process (0, block.getChannelPointer (0), n);
}

juce::dsp::AudioBlock<float> Oversampler::getSecondBlock (int numChannels, int numSamples) noexcept
{
    if (stages.empty())
        return {};

    for (int c = 0; c < numChannels; ++c)
        secondChannels[c] = secondBuffers[c].data() + stageOffsets[(size_t) getNumStages() - 1];

    return { secondChannels, (size_t) numChannels, (size_t) numSamples };
}

void Oversampler::downStages (int channel, const float* top, float* output, int n, bool suppressedPath) noexcept
{
    // The plain path reads and writes the up-sampler's buffers, the suppressed one its own.
    auto& buffer = suppressedPath ? secondBuffers[channel] : buffers[channel];
    const auto at = [&] (int stage) { return buffer.data() + stageOffsets[(size_t) stage]; };
    const int last = getNumStages() - 1;

    for (int s = last; s >= 0; --s)
    {
        const float* input = s == last ? top : at (s);
        float* stageOut = s > 0 ? at (s - 1) : output;

        stages[(size_t) s].processDown (channel, input, stageOut, n << s, suppressedPath);
    }
}

void Oversampler::processDownSuppressed (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (stages.empty())
        return;

    const float* top[2] { stageOutput (0, getNumStages() - 1), stageOutput (1, getNumStages() - 1) };
    processDownSuppressedFrom (top, block);
}

void Oversampler::processDownSuppressedFrom (const float* const* suppressed, juce::dsp::AudioBlock<float>& block) noexcept
{
    if (stages.empty())
        return;

    const int numChannels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();

    // The fraction is in the last stage's history already: no all-pass here.
    for (int c = 0; c < numChannels; ++c)
        downStages (c, suppressed[c], block.getChannelPointer ((size_t) c), n, true);
}

void Oversampler::processDownBoth (juce::dsp::AudioBlock<float>& block, const float* weights) noexcept
{
    if (stages.empty())
        return;

    const int last = getNumStages() - 1;
    const float* plain[2] { stageOutput (0, last), stageOutput (1, last) };
    const float* suppressed[2] { secondBuffers[0].data() + stageOffsets[(size_t) last],
                                 secondBuffers[1].data() + stageOffsets[(size_t) last] };
    processDownBothFrom (plain, suppressed, block, weights);
}

void Oversampler::processDownBothFrom (const float* const* plain, const float* const* suppressedInput,
                                       juce::dsp::AudioBlock<float>& block, const float* weights) noexcept
{
    if (stages.empty())
        return;

    const int numChannels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();

    // The plain output takes the all-pass before the blend, the suppressed one has its fraction already.
    processDownFrom (plain, block);

    for (int c = 0; c < numChannels; ++c)
    {
        float* output = block.getChannelPointer ((size_t) c);
        float* suppressed = secondHost[c].data();
        downStages (c, suppressedInput[c], suppressed, n, true);

        // Each end exact: weight 0 is the plain output, weight 1 the suppressed one.
        for (int i = 0; i < n; ++i)
            output[i] = output[i] * (1.0f - weights[i]) + suppressed[i] * weights[i];
    }
}

void Oversampler::resetDownPath (bool suppressedPath) noexcept
{
    // The all-pass belongs to the plain path alone; it starts from silence with the plain path's filters.
    if (! suppressedPath)
        delay.reset();

    for (auto& stage : stages)
        for (int c = 0; c < 2; ++c)
            stage.resetDownChannel (c, suppressedPath);
}
} // namespace tolva
