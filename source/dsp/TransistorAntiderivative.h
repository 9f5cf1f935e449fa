// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/DoubleLanes.h"

#include <vector>

namespace tolva
{
/** The antiderivative of the Transistor curve f(s) = s (s^p + 1)^(-1/p), which has no closed form, as
    F(s) = s + R(s, p) for s >= 0 (F is even): R is tabulated as cubic Hermite pieces in s, with exact values
    and slopes at the knots, on 1/64 steps up to s = 8 and 1/4 steps up to 40 (beyond 40 the curve is 1, so R
    stays at R(40)), in 131 rows 1/16 apart in p, combined by cubic Lagrange interpolation in p. F's slope is
    within 5e-7 of the curve for every s and every p from 2 to 10. The table is built once, at the first
    instance (about 2.7 MB); after that every call is pure and allocates nothing.

    Every lookup is written once for any width of DoubleLanes: each lane of a vector gives what the scalar
    call gives for it. */
class TransistorAntiderivative
{
public:
    /** Builds the shared table if it is not built yet; allocates, so never on the audio thread. */
    static void build();

    /** R(min(s, 40), p) for s >= 0 and p in 2..10 (limited); the table must be built. */
    static double remainder (double s, double p) noexcept { return remainderOf<DoubleLanes<1>> (s, p); }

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
    static double remainder (const Row& row, double s) noexcept { return remainderOf<DoubleLanes<1>> (row, s); }

   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wpsabi" // always inlined: no vector crosses a call

    /** remainder (row, s) for each lane, s >= 0. */
    template <class Lanes>
    __attribute__ ((always_inline)) static typename Lanes::D remainderOf (const Row& row, typename Lanes::D s) noexcept
    {
        typename Lanes::D index, t, c0, c1, c2, c3;
        intervalOf<Lanes> (s, index, t);
        Lanes::loadQuads (row.coefficients.data(), index, c0, c1, c2, c3);
        return c0 + t * (c1 + t * (c2 + t * c3));
    }

    /** remainderOf (row, s) for G vectors at once, each step of the G side by side so that their chains of
        dependent steps (the index, the loads it leads to, the polynomial) overlap. */
    template <class Lanes, int G>
    __attribute__ ((always_inline)) static void remainderGroupOf (const Row& row, const typename Lanes::D* s, typename Lanes::D* r) noexcept
    {
        typename Lanes::D index[G], t[G], c0[G], c1[G], c2[G], c3[G];
        for (int k = 0; k < G; ++k)
            intervalOf<Lanes> (s[k], index[k], t[k]);
        for (int k = 0; k < G; ++k)
            Lanes::loadQuads (row.coefficients.data(), index[k], c0[k], c1[k], c2[k], c3[k]);
        for (int k = 0; k < G; ++k)
            c2[k] = c2[k] + t[k] * c3[k];
        for (int k = 0; k < G; ++k)
            c1[k] = c1[k] + t[k] * c2[k];
        for (int k = 0; k < G; ++k)
            r[k] = c0[k] + t[k] * c1[k];
    }

    /** remainder (s, p) for each lane, s >= 0, each lane with its own p: the four rows around it combined. */
    template <class Lanes>
    __attribute__ ((always_inline)) static typename Lanes::D remainderOf (typename Lanes::D s, typename Lanes::D p) noexcept
    {
        using D = typename Lanes::D;
        D index, t, base, w[4], c[4];
        intervalOf<Lanes> (s, index, t);
        weightsOf<Lanes> (p, base, w);
        combineRows<Lanes> (base, index, w, c);
        return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    }

    /** remainder (s0, p) and remainder (s1, p) for each lane, to the same numbers; where every lane's two
        inputs lie in one interval the rows are combined once for both. */
    template <class Lanes>
    __attribute__ ((always_inline)) static void remaindersOf (typename Lanes::D s0, typename Lanes::D s1, typename Lanes::D p,
                                                              typename Lanes::D& r0, typename Lanes::D& r1) noexcept
    {
        using D = typename Lanes::D;
        D index0, t0, index1, t1, base, w[4], c[4];
        intervalOf<Lanes> (s0, index0, t0);
        intervalOf<Lanes> (s1, index1, t1);
        weightsOf<Lanes> (p, base, w);
        combineRows<Lanes> (base, index1, w, c);
        r1 = c[0] + t1 * (c[1] + t1 * (c[2] + t1 * c[3]));

        if (Lanes::any (index0 != index1))
            combineRows<Lanes> (base, index0, w, c);

        r0 = c[0] + t0 * (c[1] + t0 * (c[2] + t0 * c[3]));
    }

    /** The curve itself in double, for building the table and for tests. */
    static double curve (double s, double p) noexcept;

