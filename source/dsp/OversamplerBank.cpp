#include "dsp/OversamplerBank.h"

#include <algorithm>

namespace tolva
{
namespace
{
    constexpr int initialBlockSize = 256;
}

OversamplerBank::OversamplerBank()
{
    for (size_t i = 0; i < (size_t) numFactors; ++i)
        oversamplers[i] = std::make_unique<juce::dsp::Oversampling<float>> (
            2, i, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);

    // The framework adds the fractional delay that makes the latency whole only once processing has been
    // initialised, so initialise now: a new bank then reports the same latency as a prepared one.
    prepare (initialBlockSize);
}

void OversamplerBank::prepare (int maximumInputBlockSize)
{
    maximumBlockSize = std::max (1, maximumInputBlockSize);
    scratch.assign ((size_t) maximumBlockSize, 0.0f);

    for (auto& oversampler : oversamplers)
    {
        oversampler->initProcessing ((size_t) maximumBlockSize);
        oversampler->reset();
    }
}

void OversamplerBank::setIndex (int index) noexcept
{
    index = std::clamp (index, 0, maxIndex);

    if (index == currentIndex)
        return;

    currentIndex = index;
    oversamplers[currentIndex]->reset();
}

int OversamplerBank::getLatencySamples() const noexcept
{
    return juce::roundToInt (oversamplers[currentIndex]->getLatencyInSamples());
}

bool OversamplerBank::accepts (const juce::dsp::AudioBlock<float>& block) const noexcept
{
    const auto numChannels = block.getNumChannels();
    return numChannels >= 1 && numChannels <= 2 && block.getNumSamples() <= (size_t) maximumBlockSize;
}

juce::dsp::AudioBlock<float> OversamplerBank::withScratchChannel (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // The oversamplers' fractional delay insists on exactly two channels: a mono chunk travels with a silent
    // second one.
    if (block.getNumChannels() == 2)
        return block;

    std::fill_n (scratch.data(), block.getNumSamples(), 0.0f);
    channelPointers[0] = block.getChannelPointer (0);
    channelPointers[1] = scratch.data();
    return { channelPointers, 2, block.getNumSamples() };
}

juce::dsp::AudioBlock<float> OversamplerBank::processUp (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! accepts (block))
        return {};

    const auto input = withScratchChannel (block);
    const auto upsampled = oversamplers[currentIndex]->processSamplesUp (juce::dsp::AudioBlock<const float> (input));

    if (upsampled.getNumChannels() == 0)
        return {};

    return upsampled.getSubsetChannelBlock (0, std::min (block.getNumChannels(), upsampled.getNumChannels()));
}

void OversamplerBank::processDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! accepts (block))
        return;

    auto output = withScratchChannel (block);
    oversamplers[currentIndex]->processSamplesDown (output);
}
} // namespace tolva
