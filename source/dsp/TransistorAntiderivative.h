// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace tolva
{
/** The antiderivative of the Transistor curve f(s) = s (s^p + 1)^(-1/p), which has no closed form, as
    F(s) = s + R(s, p) for s >= 0 (F is even): R is tabulated as cubic Hermite pieces in s, with exact values
    and slopes at the knots, on 1/64 steps up to s = 8 and 1/4 steps up to 40 (beyond 40 the curve is 1, so R
    stays at R(40)), in 131 rows 1/16 apart in p, combined by cubic Lagrange interpolation in p. F's slope is
    within 5e-7 of the curve for every s and every p from 2 to 10. The table is built once, at the first
    instance (about 2.7 MB); after that every call is pure and allocates nothing. */
class TransistorAntiderivative
{
public:
    /** Builds the shared table if it is not built yet; allocates, so never on the audio thread. */
    static void build();

    /** R(min(s, 40), p) for s >= 0 and p in 2..10 (limited); the table must be built. */
    static double remainder (double s, double p) noexcept;

    /** The coefficients of one p, the four rows already combined, for many calls at the same p. */
    struct Row
    {
        double p = -1.0;
        std::vector<double> coefficients; // four per interval
    };

    /** Fills the row for this p (sized by the first call, which allocates; later calls do not). The values it
        gives through remainder (row, s) are the same, bit for bit, as remainder (s, p). */
    static void fillRow (Row& row, double p) noexcept;

    /** R(min(s, 40), row.p) from a filled row. */
    static double remainder (const Row& row, double s) noexcept;

    /** The curve itself in double, for building the table and for tests. */
    static double curve (double s, double p) noexcept;

    static constexpr int numIntervals = 512 + 128;
    static constexpr int numRows = 131;
    static constexpr double curveLimit = 40.0;
};
} // namespace tolva
