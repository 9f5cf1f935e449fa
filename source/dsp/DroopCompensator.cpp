// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DroopCompensator.h"

#include <array>
#include <cmath>
#include <complex>

namespace tolva
{
namespace
{
    // Fits the correction FIR for each of four oversampling factors by solving a small weighted
    // least-squares system in double, then keeps the results as float for the life of the program.
    // The tap count and the tap data are both looked up through the same index, so they stay
    // matched as long as the count table and the design list keep the same order.
    constexpr int maximum = DroopCompensator::maximumTaps;
    using Taps = std::array<float, maximum>;

    int indexOf (int factor) noexcept
    {
        return factor >= 16 ? 3 : factor >= 8 ? 2 : factor >= 4 ? 1 : 0;
    }

    constexpr int tapsPerDesign[] = { 7, 4, 3, 2 };

    /** Least squares: the two-sample average times the FIR against a delay of one sample up to the band edge,
        and a faint pull towards silence above it, which keeps the taps small. */
    Taps design (int factor)
    {
        const int n = tapsPerDesign[indexOf (factor)];
        constexpr double pi = 3.14159265358979323846;
        // In radians per oversampled sample, so pi is half the oversampled rate: at factor 2 the
        // edge is 0.4535 pi.
        const double edge = 2.0 * pi * 0.4535 / (double) factor;
        constexpr int points = 4000;
        double a[maximum][maximum + 1] {};

        for (int i = 0; i <= points; ++i)
        {
            const double w = pi * (double) i / (double) points;
            const bool inBand = w <= edge;
            const double weight = inBand ? 1.0 : 1.0e-6;
            // Above the edge the average is replaced by 1, so the penalty falls on the FIR's own
            // response; the real average reaches zero at pi and would restrain nothing there.
            const std::complex<double> average = inBand ? 0.5 * (1.0 + std::polar (1.0, -w)) : 1.0;
            const std::complex<double> target = inBand ? std::polar (1.0, -w) : 0.0;

            std::complex<double> basis[maximum];
            for (int k = 0; k < n; ++k)
                basis[k] = average * std::polar (1.0, -w * (double) k);

            for (int r = 0; r < n; ++r)
            {
                for (int c = 0; c < n; ++c)
                    a[r][c] += weight * (std::conj (basis[r]) * basis[c]).real();
                a[r][n] += weight * (std::conj (basis[r]) * target).real();
            }
        }

        // Gaussian elimination; the normal equations are positive definite.
        for (int i = 0; i < n; ++i)
            for (int r = i + 1; r < n; ++r)
            {
                // Positive definiteness keeps each pivot above zero, so no row swaps are needed.
                const double f = a[r][i] / a[i][i];
                for (int c = i; c <= n; ++c)
                    a[r][c] -= f * a[i][c];
            }

        double x[maximum];
        for (int i = n - 1; i >= 0; --i)
        {
            double sum = a[i][n];
            for (int c = i + 1; c < n; ++c)
                sum -= a[i][c] * x[c];
            x[i] = sum / a[i][i];
        }

        // Entries past n stay zero.
        Taps taps {};
        for (int k = 0; k < n; ++k)
            taps[(size_t) k] = (float) x[k];
        return taps;
    }
} // namespace

int DroopCompensator::numTaps (int factor) noexcept
{
    return tapsPerDesign[indexOf (factor)];
}

const float* DroopCompensator::taps (int factor) noexcept
{
    static const std::array<Taps, 4> designs { design (2), design (4), design (8), design (16) };
    return designs[(size_t) indexOf (factor)].data();
}
} // namespace tolva