    /** The pieces in s: fineIntervals of fineStep up to fineEnd, coarseStep wide up to curveLimit, and from
        there a flat one. */
    static constexpr int fineIntervals = 512;
    static constexpr double fineStep = 1.0 / 64.0, fineEnd = 8.0, coarseStep = 0.25;
    static constexpr int numIntervals = 512 + 128 + 1;
    static constexpr int numRows = 131;
    static constexpr double curveLimit = 40.0;
    static constexpr double rowStep = 1.0 / 16.0, firstRowP = 2.0 - rowStep;

private:
    static const double* tableData() noexcept { return table; }

    // The shared table, once built: per row and interval c0 + t (c1 + t (c2 + t c3)), t = s - knot.
    static inline const double* table = nullptr;

    /** The interval holding min (s, 40), as a whole number, and the offset into it. */
    template <class Lanes>
    __attribute__ ((always_inline)) static void intervalOf (typename Lanes::D s, typename Lanes::D& index, typename Lanes::D& t) noexcept
    {
        using D = typename Lanes::D;
        using Maths = LaneMaths<Lanes>;

        // Below fineEnd the fine pieces, then the coarse ones, then at the limit the flat one. The scaled
        // offsets are exact; their whole parts count the pieces, and what is left is the offset into one.
        const D limited = Maths::min (s, Lanes::broadcast (curveLimit));
        const auto inFine = limited < fineEnd;
        const D scaled = inFine ? limited * (1.0 / fineStep) : (limited - fineEnd) * (1.0 / coarseStep);
        const D whole = Maths::truncate (scaled);
        index = inFine ? whole : whole + (double) fineIntervals;
        t = (scaled - whole) * (inFine ? Lanes::broadcast (fineStep) : Lanes::broadcast (coarseStep));
    }

    /** The coefficients of one interval (per lane) in the four rows from base on, combined with the weights:
        c[k] = 0 + w[0] a0[k] + w[1] a1[k] + ..., added in that order. */
    template <class Lanes>
    __attribute__ ((always_inline)) static void combineRows (typename Lanes::D base, typename Lanes::D index,
                                                             const typename Lanes::D* w, typename Lanes::D* c) noexcept
    {
        using D = typename Lanes::D;

        // The same interval in each of the four rows, a row's length apart.
        const D first = base * (double) numIntervals + index;
        const D zero = Lanes::broadcast (0.0);

        if constexpr (Lanes::width == 4)
        {
            // Four doubles are one interval's coefficients: each lane combines its four rows as whole quads,
            // then one transpose turns the lanes' quads into coefficients, the same sums in the same order.
            double weights[4][4], firsts[4];
            for (int r = 0; r < 4; ++r)
                Lanes::store (weights[r], w[r]);
            Lanes::store (firsts, first);

            D quads[4];
            for (int lane = 0; lane < 4; ++lane)
            {
                const double* q = tableData() + 4 * (int) firsts[lane];
                D sum = zero;
                for (int r = 0; r < 4; ++r)
                    sum += Lanes::broadcast (weights[r][lane]) * Lanes::load (q + r * numIntervals * 4);
                quads[lane] = sum;
            }

            Lanes::transpose (quads, c[0], c[1], c[2], c[3]);
        }
        else
        {
            c[0] = c[1] = c[2] = c[3] = zero;
            for (int r = 0; r < 4; ++r)
            {
                D a[4];
                Lanes::loadQuads (tableData() + r * numIntervals * 4, first, a[0], a[1], a[2], a[3]);
                for (int k = 0; k < 4; ++k)
                    c[k] += w[r] * a[k];
            }
        }
    }

    /** The row below p (a whole number) and the Lagrange weights of rows base - 1 .. base + 2, as table rows
        base .. base + 3. */
    template <class Lanes>
    __attribute__ ((always_inline)) static void weightsOf (typename Lanes::D p, typename Lanes::D& base, typename Lanes::D* w) noexcept
    {
        using D = typename Lanes::D;
        using Maths = LaneMaths<Lanes>;

        const D limited = Maths::min (p < 2.0 ? Lanes::broadcast (2.0) : p, Lanes::broadcast (10.0));
        const D position = (limited - 2.0) * (1.0 / rowStep); // a power of two: exact
        base = Maths::min (Maths::floor (position), Lanes::broadcast (127.0));
        const D x = position - base;
        w[0] = -x * (x - 1.0) * (x - 2.0) * (1.0 / 6.0);
        w[1] = (x + 1.0) * (x - 1.0) * (x - 2.0) * 0.5;
        w[2] = -(x + 1.0) * x * (x - 2.0) * 0.5;
        w[3] = (x + 1.0) * x * (x - 1.0) * (1.0 / 6.0);
    }

   #pragma GCC diagnostic pop
};
} // namespace tolva
