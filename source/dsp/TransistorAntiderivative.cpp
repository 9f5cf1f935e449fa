// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/TransistorAntiderivative.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tolva
{
namespace
{
    constexpr double fineStep = TransistorAntiderivative::fineStep, coarseStep = TransistorAntiderivative::coarseStep,
                     fineEnd = TransistorAntiderivative::fineEnd;
    constexpr int fineIntervals = TransistorAntiderivative::fineIntervals;
    constexpr double rowStep = TransistorAntiderivative::rowStep, firstRowP = TransistorAntiderivative::firstRowP;

    std::vector<double> storage;

    double knot (int i) noexcept
    {
        return i <= fineIntervals ? (double) i * fineStep : fineEnd + (double) (i - fineIntervals) * coarseStep;
    }

    /** The integral of the curve over [a, b] by 8-point Gauss-Legendre. */
    double integral (double a, double b, double p)
    {
        static constexpr double nodes[] = { 0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363 };
        static constexpr double weights[] = { 0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763 };
        const double middle = 0.5 * (a + b), half = 0.5 * (b - a);
        double sum = 0.0;
        for (int k = 0; k < 4; ++k)
            sum += weights[k] * (TransistorAntiderivative::curve (middle - half * nodes[k], p)
                                 + TransistorAntiderivative::curve (middle + half * nodes[k], p));
        return sum * half;
    }

    void buildTable()
    {
        constexpr int n = TransistorAntiderivative::numIntervals;
        storage.assign ((size_t) TransistorAntiderivative::numRows * n * 4, 0.0);

        for (int row = 0; row < TransistorAntiderivative::numRows; ++row)
        {
            const double p = firstRowP + rowStep * (double) row;
            double value = 0.0; // R at the interval's start

            for (int i = 0; i < n - 1; ++i)
            {
                const double a = knot (i), b = knot (i + 1), h = b - a;
                // Each interval is integrated in two halves, so the knee at p = 10 is resolved to rounding.
                const double next = value + integral (a, 0.5 * (a + b), p) + integral (0.5 * (a + b), b, p) - h;
                const double slopeA = TransistorAntiderivative::curve (a, p) - 1.0;
                const double slopeB = TransistorAntiderivative::curve (b, p) - 1.0;
                const double secant = (next - value) / h;

                double* c = storage.data() + ((size_t) row * n + (size_t) i) * 4;
                c[0] = value;
                c[1] = slopeA;
                c[2] = (3.0 * secant - 2.0 * slopeA - slopeB) / h;
                c[3] = (slopeA + slopeB - 2.0 * secant) / (h * h);
                value = next;
            }

            // From the curve's limit on it is 1: R stays where it got to.
            double* c = storage.data() + ((size_t) row * n + (size_t) (n - 1)) * 4;
            c[0] = value;
        }
    }

    std::once_flag built;
} // namespace

double TransistorAntiderivative::curve (double s, double p) noexcept
{
    s = std::abs (s);
    if (s > curveLimit)
        return 1.0;
    if (s == 0.0)
        return 0.0;

    // s (s^p + 1)^(-1/p) without forming a large power: for s >= 1 it is (1 + s^-p)^(-1/p).
    return s < 1.0 ? s * std::exp (-std::log1p (std::pow (s, p)) / p) : std::exp (-std::log1p (std::pow (s, -p)) / p);
}

void TransistorAntiderivative::build()
{
    std::call_once (built, []
    {
        buildTable();
        table = storage.data();
    });
}

void TransistorAntiderivative::fillRow (Row& row, double p) noexcept
{
    row.coefficients.resize ((size_t) numIntervals * 4);
    row.p = p;

    // Each interval combined as remainder (s, p) combines it, so the row gives the same numbers.
    double w[4], base;
    weightsOf<DoubleLanes<1>> (p, base, w);

    for (int i = 0; i < numIntervals; ++i)
    {
        double c[4];
        combineRows<DoubleLanes<1>> (base, (double) i, w, c);
        std::copy (c, c + 4, row.coefficients.data() + (size_t) i * 4);
    }
}
} // namespace tolva
