// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace tolva
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    /** Every design works between 5 Hz and just under Nyquist, where the bilinear maths stays well behaved. */
    double angularFrequency (double sampleRate, double frequency) noexcept
    {
        // At absurdly low rates (below about 10 Hz) the two limits cross; the upper one wins, so the
        // design still sits below Nyquist instead of relying on an ordered clamp.
        const double limited = std::min (std::max (frequency, 5.0), 0.49 * sampleRate);
        return twoPi * limited / sampleRate;
    }
} // namespace

void Biquad::setHighPass (double sampleRate, double frequency) noexcept
{
    const double w0 = angularFrequency (sampleRate, frequency);
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / 1.41421356;
    const double a0 = 1.0 + alpha;

    const double b = (1.0 + cosW0) / 2.0 / a0;
    setCoefficients (b, -(1.0 + cosW0) / a0, b, -2.0 * cosW0 / a0, (1.0 - alpha) / a0);
}

void Biquad::setLowPass (double sampleRate, double frequency) noexcept
{
    const double w0 = angularFrequency (sampleRate, frequency);
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / 1.41421356;
    const double a0 = 1.0 + alpha;

    const double b = (1.0 - cosW0) / 2.0 / a0;
    setCoefficients (b, (1.0 - cosW0) / a0, b, -2.0 * cosW0 / a0, (1.0 - alpha) / a0);
}

namespace
{
    /** The crossover's sections share w0 and alpha = sin (w0) / (2 Q) with Q = 1/sqrt 2. */
    struct CrossoverDesign
    {
        double cosW0, alpha, a0;

        CrossoverDesign (double sampleRate, double frequency) noexcept
        {
            const double w0 = angularFrequency (sampleRate, frequency);
            cosW0 = std::cos (w0);
            alpha = std::sin (w0) * 0.70710678118654752440;
            a0 = 1.0 + alpha;
        }
    };
} // namespace

void Biquad::setCrossoverLowPass (double sampleRate, double frequency) noexcept
{
    const CrossoverDesign d (sampleRate, frequency);
    const double b = (1.0 - d.cosW0) / 2.0 / d.a0;
    setCoefficients (b, (1.0 - d.cosW0) / d.a0, b, -2.0 * d.cosW0 / d.a0, (1.0 - d.alpha) / d.a0);
}

void Biquad::setCrossoverAllPass (double sampleRate, double frequency) noexcept
{
    // (1 - alpha) - 2 cos z^-1 + (1 + alpha) z^-2 over the same denominator: the numerator is the
    // denominator reversed, so the gain is 1 at every frequency.
    const CrossoverDesign d (sampleRate, frequency);
    const double last = (1.0 - d.alpha) / d.a0;
    const double middle = -2.0 * d.cosW0 / d.a0;
    setCoefficients (last, middle, 1.0, middle, last);
}

void Biquad::setHighShelf (double sampleRate, double frequency, double gainDb) noexcept
{
    const double w0 = angularFrequency (sampleRate, frequency);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / 2.0 * std::sqrt (2.0);
    const double s = 2.0 * std::sqrt (A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * c + s;

    setCoefficients (A * ((A + 1.0) + (A - 1.0) * c + s) / a0,
                     -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0,
                     A * ((A + 1.0) + (A - 1.0) * c - s) / a0,
                     2.0 * ((A - 1.0) - (A + 1.0) * c) / a0,
                     ((A + 1.0) - (A - 1.0) * c - s) / a0);
}

void Biquad::setCoefficients (double newB0, double newB1, double newB2, double newA1, double newA2) noexcept
{
    b0 = newB0;
    c1 = newB1 - newA1 * newB0;
    c2 = newB2 - newA2 * newB0;
    a1 = newA1;
    a2 = newA2;
}

void Biquad::clearState() noexcept
{
    s1 = {};
    s2 = {};
}
} // namespace tolva
