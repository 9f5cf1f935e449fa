// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/HalfBandStage.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace tolva
{
namespace
{
    /** The framework's design; the outer taps sit at every other index from the first, the centre tap in the
        middle, and the taps between are zero. Returns the order. */
    int design (float transitionWidth, float stopBandDb, HalfBandFir& filter, float gain, float& centre)
    {
        const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopBandDb);
        const int order = (int) coefficients->getFilterOrder();
        const float* h = coefficients->getRawCoefficients();
        const int middle = order / 2;

        std::vector<float> pairTaps;
        for (int k = 0; k < middle; k += 2)
            pairTaps.push_back (h[k]);

        filter.setPairTaps (pairTaps.data(), (int) pairTaps.size(), gain);
        centre = h[middle] * gain;
        return order;
    }
} // namespace

HalfBandStage::HalfBandStage (float transitionWidthUp, float stopBandDbUp, float transitionWidthDown, float stopBandDbDown)
{
    // The up-sampler stuffs a zero after every sample, so it needs a gain of 2 to keep the level.
    orderUp = design (transitionWidthUp, stopBandDbUp, upFilter, 2.0f, upCentre);
    orderDown = design (transitionWidthDown, stopBandDbDown, downFilter, 1.0f, downCentre);
}

namespace
{
    /** How many low-rate samples further back than in step the outer taps of the second history read for a
        delay of d high-rate samples: (d + 1) / 2, rounded down. */
    int outerLag (int delay) noexcept { return (delay + 1) / 2; }

    /** The same for the centre tap: d / 2, rounded down (-1 at d = -1). */
    int centreLag (int delay) noexcept { return (delay + 2) / 2 - 1; }
} // namespace

void HalfBandStage::prepare (int maximumInputSamples, int secondDelayInHighRateSamples)
{
    maximumInput = std::max (1, maximumInputSamples);
    downPaths[1].delay = std::max (-1, secondDelayInHighRateSamples);

    for (auto& line : upLines)
        line.prepare (upFilter.getSpan(), maximumInput);

    for (auto& path : downPaths)
        for (int c = 0; c < 2; ++c)
        {
            path.outer[c].prepare (downFilter.getSpan() + outerLag (path.delay), maximumInput);
            path.centre[c].prepare (downFilter.getNumPairs() + std::max (0, centreLag (path.delay)), maximumInput);
        }

    scratch.assign ((size_t) maximumInput, 0.0f);
}

void HalfBandStage::reset() noexcept
{
    resetChannel (0);
    resetChannel (1);

    for (int c = 2; c < maxUpChannels; ++c)
        resetUpChannel (c);
}

void HalfBandStage::resetUpChannel (int channel) noexcept
{
    upLines[channel].clear();
}

void HalfBandStage::resetChannel (int channel) noexcept
{
    upLines[channel].clear();
    resetDownChannel (channel, false);
    resetDownChannel (channel, true);
}

void HalfBandStage::resetDownChannel (int channel, bool secondHistory) noexcept
{
    auto& path = downPaths[secondHistory ? 1 : 0];
    path.outer[channel].clear();
    path.centre[channel].clear();
}

void HalfBandStage::processUp (int channel, const float* input, float* output, int n) noexcept
{
    float* x = upLines[channel].next (n);
    std::copy (input, input + n, x);
    upFilter.process (x, scratch.data(), n);

    // The odd outputs are the input delayed to the middle of the filter, times the centre tap.
    const float* middle = x - (upFilter.getNumPairs() - 1);

    for (int i = 0; i < n; ++i)
    {
        output[2 * i] = scratch[(size_t) i];
        output[2 * i + 1] = middle[i] * upCentre;
    }
}

void HalfBandStage::processDown (int channel, const float* input, float* output, int n, bool secondHistory) noexcept
{
    auto& path = downPaths[secondHistory ? 1 : 0];
    float* outer = path.outer[channel].next (n);
    float* centre = path.centre[channel].next (n);

    // In step the outer taps take the even phase and the centre tap the odd one. An odd delay swaps the
    // phases: delayed by one, the outer taps take the odd phase one low-rate sample back and the centre tap
    // the even phase of the same low-rate sample; one earlier, the outer taps take the odd phase (the newest
    // sample) and the centre tap the even phase one low-rate sample nearer. Each whole low-rate sample of
    // delay beyond that reads the lines one further back.
    const bool swapped = path.delay % 2 != 0;
    float* evenPhase = swapped ? centre : outer;
    float* oddPhase = swapped ? outer : centre;

    for (int i = 0; i < n; ++i)
    {
        evenPhase[i] = input[2 * i];
        oddPhase[i] = input[2 * i + 1];
    }

    downFilter.process (outer - outerLag (path.delay), output, n);

    // The centre tap sits as many low-rate samples back as there are pairs, and the delay's share further.
    const float* delayedCentre = centre - (downFilter.getNumPairs() + centreLag (path.delay));

    for (int i = 0; i < n; ++i)
        output[i] += delayedCentre[i] * downCentre;
}
} // namespace tolva
