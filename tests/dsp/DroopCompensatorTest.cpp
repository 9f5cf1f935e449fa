// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DroopCompensator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The small-signal response of the suppressed curves (the average of two neighbouring samples) and the
    compensation after them, at w radians per oversampled sample, re a delay of one oversampled sample. */
std::complex<double> relativeResponse (int factor, double w)
{
    const float* taps = tolva::DroopCompensator::taps (factor);
    std::complex<double> h = 0.5 * (1.0 + std::polar (1.0, -w));
    std::complex<double> compensation;
    for (int k = 0; k < tolva::DroopCompensator::numTaps (factor); ++k)
        compensation += (double) taps[k] * std::polar (1.0, -w * (double) k);
    return h * compensation * std::polar (1.0, w);
}
} // namespace

// Curves and compensation together are one oversampled sample late, which the down-sampler takes back: over
// the host band (to 20 kHz at 44.1 kHz) the pair is that delay in level, in phase and in group delay, to
// within what a dry and wet pair could never hear as a comb: 0.004 rad moves Mix 50 % by hundredths of a dB, and
// the group delay strays by less than a twentieth of an oversampled sample.
TEST (DroopCompensator, CurvesAndCompensationAreOneOversampledSampleLateAcrossTheHostBand)
{
    struct Case { int factor, taps; double levelDb, phase, groupDelay; const char* what; };
    const Case cases[] = {
        { 2,  7, 0.05, 0.004, 0.05, "2x: the widest share of the oversampled band, the most taps" },
        { 4,  4, 0.03, 0.004, 0.05, "4x" },
        { 8,  3, 0.02, 0.003, 0.05, "8x" },
        { 16, 2, 0.05, 1e-9,  1e-9, "16x: two equal taps, linear-phase, only the droop left" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tolva::DroopCompensator::numTaps (c.factor), c.taps) << c.what;

        const double edge = 2.0 * pi * 0.4535 / (double) c.factor;
        constexpr int points = 400;
        const double step = edge / points;
        double worstLevel = 0.0, worstPhase = 0.0, worstDelay = 0.0;

        for (int i = 0; i <= points; ++i)
        {
            const double w = edge * (double) i / points;
            const auto h = relativeResponse (c.factor, w);
            worstLevel = std::max (worstLevel, std::abs (20.0 * std::log10 (std::abs (h))));
            worstPhase = std::max (worstPhase, std::abs (std::arg (h)));

            // The group delay's error, in oversampled samples, from the phase's slope.
            const double slope = -(std::arg (relativeResponse (c.factor, w + 0.5 * step))
                                   - std::arg (relativeResponse (c.factor, std::max (0.0, w - 0.5 * step))))
                                 / (w + 0.5 * step - std::max (0.0, w - 0.5 * step));
            worstDelay = std::max (worstDelay, std::abs (slope));
        }

        std::cout << c.factor << "x: level " << worstLevel << " dB, phase " << worstPhase << " rad, group delay "
                  << worstDelay << " samples\n";
        EXPECT_LE (worstLevel, c.levelDb) << c.what;
        EXPECT_LE (worstPhase, c.phase) << c.what;
        EXPECT_LE (worstDelay, c.groupDelay) << c.what;
    }
}
