// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SpectrumDisplay.h"

#include "widgets/PixelVisualizer.h"

#include <cmath>

namespace tolva
{
namespace
{
    // The scale runs from 30 Hz to half the rate, at most 20 kHz: the top over the bottom.
    float ratioAt (double rate) noexcept
    {
        // At 44.1 kHz the 20 kHz limit applies and the ratio is about 667; at 32 kHz it is 16000 /
        // 30, about 533.
        return (float) juce::jmin (rate * 0.5, 20000.0) / 30.0f;
    }
}

SpectrumDisplay::SpectrumDisplay() : fftData ((size_t) (2 * fftSize), 0.0f)
{
    window.ensureStorageAllocated (fftSize);

    for (int i = 0; i < fftSize; ++i)
    {
        // A Hann window: dividing by fftSize - 1 brings both ends to zero, which limits leakage
        // between bins.
        const float c = std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (fftSize - 1));
        window.add ((float) (0.5 - 0.5 * (double) c));
    }
}

void SpectrumDisplay::setColumns (int numColumns)
{
    // The four arrays must keep one size, because render() checks its index against barLevel
    // alone.
    barLevel.assign ((size_t) numColumns, 0.0f);
    barPeak.assign ((size_t) numColumns, 0.0f);
    barPeakVelocity.assign ((size_t) numColumns, 0.0f);
    barPeakHold.assign ((size_t) numColumns, 0);
}

float SpectrumDisplay::getBarLevel (int column) const noexcept
{
    return juce::isPositiveAndBelow (column, (int) barLevel.size()) ? barLevel[(size_t) column] : 0.0f;
}

double SpectrumDisplay::rateFor (double hostRate) noexcept
{
    return hostRate > 0.0 ? hostRate : 44100.0;
}

float SpectrumDisplay::positionOf (float frequency, double hostRate) noexcept
{
    // The scale is logarithmic, so equal frequency ratios take equal widths: 300 Hz at 44.1 kHz
    // gives ln 10 / ln 667, about 0.35. Frequencies below 30 Hz come out negative.
    return std::log (frequency / 30.0f) / std::log (ratioAt (rateFor (hostRate)));
}

float SpectrumDisplay::frequencyAt (float position, double hostRate) noexcept
{
    return 30.0f * std::pow (ratioAt (rateFor (hostRate)), position);
}

int SpectrumDisplay::columnOf (float frequency, int columns, double hostRate) noexcept
{
    // The top frequency itself gives `columns`, one past the last column, so callers must check
    // the result before plotting.
    return juce::roundToInt (positionOf (frequency, hostRate) * (float) columns);
}

void SpectrumDisplay::render (PixelVisualizer& display, double hostRate) noexcept
{
    using V = PixelVisualizer;
    const int c = display.getColumns();
    const double sampleRate = rateFor (hostRate);
    const float ratio = ratioAt (sampleRate);
    const float activity = display.getActivity();

    // The last 2048 output samples, oldest first, windowed; the upper half is the transform's workspace.
    for (int j = 0; j < fftSize; ++j)
        fftData[(size_t) j] = display.getOutputSample (fftSize - 1 - j);

    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    juce::FloatVectorOperations::multiply (fftData.data(), window.getRawDataPointer(), juce::jmin (window.size(), fftSize));
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    // Decade lines at 100 Hz, 1 kHz and 10 kHz.
    for (const float f : V::guideFrequencies)
    {
        const int column = columnOf (f, c, hostRate);

        if (juce::isPositiveAndBelow (column, c))
            for (int row = 0; row < V::rows; row += 3)
                display.plotCell (column, row, 0.45f, V::Grid);
    }

    // Bars reach full height once activity is two thirds, and shrink towards zero below that.
    const float presence = juce::jmin (activity * 1.5f, 1.0f);

    for (int i = 0; i < c && i < (int) barLevel.size(); ++i)
    {
        const float fLo = 30.0f * std::pow (ratio, (float) i / (float) c);
        const float fHi = 30.0f * std::pow (ratio, (float) (i + 1) / (float) c);
        // Bin 0 is left out because it holds the DC offset. At 44.1 kHz a bin is about 21.5 Hz
        // wide, so 30 Hz falls in bin 1.
        const int binLo = juce::jlimit (1, fftSize / 2 - 1, (int) ((double) fLo * fftSize / sampleRate));
        // Low columns are narrower than a bin; keeping binHi at or above binLo makes them read one
        // bin, which neighbours may share.
        const int binHi = juce::jmax (binLo, juce::jmin (fftSize / 2 - 1, (int) ((double) fHi * fftSize / sampleRate)));

        float e = 0.0f;

        for (int bin = binLo; bin <= binHi; ++bin)
            e = juce::jmax (e, fftData[(size_t) bin]);

        // A full-scale sine's magnitude times 4 / 2048 is 1, so 0 dB fills the height.
        const float dB = e > 0.0f ? juce::jmax (-120.0f, 20.0f * std::log10 (e * 4.0f / (float) fftSize)) : -120.0f;
        // With full presence, -84 dB gives 0 rows, -42 dB gives 24 and 0 dB gives 48; louder bins
        // are clamped.
        const float target = presence * juce::jlimit (0.0f, 48.0f, (dB + 84.0f) * 48.0f / 84.0f);

        auto& level = barLevel[(size_t) i];
        auto& peak = barPeak[(size_t) i];
        auto& velocity = barPeakVelocity[(size_t) i];
        auto& hold = barPeakHold[(size_t) i];

        // A bar rises at once but falls by at most 1.1 rows a frame, so a full one takes 44 frames
        // to empty.
        level = juce::jmax (level - 1.1f, target);

        // A cap pushed up by its bar waits 24 frames, then falls faster each frame: 0.035 rows,
        // then 0.07 and so on. Restarting the velocity here makes every fall begin slowly.
        if (level >= peak)
        {
            peak = level;
            hold = 24;
            velocity = 0.0f;
        }
        else if (hold > 0)
        {
            --hold;
        }
        else
        {
            velocity += 0.035f;
            peak = juce::jmax (peak - velocity, 0.0f);
        }

        // The level is truncated, so one below 1 lights nothing. Cells turn Hot from h = 38, as 38
        // / 47 is the first step above 0.8.
        for (int h = 0, height = (int) level; h < height; ++h)
            display.plotCell (i, V::rows - 1 - h, 0.4f + 0.6f * (float) h / 47.0f, (float) h / 47.0f > 0.8f ? V::Hot : V::Trace);

        // The cap takes the cell just above a bar of the same height; the clamp keeps a
        // full-height peak on row 0.
        if (peak >= 1.0f)
            display.plotCell (i, V::rows - 1 - juce::jmin ((int) peak, V::rows - 1), juce::jmax (activity, 0.25f), V::Bright);
    }
}
} // namespace tolva
