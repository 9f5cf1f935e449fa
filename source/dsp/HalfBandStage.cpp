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
    secondDelay = std::max (-1, secondDelayInHighRateSamples);

    for (auto& l : lines)
    {
        l.up.prepare (upFilter.getSpan(), maximumInput);
        l.even.prepare (downFilter.getSpan(), maximumInput);
        l.odd.prepare (downFilter.getNumPairs(), maximumInput);
        l.secondOuter.prepare (downFilter.getSpan() + outerLag (secondDelay), maximumInput);
        l.secondCentre.prepare (downFilter.getNumPairs() + std::max (0, centreLag (secondDelay)), maximumInput);
    }

    scratch.assign ((size_t) maximumInput, 0.0f);
}

void HalfBandStage::reset() noexcept
{
    resetChannel (0);
    resetChannel (1);
}

void HalfBandStage::resetChannel (int channel) noexcept
{
    auto& l = lines[channel];
    l.up.clear();
    l.even.clear();
    l.odd.clear();
    resetSecondChannel (channel);
}

void HalfBandStage::resetPlainDownChannel (int channel) noexcept
{
    lines[channel].even.clear();
    lines[channel].odd.clear();
}

void HalfBandStage::resetSecondChannel (int channel) noexcept
{
    lines[channel].secondOuter.clear();
    lines[channel].secondCentre.clear();
}

void HalfBandStage::processUp (int channel, const float* input, float* output, int n) noexcept
{
    float* x = lines[channel].up.next (n);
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

void HalfBandStage::processDown (int channel, const float* input, float* output, int n) noexcept
{
    auto& l = lines[channel];
    float* even = l.even.next (n);
    float* odd = l.odd.next (n);

    for (int i = 0; i < n; ++i)
    {
        even[i] = input[2 * i];
        odd[i] = input[2 * i + 1];
    }

    downFilter.process (even, output, n);

    // The odd phase meets the centre tap, which sits as many low-rate samples back as there are pairs.
    const float* delayedOdd = odd - downFilter.getNumPairs();

    for (int i = 0; i < n; ++i)
        output[i] += delayedOdd[i] * downCentre;
}

void HalfBandStage::processDownSecond (int channel, const float* input, float* output, int n) noexcept
{
    auto& l = lines[channel];
    float* outer = l.secondOuter.next (n);
    float* centre = l.secondCentre.next (n);

    // In step the outer taps take the even phase and the centre tap the odd one, as processDown does. An odd
    // delay swaps the phases: delayed by one, the outer taps take the odd phase one low-rate sample back and
    // the centre tap the even phase of the same low-rate sample; one earlier, the outer taps take the odd
    // phase (the newest sample) and the centre tap the even phase one low-rate sample nearer. Each whole
    // low-rate sample of delay beyond that reads the lines one further back.
    const int outerPhase = secondDelay % 2 != 0 ? 1 : 0;
    for (int i = 0; i < n; ++i)
    {
        outer[i] = input[2 * i + outerPhase];
        centre[i] = input[2 * i + 1 - outerPhase];
    }

    downFilter.process (outer - outerLag (secondDelay), output, n);

    const float* delayedCentre = centre - (downFilter.getNumPairs() + centreLag (secondDelay));

    for (int i = 0; i < n; ++i)
        output[i] += delayedCentre[i] * downCentre;
}
} // namespace tolva
