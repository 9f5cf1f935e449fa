// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace tolva
{
class PixelVisualizer;

/** The visualizer's SPECTRUM: the output's spectrum as bars on a log scale from 30 Hz to half the
    rate (at most 20 kHz), with falling peak caps and dotted decade lines at 100 Hz, 1 kHz and 10 kHz.
    It keeps the bars, their peaks and the transform's workspace between frames. */
class SpectrumDisplay
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;

    SpectrumDisplay();

    /** Sizes the bars for a grid of this many columns and clears them. */
    void setColumns (int numColumns);

    /** Transforms the display's newest 2048 output samples and lights the cells of one frame: the
        decade lines, then the bars and their caps. Never allocates. */
    void render (PixelVisualizer& display, double hostRate) noexcept;

    /** The height of a column's bar in rows (0..48); 0 outside the grid. */
    float getBarLevel (int column) const noexcept;

    /** The rate the spectrum is read at: the host's, or 44.1 kHz before one is known. */
    static double rateFor (double hostRate) noexcept;

    /** Where a frequency lies on the scale at this host rate: 0 at 30 Hz, 1 at the top frequency. */
    static float positionOf (float frequency, double hostRate) noexcept;

    /** The frequency at a position of the scale (0..1) at this host rate. */
    static float frequencyAt (float position, double hostRate) noexcept;

    /** The grid column of a frequency, 0 = 30 Hz at the left edge; outside 0..columns - 1 when the
        frequency is beyond what the display shows at this rate. */
    static int columnOf (float frequency, int columns, double hostRate) noexcept;

private:
    juce::dsp::FFT fft { fftOrder };
    juce::Array<float> window;
    std::vector<float> fftData;
    std::vector<float> barLevel, barPeak, barPeakVelocity;
    std::vector<int> barPeakHold;
};
} // namespace tolva
