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

    /** Keeps the last `history` samples of a line that has just taken n more in front of the next block. */
    void keepHistory (std::vector<float>& line, int history, int n) noexcept
    {
        std::copy (line.begin() + n, line.begin() + n + history, line.begin());
    }
} // namespace

HalfBandStage::HalfBandStage (float transitionWidthUp, float stopBandDbUp, float transitionWidthDown, float stopBandDbDown)
{
    // The up-sampler stuffs a zero after every sample, so it needs a gain of 2 to keep the level.
    orderUp = design (transitionWidthUp, stopBandDbUp, upFilter, 2.0f, upCentre);
    orderDown = design (transitionWidthDown, stopBandDbDown, downFilter, 1.0f, downCentre);
}

void HalfBandStage::prepare (int maximumInputSamples)
{
    maximumInput = std::max (1, maximumInputSamples);

    for (auto& l : lines)
    {
        l.up.resize ((size_t) (upFilter.getSpan() + maximumInput));
        l.even.resize ((size_t) (downFilter.getSpan() + maximumInput));
        l.odd.resize ((size_t) (downFilter.getNumPairs() + maximumInput));
    }

    scratch.resize ((size_t) maximumInput);
    reset();
}

void HalfBandStage::reset() noexcept
{
    resetChannel (0);
    resetChannel (1);
}

void HalfBandStage::resetChannel (int channel) noexcept
{
    // Only the histories in front of the blocks are ever read before they are written.
    auto& l = lines[channel];
    std::fill_n (l.up.begin(), std::min ((size_t) upFilter.getSpan(), l.up.size()), 0.0f);
    std::fill_n (l.even.begin(), std::min ((size_t) downFilter.getSpan(), l.even.size()), 0.0f);
    std::fill_n (l.odd.begin(), std::min ((size_t) downFilter.getNumPairs(), l.odd.size()), 0.0f);
}

void HalfBandStage::processUp (int channel, const float* input, float* output, int n) noexcept
{
    auto& line = lines[channel].up;
    const int span = upFilter.getSpan();
    float* x = line.data() + span;

    std::copy (input, input + n, x);
    upFilter.process (x, scratch.data(), n);

    // The odd outputs are the input delayed to the middle of the filter, times the centre tap.
    const float* middle = x - (upFilter.getNumPairs() - 1);

    for (int i = 0; i < n; ++i)
    {
        output[2 * i] = scratch[(size_t) i];
        output[2 * i + 1] = middle[i] * upCentre;
    }

    keepHistory (line, span, n);
}

void HalfBandStage::processDown (int channel, const float* input, float* output, int n) noexcept
{
    auto& l = lines[channel];
    const int span = downFilter.getSpan();
    const int oddDelay = downFilter.getNumPairs();
    float* even = l.even.data() + span;
    float* odd = l.odd.data() + oddDelay;

    for (int i = 0; i < n; ++i)
    {
        even[i] = input[2 * i];
        odd[i] = input[2 * i + 1];
    }

    downFilter.process (even, output, n);

    // The odd phase meets the centre tap, which sits oddDelay low-rate samples back.
    const float* delayedOdd = l.odd.data();

    for (int i = 0; i < n; ++i)
        output[i] += delayedOdd[i] * downCentre;

    keepHistory (l.even, span, n);
    keepHistory (l.odd, oddDelay, n);
}
} // namespace tolva
