// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/StereoDouble.h"

namespace tolva
{
/** One-pole, one-zero high-pass for two channels with its corner near 8 Hz: removes the offset that
    bias and the asymmetric curves leave in the wet signal. Coefficient and state are double, since the
    pole sits within 1e-4 of z = 1 at high rates. */
class DcBlocker
{
public:
    /** Sets the coefficient for a corner near 8 Hz at this rate and clears both channels. */
    void prepare (double sampleRate) noexcept;

    /** Clears both channels' state; the coefficient stays. */
    void reset() noexcept;

    /** Filters one sample of channel 0 or 1: the plain path, the same numbers as process. */
    double processSample (int channel, double x) noexcept
    {
        const double y = x - x1[channel] + coefficient * y1[channel];
        x1.set (channel, x);
        y1.set (channel, y);
        return y;
    }

    /** Filters one sample of channel 0 or 1, rounded back to float. */
    float processSample (int channel, float x) noexcept { return (float) processSample (channel, (double) x); }

    /** Filters one frame of both channels at once, lane c for channel c: the same numbers as processSample. */
    StereoDouble process (StereoDouble x) noexcept
    {
        const StereoDouble y = x - x1 + StereoDouble (coefficient) * y1;
        x1 = x;
        y1 = y;
        return y;
    }

private:
    double coefficient = 0.999;
    StereoDouble x1, y1;
};
} // namespace tolva
