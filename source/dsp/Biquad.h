#pragma once

#include "dsp/StereoDouble.h"

namespace tolva
{
/** One second-order section for up to two channels, transposed direct form II, in double precision: with
    a 20 Hz high-pass at 192 kHz the poles sit so close to z = 1 that single-precision state would turn its
    rounding into audible noise. A new section is the identity. The designs write the coefficients only, so
    a change never clicks. */
class Biquad
{
public:
    /** Second-order Butterworth-like high-pass (Q = 1/sqrt 2); the frequency is kept within 5 Hz .. 0.49 fs. */
    void setHighPass (double sampleRate, double frequency) noexcept;

    /** Second-order Butterworth-like low-pass (Q = 1/sqrt 2); the frequency is kept within 5 Hz .. 0.49 fs. */
    void setLowPass (double sampleRate, double frequency) noexcept;

    /** Cookbook high shelf with slope 1; 0 dB is the identity. The frequency is kept within 5 Hz .. 0.49 fs. */
    void setHighShelf (double sampleRate, double frequency, double gainDb) noexcept;

    /** Clears both channels' state; the coefficients stay. */
    void clearState() noexcept;

    /** Filters one sample of channel 0 or 1: the plain path, the same numbers as process. */
    double processSample (int channel, double x) noexcept
    {
        const double y = b0 * x + s1[channel];
        s1.set (channel, b1 * x - a1 * y + s2[channel]);
        s2.set (channel, b2 * x - a2 * y);
        return y;
    }

    /** Filters one sample of channel 0 or 1, rounded back to float. */
    float processSample (int channel, float x) noexcept { return (float) processSample (channel, (double) x); }

    /** Filters one frame of both channels at once, lane c for channel c: the same numbers as processSample. */
    StereoDouble process (StereoDouble x) noexcept
    {
        const StereoDouble y = StereoDouble (b0) * x + s1;
        s1 = StereoDouble (b1) * x - StereoDouble (a1) * y + s2;
        s2 = StereoDouble (b2) * x - StereoDouble (a2) * y;
        return y;
    }

private:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    StereoDouble s1, s2;
};
} // namespace tolva
