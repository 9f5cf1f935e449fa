// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace tolva
{
/** The five oversamplers (1x, 2x, 4x, 8x, 16x; half-band equiripple FIR, whole-number latency) and the one in
    use. All five exist at all times, so a switch only changes the index and resets the incoming one. The
    "oversampling" parameter reaches 8x; 16x is there for offline renders. */
class OversamplerBank
{
public:
    /** Index i oversamples by 2^i, up to 16x. */
    static constexpr int numFactors = 5;
    static constexpr int maxIndex = numFactors - 1;

    /** Builds all five and sizes them for 256-sample blocks, so the latency is right before any prepare. */
    OversamplerBank();

    /** Sizes all five for blocks of up to this many host samples and resets them; allocates. */
    void prepare (int maximumInputBlockSize);

    /** Selects oversampler 0..4 (out-of-range indices are limited); an incoming one starts from silence. */
    void setIndex (int index) noexcept;

    /** The current oversampler's latency in host samples, a whole number; 0 at 1x. */
    int getLatencySamples() const noexcept;

    /** Up-samples the chunk (1 or 2 channels); the result has the chunk's channels and 2^index times its
        samples (at 1x it is the chunk itself). A chunk the bank cannot take (longer than prepared for, no or
        too many channels) gives an empty block. */
    juce::dsp::AudioBlock<float> processUp (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Up-samples one band's chunk on lane 0 .. 2 of the current oversampler (see Oversampler); lane 0 is
        processUp. At 1x the result is the chunk itself. */
    juce::dsp::AudioBlock<float> processUpLane (int lane, const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Clears one lane's up-sampling history in the current oversampler. */
    void resetLane (int lane) noexcept;

    /** The down-sampling of processDown, processDownSuppressed and processDownBoth from the bands' sums
        (see Oversampler); nothing at 1x, where the sums are the chunk itself. */
    void processDownFrom (const float* const* plain, juce::dsp::AudioBlock<float>& block) noexcept;
    void processDownSuppressedFrom (const float* const* suppressed, juce::dsp::AudioBlock<float>& block) noexcept;
    void processDownBothFrom (const float* const* plain, const float* const* suppressed,
                              juce::dsp::AudioBlock<float>& block, const float* weights) noexcept;

    /** The current factor, 1 .. 16. */
    int getFactor() const noexcept { return 1 << currentIndex; }

    /** Down-samples the result of the last processUp back into the chunk's channels. */
    void processDown (juce::dsp::AudioBlock<float>& block) noexcept;

    /** The current oversampler's room for the suppressed curves' output (empty at 1x or for a chunk the bank
        cannot take). */
    juce::dsp::AudioBlock<float> getSecondBlock (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Down-samples the suppressed curves' output (the up-sampled block itself); see Oversampler. */
    void processDownSuppressed (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Down-samples the plain and the suppressed output and blends them; see Oversampler. */
    void processDownBoth (juce::dsp::AudioBlock<float>& block, const float* weights) noexcept;

    /** Clears one path's down-sampling history in the current oversampler. */
    void resetDownPath (bool suppressedPath) noexcept;

    int getCurrentIndex() const noexcept { return currentIndex; }

private:
    bool accepts (const juce::dsp::AudioBlock<float>& block) const noexcept;

    std::unique_ptr<Oversampler> oversamplers[numFactors];
    int currentIndex = 2;
    int maximumBlockSize = 0;
};
} // namespace tolva
