// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/FractionalDelay.h"
#include "dsp/HalfBandStage.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace tolva
{
/** Oversampling by 2^stages (up to 16x) for one or two channels: a cascade of half-band equiripple FIR stages
    with the framework's designs at maximum quality (the first stage narrowest, each later one 10 dB less
    attenuation), and at the end a fractional delay that makes the round trip's latency a whole number of
    host-rate samples. Zero stages is a pass-through with no latency.

    The plain round trip takes the fraction through a first-order all-pass at the host rate, as the
    framework's oversampler does, which is close to the fraction in phase at low frequencies and leans by
    part of a sample towards the top of the band. The alias-suppressed round trip takes it as whole samples
    at the oversampled rate instead (the stages' latencies are whole there, so the fraction is too): all its
    filters are linear-phase, and it is a pure delay of the latency across the band. */
class Oversampler
{
public:
    static constexpr int maximumStages = 4;

    /** Designs the stages (0 .. 4, limited); allocates. */
    explicit Oversampler (int numStages);

    /** Sizes every buffer for chunks of up to this many host-rate samples and clears the state; allocates. */
    void prepare (int maximumInputBlockSize);

    /** Clears every stage and the fractional delay: the next chunk starts from silence. */
    void reset() noexcept;

    int getNumStages() const noexcept { return (int) stages.size(); }
    int getFactor() const noexcept { return 1 << getNumStages(); }

    /** The round trip's latency in host-rate samples: the stages' own, each at its rate, plus the fractional
        delay. A whole number; 0 without stages. */
    float getLatency() const noexcept { return stageLatency + (fractionalDelay > 0.0f ? fractionalDelay : 0.0f); }

    /** Up-samples a prepared-for chunk of 1 or 2 channels into the oversampler's own buffers; the result has the
        chunk's channels and factor times its samples. Without stages the result is the chunk itself. A mono
        chunk runs channel 0 alone; channel 1 then starts from silence when it is next used. */
    juce::dsp::AudioBlock<float> processUp (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Up to three bands are up-sampled side by side, each with its own history, and added up before one
        down-sampling: lane 0 is processUp's, lanes 1 and 2 the other bands'. */
    static constexpr int maximumLanes = HalfBandStage::maxUpChannels / 2;

    /** processUp for lane 0, and the same for the other lanes into buffers of their own. */
    juce::dsp::AudioBlock<float> processUpLane (int lane, const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Clears one lane's up-sampling history: the next chunk of that lane starts from silence. */
    void resetLane (int lane) noexcept;

    /** processDown, processDownSuppressed and processDownBoth from up-sampled signals held elsewhere (the
        bands' sums) instead of processUp's result; `plain` and `suppressed` have the chunk's channels and
        factor times its samples. */
    void processDownFrom (const float* const* plain, juce::dsp::AudioBlock<float>& block) noexcept;
    void processDownSuppressedFrom (const float* const* suppressed, juce::dsp::AudioBlock<float>& block) noexcept;
    void processDownBothFrom (const float* const* plain, const float* const* suppressed,
                              juce::dsp::AudioBlock<float>& block, const float* weights) noexcept;

    /** Down-samples the result of the last processUp into the chunk, which has its channels and length. */
    void processDown (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Room beside the up-sampled block, as many channels and samples, for the alias-suppressed curves' output
        while both kinds run. Empty without stages. */
    juce::dsp::AudioBlock<float> getSecondBlock (int numChannels, int numSamples) noexcept;

    /** Down-samples the alias-suppressed curves' output, which is the up-sampled block itself, into the chunk.
        It has its own filter history, and no all-pass: the last stage's history delays it by the latency's
        fraction in oversampled samples, less the one oversampled sample that the suppressed curves with their
        compensation are late. The round trip's latency is the same as the plain one's, and exact in phase. */
    void processDownSuppressed (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Down-samples both: the up-sampled block (plain curves) and the second block (suppressed curves), each
        its own way, and blends them per host-rate sample, weights[i] being the suppressed one's share. */
    void processDownBoth (juce::dsp::AudioBlock<float>& block, const float* weights) noexcept;

    /** Clears the suppressed path's down-sampling history (or the plain one's, with its all-pass), before it
        starts to be heard. */
    void resetDownPath (bool suppressedPath) noexcept;

    /** The latency's fraction as the suppressed path takes it, in oversampled samples: a whole number (0
        without stages or without a fraction). */
    int getSuppressedFractionSamples() const noexcept { return suppressedFraction; }

private:
    float* stageOutput (int channel, int stage) noexcept;
    void downStages (int channel, const float* top, float* output, int n, bool suppressedPath) noexcept;
    void applyFractionalDelay (juce::dsp::AudioBlock<float>& block) noexcept;

    std::vector<HalfBandStage> stages;
    std::vector<float> buffers[2], secondBuffers[2], secondHost[2];
    std::vector<float> laneBuffers[2 * (maximumLanes - 1)];
    float* laneChannels[maximumLanes - 1][2] {};
    bool laneSecondChannelIdle[maximumLanes - 1] {};
    std::vector<size_t> stageOffsets;
    float stageLatency = 0.0f, fractionalDelay = 0.0f;
    int suppressedFraction = 0;
    FractionalDelay delay;
    float* upChannels[2] {};
    float* secondChannels[2] {};
    bool secondChannelIdle = false;
};
} // namespace tolva
