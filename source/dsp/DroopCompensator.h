// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tolva
{
/** The linear correction that follows the alias-suppressed curves at the oversampled rate. On a small signal
    first-order antiderivative anti-aliasing is the average of two neighbouring samples: half a sample late and
    falling towards the top (cos (w / 2)). This short FIR undoes the fall over the host band and delays by half
    a sample more, so curve and correction together are one whole oversampled sample late, which the last
    down-sampling stage takes back. Designed by least squares up to 0.4535 of the host rate (20 kHz at
    44.1 kHz), once per factor; the higher the factor the smaller the fall within the host band, and the
    fewer taps it takes: 7 at 2x, 4 at 4x, 3 at 8x, 2 at 16x. */
class DroopCompensator
{
public:
    static constexpr int maximumTaps = 7;

    /** How many taps the design for an oversampling factor of 2, 4, 8 or 16 has (others as 2x). */
    static int numTaps (int factor) noexcept;

    /** The taps for an oversampling factor of 2, 4, 8 or 16 (others give the 2x design); newest sample first.
        The designs are made once, at the first call, which is never on the audio thread. */
    static const float* taps (int factor) noexcept;
};
} // namespace tolva
