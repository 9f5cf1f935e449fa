// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/CurveDisplay.h"

#include "dsp/Saturator.h"
#include "widgets/PixelVisualizer.h"

namespace tolva
{
void CurveDisplay::render (PixelVisualizer& display, const Shape& shape) noexcept
{
    using V = PixelVisualizer;
    const int c = display.getColumns();
    const int model = shape.model;
    const float gain = juce::Decibels::decibelsToGain (shape.driveDb);
    const float heat = shape.heat, bias = shape.bias;
    const float activity = display.getActivity();

    // The output at rest moves to the centre line, so a biased curve still passes through the middle.
    const float offset = Saturator::transfer (model, 0.0f, heat, bias);

    const auto rowOf = [] (float y) noexcept { return V::rowFromPosition ((0.5f - y * 0.5f / 1.5f) * 47.0f); };
    const auto columnOf = [c] (float s) noexcept
    { return juce::jlimit (0, c - 1, juce::roundToInt ((s + 1.0f) * 0.5f * (float) (c - 1))); };

    // The row of an input s (-1..1): where the curve takes it, or where it passes unchanged.
    const auto curveRow = [&] (float s) noexcept
    { return rowOf (shape.clean ? s : Saturator::transfer (model, s * gain, heat, bias) - offset); };

    // Axes: the zero line across, the zero-input line down the middle.
    for (int i = 0; i < c; i += 2)
        display.plotCell (i, V::centreRow, 0.6f, V::Grid);

    const int centreColumn = juce::roundToInt ((float) (c - 1) * 0.5f);

    for (int row = 0; row < V::rows; row += 2)
        display.plotCell (centreColumn, row, 0.6f, V::Grid);

    // The curve, each column joined to the previous one so steep parts stay continuous.
    const float curveLevel = 0.55f + 0.45f * activity;
    int previousRow = -1;

    for (int i = 0; i < c; ++i)
    {
        const int row = curveRow (2.0f * (float) i / (float) (c - 1) - 1.0f);
        display.plotSpan (i, i == 0 ? row : previousRow, row, curveLevel, V::Trace);
        previousRow = row;
    }

    if (! (activity > 0.0f))
        return;

    // The live signal riding on the curve: every fourth of the last 384 input samples, older ones dimmer.
    for (int k = 0; k < 96; ++k)
    {
        const float s = juce::jlimit (-1.0f, 1.0f, display.getInputSample (4 * k));
        display.plotCell (columnOf (s), curveRow (s), (1.0f - (float) k / 110.0f) * activity, V::Bright);
    }

    // How far the current peak drives into the curve, on both sides; each block sits outside its point.
    const float m = juce::jmin (display.getDrivePeak(), 1.0f);

    for (const float v : { m, -m })
    {
        const int col = columnOf (v);
        const int row = curveRow (v);
        const float level = activity * (v > 0.0f ? 1.0f : 0.55f);
        const int firstColumn = v < 0.0f ? col - 1 : col;

        for (int dc = 0; dc < 2; ++dc)
            for (int dr = -1; dr <= 0; ++dr)
                display.plotCell (firstColumn + dc, row + dr, level, V::Hot);
    }
}
} // namespace tolva
