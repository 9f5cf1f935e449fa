// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/HalfBandFir.h"
#include "dsp/HistoryLine.h"

#include <vector>

namespace tolva
{
/** One 2x stage of the oversampler for up to two channels (and up-sampling for up to maxUpChannels, the bands'): a half-band equiripple FIR up-sampler and one
    down-sampler, designed by the framework's FilterDesign from a transition width (normalised to the high
    rate) and a stop-band level. Polyphase: the up-sampler's even outputs come from the outer taps and its odd
    outputs from the centre tap alone; the down-sampler splits its input the same way. Each filter reads its
    history and the block as one line, which is never shifted sample by sample.

    Latency: half the up-sampler's order plus half the down-sampler's, in high-rate samples. */
class HalfBandStage
{
public:
    /** The up-sampler keeps this many channels' histories: two for each of up to three bands. The down-sampler
        always has two: the bands are added up before it. */
    static constexpr int maxUpChannels = 6;

    /** Designs both filters; allocates. */
    HalfBandStage (float transitionWidthUp, float stopBandDbUp, float transitionWidthDown, float stopBandDbDown);

    /** Sizes both channels for blocks of up to this many input (low-rate) samples and clears them; allocates.
        The second down-sampling history delays its output by secondDelay high-rate samples, from -1 (one
        earlier) up: see processDown. */
    void prepare (int maximumInputSamples, int secondDelay = 0);

    /** Clears both channels' history. */
    void reset() noexcept;

    /** Clears one channel's history (channel 0 or 1: the up- and both down-sampling histories). */
    void resetChannel (int channel) noexcept;

    /** Clears one up-sampling channel's history (0 .. maxUpChannels - 1). */
    void resetUpChannel (int channel) noexcept;

    /** Latency of the up and down filters together, in high-rate samples: half the sum of their orders. */
    float getLatency() const noexcept { return 0.5f * (float) (orderUp + orderDown); }

    /** Writes 2n high-rate samples from n low-rate ones (n up to the prepared size), channel 0 .. maxUpChannels - 1. */
    void processUp (int channel, const float* input, float* output, int n) noexcept;

    /** Writes n low-rate samples from 2n high-rate ones (n up to the prepared size), on the first
        down-sampling history or on the second, separate one (the alias-suppressed path's). The second's output
        is the filter's delayed by the prepared number of high-rate samples: the polyphase split lets each
        phase read its history that much further back, so a delay costs nothing. At -1 the newest high-rate
        sample meets the outermost taps and the latency is one high-rate sample shorter; at d it is d longer. */
    void processDown (int channel, const float* input, float* output, int n, bool secondHistory = false) noexcept;

    /** processDown on the second history. */
    void processDownSecond (int channel, const float* input, float* output, int n) noexcept
    {
        processDown (channel, input, output, n, true);
    }

    /** The second history's delay in high-rate samples, as prepared. */
    int getSecondDelay() const noexcept { return downPaths[1].delay; }

    /** Clears one channel's first or second down-sampling history only. */
    void resetDownChannel (int channel, bool secondHistory) noexcept;

private:
    /** One down-sampling history for both channels: the phase the outer taps take and the one the centre
        tap takes, read at a delay in high-rate samples (0 for the first history). */
    struct DownPath
    {
        HistoryLine outer[2], centre[2];
        int delay = 0;
    };

    HalfBandFir upFilter, downFilter;
    float upCentre = 0.0f, downCentre = 0.0f;
    int orderUp = 0, orderDown = 0;
    int maximumInput = 0;
    HistoryLine upLines[maxUpChannels];
    DownPath downPaths[2];
    std::vector<float> scratch;
};
} // namespace tolva
