// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__GNUC__) && (defined (__x86_64__) || defined (__i386__))
 #define TOLVA_DOUBLE_LANES_X86 1
 #include <emmintrin.h>
#else
 #define TOLVA_DOUBLE_LANES_X86 0
#endif

// Every function here is inlined into one compiled for the width's instruction set, so no vector is ever
// passed or returned through a call: the compiler's note that AVX vectors change the calling convention
// does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolva
{
/** W doubles side by side, for maths written once for every width. W = 1 is plain double, the scalar twin;
    W = 2 is one SSE2 register, W = 4 one AVX2 register (only inside functions compiled for AVX2). Formulas
    are written on D with the ordinary operators, and every function here performs the same IEEE operations
    on each lane as on the scalar, in the same order, so a formula gives the same numbers at every width.
    Nothing here fuses a multiply with an add.

    Needs GCC's vector extensions for W > 1; W = 1 is standard C++. */
template <int W>
struct LaneTypes;

template <>
struct LaneTypes<2>
{
    typedef double D __attribute__ ((vector_size (16)));
    typedef std::int64_t Mask __attribute__ ((vector_size (16)));
    typedef float F __attribute__ ((vector_size (8)));
    typedef std::int32_t Index __attribute__ ((vector_size (8)));
};

template <>
struct LaneTypes<4>
{
    typedef double D __attribute__ ((vector_size (32)));
    typedef std::int64_t Mask __attribute__ ((vector_size (32)));
    typedef float F __attribute__ ((vector_size (16)));
    typedef std::int32_t Index __attribute__ ((vector_size (16)));
};

template <int W>
struct DoubleLanes
{
    using D = typename LaneTypes<W>::D;
    using Mask = typename LaneTypes<W>::Mask; // what a comparison of two D gives: all bits set where true
    using F = typename LaneTypes<W>::F;
    using Index = typename LaneTypes<W>::Index;

    static constexpr int width = W;

    /** x in every lane, exactly (-0 stays -0). */
    __attribute__ ((always_inline)) static D broadcast (double x) noexcept
    {
        if constexpr (W == 2)
            return D { x, x };
        else
            return D { x, x, x, x };
    }

    /** W floats from memory, widened exactly. */
    __attribute__ ((always_inline)) static D loadFloats (const float* p) noexcept
    {
        F f;
        std::memcpy (&f, p, sizeof (f));
        return __builtin_convertvector (f, D);
    }

    /** Rounds each lane to the nearest float and stores the W of them. */
    __attribute__ ((always_inline)) static void storeFloats (float* p, D x) noexcept
    {
        const F f = __builtin_convertvector (x, F);
        std::memcpy (p, &f, sizeof (f));
    }

    __attribute__ ((always_inline)) static D load (const double* p) noexcept
    {
        D x;
        std::memcpy (&x, p, sizeof (x));
        return x;
    }

    __attribute__ ((always_inline)) static void store (double* p, D x) noexcept { std::memcpy (p, &x, sizeof (x)); }

    __attribute__ ((always_inline)) static Mask bits (D x) noexcept { return (Mask) x; }
    __attribute__ ((always_inline)) static D fromBits (Mask x) noexcept { return (D) x; }

    /** |x| per lane: the sign bit cleared, as std::abs does. */
    __attribute__ ((always_inline)) static D abs (D x) noexcept { return (D) ((Mask) x & 0x7fffffffffffffffLL); }

    /** Whether any lane of a comparison's result is true. */
    __attribute__ ((always_inline)) static bool any (Mask m) noexcept
    {
       #if TOLVA_DOUBLE_LANES_X86
        if constexpr (W == 2)
            return _mm_movemask_pd ((__m128d) m) != 0;

        if constexpr (W == 4)
        {
            // Either half may hold it: the two halves together, then SSE2's sign bits.
            __m128d low, high;
            std::memcpy (&low, &m, sizeof (low));
            std::memcpy (&high, reinterpret_cast<const char*> (&m) + sizeof (low), sizeof (high));
            return _mm_movemask_pd (_mm_or_pd (low, high)) != 0;
        }
       #endif
        std::int64_t result = 0;
        for (int lane = 0; lane < W; ++lane)
            result |= m[lane];
        return result != 0;
    }

    __attribute__ ((always_inline)) static bool lane (Mask m, int index) noexcept { return m[index] != 0; }

    /** cur moved up one lane, with the last lane of prev in front: the value before each lane's. */
    __attribute__ ((always_inline)) static D shiftIn (D prev, D cur) noexcept
    {
        if constexpr (W == 2)
            return __builtin_shuffle (prev, cur, Mask { 1, 2 });
        else
            return __builtin_shuffle (prev, cur, Mask { 3, 4, 5, 6 });
    }

    /** Four vectors of four as their transpose: c0 holds the first double of each row, and so on. */
    __attribute__ ((always_inline)) static void transpose (const D* rows, D& c0, D& c1, D& c2, D& c3) noexcept
    {
        static_assert (W == 4, "a 4 x 4 transpose");
        const D t0 = __builtin_shuffle (rows[0], rows[1], Mask { 0, 4, 2, 6 }), t1 = __builtin_shuffle (rows[0], rows[1], Mask { 1, 5, 3, 7 });
        const D t2 = __builtin_shuffle (rows[2], rows[3], Mask { 0, 4, 2, 6 }), t3 = __builtin_shuffle (rows[2], rows[3], Mask { 1, 5, 3, 7 });
        c0 = __builtin_shuffle (t0, t2, Mask { 0, 1, 4, 5 });
        c1 = __builtin_shuffle (t1, t3, Mask { 0, 1, 4, 5 });
        c2 = __builtin_shuffle (t0, t2, Mask { 2, 3, 6, 7 });
        c3 = __builtin_shuffle (t1, t3, Mask { 2, 3, 6, 7 });
    }

    __attribute__ ((always_inline)) static double get (D x, int lane) noexcept { return x[lane]; }

    /** For each lane l, the four doubles at base + 4 * index[l], as four vectors (the first double of every
        lane's four in the first, and so on). The indices are whole numbers held as doubles. */
    __attribute__ ((always_inline)) static void loadQuads (const double* base, D index, D& c0, D& c1, D& c2, D& c3) noexcept
    {
        const Index i = __builtin_convertvector (index, Index);

        if constexpr (W == 4)
        {
            // One load per lane, then a 4 x 4 transpose.
            const D rows[4] = { load (base + 4 * i[0]), load (base + 4 * i[1]), load (base + 4 * i[2]), load (base + 4 * i[3]) };
            transpose (rows, c0, c1, c2, c3);
        }
        else if constexpr (W == 2)
        {
            // Each lane's four as two pairs, then pairs of pairs.
            typedef double Pair __attribute__ ((vector_size (16)));
            Pair a01, a23, b01, b23;
            std::memcpy (&a01, base + 4 * i[0], sizeof (Pair));
            std::memcpy (&a23, base + 4 * i[0] + 2, sizeof (Pair));
            std::memcpy (&b01, base + 4 * i[1], sizeof (Pair));
            std::memcpy (&b23, base + 4 * i[1] + 2, sizeof (Pair));
            c0 = __builtin_shuffle (a01, b01, Mask { 0, 2 });
            c1 = __builtin_shuffle (a01, b01, Mask { 1, 3 });
            c2 = __builtin_shuffle (a23, b23, Mask { 0, 2 });
            c3 = __builtin_shuffle (a23, b23, Mask { 1, 3 });
        }
        else
        {
            for (int lane = 0; lane < W; ++lane)
            {
                const double* p = base + 4 * i[lane];
                c0[lane] = p[0];
                c1[lane] = p[1];
                c2[lane] = p[2];
                c3[lane] = p[3];
            }
        }
    }
};

/** The scalar twin: the same functions on one plain double. */
template <>
struct DoubleLanes<1>
{
    using D = double;
    using Mask = bool;
    using F = float;
    using Index = std::int32_t;

    static constexpr int width = 1;

    static D broadcast (double x) noexcept { return x; }
    static D loadFloats (const float* p) noexcept { return (double) *p; }
    static void storeFloats (float* p, D x) noexcept { *p = (float) x; }
    static D load (const double* p) noexcept { return *p; }
    static void store (double* p, D x) noexcept { *p = x; }

    static std::int64_t bits (D x) noexcept
    {
        std::int64_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    static D fromBits (std::int64_t b) noexcept
    {
        double x;
        std::memcpy (&x, &b, sizeof (x));
        return x;
    }

    static D abs (D x) noexcept { return std::abs (x); }
    static bool any (Mask m) noexcept { return m; }
    static bool lane (Mask m, int) noexcept { return m; }
    static D shiftIn (D prev, D) noexcept { return prev; }
    static double get (D x, int) noexcept { return x; }

    static void loadQuads (const double* base, D index, D& c0, D& c1, D& c2, D& c3) noexcept
    {
        const double* p = base + 4 * (int) index;
        c0 = p[0];
        c1 = p[1];
        c2 = p[2];
        c3 = p[3];
    }
};

/** Elementary functions on any width of DoubleLanes, within a few units in the last place. */
template <class L>
struct LaneMaths
{
    using D = typename L::D;

    /** The nearest whole number, ties to even, for |x| < 2^51. */
    __attribute__ ((always_inline)) static D roundToWhole (D x) noexcept
    {
        constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it leaves no fraction bits
        return (x + shifter) - shifter;
    }

    /** floor (x) for |x| < 2^51, exact. */
    __attribute__ ((always_inline)) static D floor (D x) noexcept
    {
        const D r = roundToWhole (x);
        return r > x ? r - 1.0 : r;
    }

    /** x rounded towards zero, for |x| < 2^31, exact: for x >= 0 its floor. */
    __attribute__ ((always_inline)) static D truncate (D x) noexcept
    {
        if constexpr (L::width == 1)
            return (double) (std::int32_t) x;
        else
            return __builtin_convertvector (__builtin_convertvector (x, typename L::Index), D);
    }

    /** The smaller of two numbers, neither NaN. */
    __attribute__ ((always_inline)) static D min (D a, D b) noexcept { return a < b ? a : b; }

    /** e^x for x <= 0; below -700 as at -700, which is below anything it is added to here. */
    __attribute__ ((always_inline)) static D expNonPositive (D x) noexcept
    {
        constexpr double shifter = 6755399441055744.0;
        constexpr double log2e = 1.4426950408889634074;
        constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10; // ln2Hi * n is exact
        x = x < -700.0 ? L::broadcast (-700.0) : x;

        // x = n ln 2 + r with n whole and |r| <= ln 2 / 2; n also sits in the low bits of `shifted`.
        const D shifted = x * log2e + shifter;
        const D n = shifted - shifter;
        const D r = (x - n * ln2Hi) - n * ln2Lo;

        // The Taylor series of e^r to r^12 / 12!: its remainder is below 2e-16 of the value for |r| <= ln 2 / 2.
        D p = L::broadcast (1.0 / 479001600.0);
        p = p * r + 1.0 / 39916800.0;
        p = p * r + 1.0 / 3628800.0;
        p = p * r + 1.0 / 362880.0;
        p = p * r + 1.0 / 40320.0;
        p = p * r + 1.0 / 5040.0;
        p = p * r + 1.0 / 720.0;
        p = p * r + 1.0 / 120.0;
        p = p * r + 1.0 / 24.0;
        p = p * r + 1.0 / 6.0;
        p = p * r + 0.5;
        p = p * r + 1.0;
        p = p * r + 1.0;

        // 2^n, from n's bits: n lies in -1010 .. 0, so the exponent field is never out of range.
        const auto exponent = L::bits (shifted) - L::bits (L::broadcast (shifter)) + 1023;
        return p * L::fromBits (exponent << 52);
    }

    /** log (1 + x) for 0 <= x <= 1, within about 1e-16 (not relative to a small result: 1 + x is rounded). */
    __attribute__ ((always_inline)) static D log1pUnit (D x) noexcept
    {
        constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
        constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01, lg3 = 2.857142874366239149e-01,
                         lg4 = 2.222219843214978396e-01, lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                         lg7 = 1.479819860511658591e-01;

        // 1 + x = 2^k (1 + f) with 1 + f within sqrt 1/2 .. sqrt 2; then log (1 + f) = 2 atanh (f / (2 + f)),
        // by a minimax series in s^2 (the classic one of fdlibm).
        const D m = 1.0 + x;
        const auto upper = m > 1.41421356237309504880;
        const D f = upper ? m * 0.5 - 1.0 : m - 1.0;
        const D k = upper ? L::broadcast (1.0) : L::broadcast (0.0);
        const D s = f / (2.0 + f);
        const D z = s * s;
        const D series = z * (lg1 + z * (lg2 + z * (lg3 + z * (lg4 + z * (lg5 + z * (lg6 + z * lg7))))));
        const D halfSquare = 0.5 * f * f;
        return k * ln2Hi - ((halfSquare - (s * (halfSquare + series) + k * ln2Lo)) - f);
    }
};
} // namespace tolva

#pragma GCC diagnostic pop
