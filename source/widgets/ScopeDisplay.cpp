// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ScopeDisplay.h"

#include "widgets/PixelVisualizer.h"

#include <cmath>

namespace tolva
{
// Draws one frame of the input and output waveforms. It picks a trigger age, measures the peak of
// the window ending there and eases the gain towards it, then turns each column's run of samples
// into a low-to-high span. Ages count back from the newest sample, so a larger age is older and
// lies further left. Gain and trigger age persist in the object for the getters.
void ScopeDisplay::render (PixelVisualizer& display) noexcept
{
    using V = PixelVisualizer;
    const int c = display.getColumns();
    const int n = juce::jmin (4 * c, 2730);
    const float activity = display.getActivity();

    // Trigger on the oldest-shown rising zero crossing of the input, so a steady wave stands still.
    int k = n;

    // The search starts at n so that a full window of newer samples follows the trigger; without a
    // crossing, k stays n.
    for (int age = n; age < n + 2048 && age < 8190; ++age)
    {
        if (display.getInputSample (age + 1) < 0.0f && display.getInputSample (age) >= 0.0f)
        {
            k = age;
            break;
        }
    }

    triggerAge = k;

    float p = 0.001f;

    for (int age = k - n + 1; age <= k; ++age)
        p = juce::jmax (p, std::abs (display.getInputSample (age)), std::abs (display.getOutputSample (age)));

    // The floor of 0.001 on p avoids a division by zero. With p = 0.3 the target is 3, so a gain
    // of 1 moves to 1.3 this frame.
    gain += (juce::jlimit (1.0f, 8.0f, 0.9f / p) - gain) * 0.15f;

    for (int i = 0; i < c; i += 2)
        display.plotCell (i, V::centreRow, 0.5f, V::Grid);

    if (! (activity > 0.0f))
        return;

    const auto rowOf = [g = gain] (float s) noexcept { return V::rowFromPosition ((0.5f - s * 0.5f * g) * 47.0f); };

    for (int j = 0; j < c; ++j)
    {
        const int oldest = k - (j * n) / c;
        // The + 1 stops neighbours sharing a sample: with n = 4c, column 0 covers k to k - 3 and
        // column 1 starts at k - 4.
        const int newest = k - ((j + 1) * n) / c + 1;

        if (newest > oldest)
            continue; // narrower than one sample: only when there are more columns than samples

        float inLo = display.getInputSample (oldest), inHi = inLo;
        float outLo = display.getOutputSample (oldest), outHi = outLo;

        for (int age = oldest - 1; age >= newest; --age)
        {
            const float in = display.getInputSample (age), out = display.getOutputSample (age);
            inLo = juce::jmin (inLo, in);
            inHi = juce::jmax (inHi, in);
            outLo = juce::jmin (outLo, out);
            outHi = juce::jmax (outHi, out);
        }

        display.plotSpan (j, rowOf (inHi), rowOf (inLo), 0.5f * activity, V::Secondary);
        display.plotSpan (j, rowOf (outHi), rowOf (outLo), activity, V::Trace);
    }
}
} // namespace tolva
