// SPDX-License-Identifier: GPL-3.0-or-later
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

    /** The two sections of a crossover at one frequency, with Q exactly 1/sqrt 2 and the same design maths,
        so that a Linkwitz-Riley low-pass (this low-pass twice) and high-pass add up to this all-pass exactly.
        The frequency is kept within 5 Hz .. 0.49 fs. */
    void setCrossoverLowPass (double sampleRate, double frequency) noexcept;
    void setCrossoverAllPass (double sampleRate, double frequency) noexcept;

    /** Clears both channels' state; the coefficients stay. */
    void clearState() noexcept;

    /** Filters one sample of channel 0 or 1: the plain path, the same numbers as process. */
    double processSample (int channel, double x) noexcept
    {
        const double state1 = s1[channel];
        s1.set (channel, (c1 * x + s2[channel]) - a1 * state1);
        s2.set (channel, c2 * x - a2 * state1);
        return b0 * x + state1;
    }

    /** Filters one sample of channel 0 or 1, rounded back to float. */
    float processSample (int channel, float x) noexcept { return (float) processSample (channel, (double) x); }

    /** Filters one frame of both channels at once, lane c for channel c: the same numbers as processSample. */
    StereoDouble process (StereoDouble x) noexcept
    {
        const StereoDouble state1 = s1;
        s1 = (StereoDouble (c1) * x + s2) - StereoDouble (a1) * state1;
        s2 = StereoDouble (c2) * x - StereoDouble (a2) * state1;
        return StereoDouble (b0) * x + state1;
    }

private:
    /** Takes the five coefficients of the transposed direct form II, already divided by a0. */
    void setCoefficients (double newB0, double newB1, double newB2, double newA1, double newA2) noexcept;

    // The transposed direct form II with its output substituted into the state update:
    //     y = b0 x + s1,  s1' = (b1 - a1 b0) x + s2 - a1 s1,  s2' = (b2 - a2 b0) x - a2 s1
    // The state means what it always did, but the output is off the feedback path, so each sample waits
    // for one multiply and one subtract instead of three operations.
    double b0 = 1.0, c1 = 0.0, c2 = 0.0, a1 = 0.0, a2 = 0.0;
    StereoDouble s1, s2;
};
} // namespace tolva
