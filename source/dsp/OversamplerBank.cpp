// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/OversamplerBank.h"

#include <algorithm>

namespace tolva
{
namespace
{
    // Keeps one fully prepared oversampler per factor and forwards each call to the selected one,
    // so changing the factor only clears filter state and allocates nothing. Chunks are checked
    // first: a refused one yields an empty block on the way up and is left untouched on the way
    // down. The up and down calls for a chunk must fall under the same selection, since the
    // up-sampled signal and the histories live inside the selected oversampler.
    constexpr int initialBlockSize = 256;
}

OversamplerBank::OversamplerBank()
{
    // The index is the stage count, so the factor is 2^i: index 0 passes through, index 3 runs at
    // 8x.
    for (int i = 0; i < numFactors; ++i)
        oversamplers[i] = std::make_unique<Oversampler> (i);

    prepare (initialBlockSize);
}

void OversamplerBank::prepare (int maximumInputBlockSize)
{
    maximumBlockSize = std::max (1, maximumInputBlockSize);

    for (auto& oversampler : oversamplers)
        oversampler->prepare (maximumBlockSize);
}

void OversamplerBank::setIndex (int index) noexcept
{
    index = std::clamp (index, 0, maxIndex);

    // Without this return, setting the same index again would wipe the running filters' histories
    // and break the signal.
    if (index == currentIndex)
        return;

    currentIndex = index;
    // The histories here date from when this oversampler last ran; clearing them keeps that old
    // audio out of the output.
    oversamplers[currentIndex]->reset();
}

int OversamplerBank::getLatencySamples() const noexcept
{
    // The latency is a float sum, so it is rounded: truncating a value just under a whole number
    // would lose a sample.
    return juce::roundToInt (oversamplers[currentIndex]->getLatency());
}

bool OversamplerBank::accepts (const juce::dsp::AudioBlock<float>& block) const noexcept
{
    const auto numChannels = block.getNumChannels();
    // The oversamplers' buffers hold two channels of maximumBlockSize samples; an empty chunk
    // passes.
    return numChannels >= 1 && numChannels <= 2 && block.getNumSamples() <= (size_t) maximumBlockSize;
}

juce::dsp::AudioBlock<float> OversamplerBank::processUp (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! accepts (block))
        return {};

    return oversamplers[currentIndex]->processUp (block);
}

juce::dsp::AudioBlock<float> OversamplerBank::processUpLane (int lane, const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! accepts (block))
        return {};

    return oversamplers[currentIndex]->processUpLane (lane, block);
}

void OversamplerBank::resetLane (int lane) noexcept
{
    oversamplers[currentIndex]->resetLane (lane);
}

void OversamplerBank::processDownFrom (const float* const* plain, juce::dsp::AudioBlock<float>& block) noexcept
{
    if (accepts (block))
        oversamplers[currentIndex]->processDownFrom (plain, block);
}

void OversamplerBank::processDownSuppressedFrom (const float* const* suppressed, juce::dsp::AudioBlock<float>& block) noexcept
{
    if (accepts (block))
        oversamplers[currentIndex]->processDownSuppressedFrom (suppressed, block);
}

void OversamplerBank::processDownBothFrom (const float* const* plain, const float* const* suppressed,
                                           juce::dsp::AudioBlock<float>& block, const float* weights) noexcept
{
    if (accepts (block))
        oversamplers[currentIndex]->processDownBothFrom (plain, suppressed, block, weights);
}

void OversamplerBank::processDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! accepts (block))
        return;

    oversamplers[currentIndex]->processDown (block);
}

juce::dsp::AudioBlock<float> OversamplerBank::getSecondBlock (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! accepts (block))
        return {};

    const int factor = oversamplers[currentIndex]->getFactor();
    // The length is given at the high rate: 100 host samples at index 2 ask for 400.
    return oversamplers[currentIndex]->getSecondBlock ((int) block.getNumChannels(), (int) block.getNumSamples() * factor);
}

void OversamplerBank::processDownSuppressed (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (accepts (block))
        oversamplers[currentIndex]->processDownSuppressed (block);
}

void OversamplerBank::processDownBoth (juce::dsp::AudioBlock<float>& block, const float* weights) noexcept
{
    if (accepts (block))
        oversamplers[currentIndex]->processDownBoth (block, weights);
}

void OversamplerBank::resetDownPath (bool suppressedPath) noexcept
{
    oversamplers[currentIndex]->resetDownPath (suppressedPath);
}
} // namespace tolva
