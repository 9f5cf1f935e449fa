// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Transistor" model: u / (|u|^p + 1)^(1/p), p = 2 + 8 heat, a knee that hardens with heat. Memoryless:
// its plain curve, on one float and over a run in float vectors, and its antiderivative over a run from
// TransistorAntiderivative's table, for the alias-suppressed form.

#include "dsp/SaturatorLanes.h"
#include "dsp/SuppressedRun.h"
#include "dsp/TransistorAntiderivative.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolva
{
/** The Transistor model's curve, shared by transfer and the audio path so that the visualizer draws what is
    heard.

    The curve u / (|u|^p + 1)^(1/p) costs two powf calls per sample as written. It is evaluated here as an
    equal expression with one base-2 logarithm and exponential each way, from short polynomials:
        |u| < 1:   u    * 2^(-log2 (1 + t) / p)  with t = 2^(-p |log2 |u||) = |u|^p
        |u| >= 1:  sign * 2^(-log2 (1 + t) / p)  with t = |u|^-p
    so t stays within 0..1 and no large power is ever formed; the result is within a few 1e-7 of the
    formula over the whole input and heat range. Beyond |u| = 40 the curve is +-1.
    The scalar functions and the vector ones perform the same operations in the same order, so the curve
    the visualizer draws from transfer is the one the audio path applies. */
struct TransistorModel
{
    /** The curve's exponent p: 2 at heat 0 up to 10 at heat 1. */
    static float exponentOf (float heat) noexcept
    {
        return 2.0f + 8.0f * heat;
    }

    /** The curve at u = drive * x + bias / 2. */
    static float curve (float u, float heat) noexcept
    {
        const float p = exponentOf (heat);
        const float inverseP = 1.0f / p;
        const float magnitude = std::abs (u);
        const float sign = u < 0.0f ? -1.0f : 1.0f;
        float limited = magnitude < 1.0e-30f ? 1.0e-30f : magnitude;
        limited = limited > 64.0f ? 64.0f : limited;

        const float t = exp2NonPositive (0.0f - p * std::abs (log2Positive (limited)));
        const float gain = exp2NonPositive (0.0f - log2Positive (1.0f + t) * inverseP);
        const float base = magnitude < 1.0f ? u : sign;
        return magnitude > 40.0f ? sign : base * gain;
    }

    /** An antiderivative of the curve in double, from the table (built here if it is not yet). */
    static double antiderivative (double u, float heat) noexcept;

    /** What the suppressed curve takes from heat over a run, heat padded to `padded` values: the row when it
        holds the run's p (nullptr otherwise), and p in `exponents` (only p[0] while heat stands still). The
        row follows a heat that has settled. */
    TOLVA_SATURATOR_INLINE static const TransistorAntiderivative::Row* exponentsOf (const float* heats, int padded, bool steady,
                                                                                    bool settled, TransistorAntiderivative::Row& row,
                                                                                    float* exponents) noexcept
    {
        // The table's row follows a heat that has settled; it holds the run's p or the table is read.
        const float p = exponentOf (heats[0]);
        if (steady && settled && (double) p != row.p)
            TransistorAntiderivative::fillRow (row, (double) p);

        exponents[0] = p;
        if (steady && (double) p == row.p)
            return &row;

        if (! steady)
            for (int i = 0; i < padded; ++i)
                exponents[i] = exponentOf (heats[i]);

        return nullptr;
    }

    /** The antiderivative over a run, for averagesWith: |u| + R (|u|, p) from the table, p = 2 + 8 heat (in
        float, as the curve has it). While heat stands still the table's row at that p is combined already;
        while it moves each lane combines the four rows around its own p, to the same numbers. */
    template <class L>
    struct TableCurve
    {
        using D = typename L::D;

        TOLVA_SATURATOR_INLINE explicit TableCurve (const SuppressedRun& r) noexcept : run (r), p (L::broadcast ((double) r.parameter[0])) {}

        /** F at W inputs at the run's steady heat: from its row when the row holds that p, else from the table. */
        TOLVA_SATURATOR_INLINE D atSteady (D u) const noexcept
        {
            const D s = L::abs (u);
            if (run.row != nullptr)
                return s + TransistorAntiderivative::remainderOf<L> (*run.row, s);

            return s + TransistorAntiderivative::remainderOf<L> (s, p);
        }

        /** The same for a group of vectors, side by side through the row: the Transistor's lookups are long chains. */
        template <int G>
        TOLVA_SATURATOR_INLINE void atSteadyGroup (const D* u, D* f) const noexcept
        {
            if (run.row == nullptr)
            {
                for (int k = 0; k < G; ++k)
                    f[k] = atSteady (u[k]);
                return;
            }

            D s[G], r[G];
            for (int k = 0; k < G; ++k)
                s[k] = L::abs (u[k]);
            TransistorAntiderivative::remainderGroupOf<L, G> (*run.row, s, r);
            for (int k = 0; k < G; ++k)
                f[k] = s[k] + r[k];
        }

        /** Both ends from one combination of the rows where they share an interval. */
        TOLVA_SATURATOR_INLINE void atBothEnds (D u0, D u1, int i, D& f0, D& f1) const noexcept
        {
            const D s0 = L::abs (u0), s1 = L::abs (u1);
            D r0, r1;
            TransistorAntiderivative::remaindersOf<L> (s0, s1, L::loadFloats (run.parameter + i), r0, r1);
            f0 = s0 + r0;
            f1 = s1 + r1;
        }

        const SuppressedRun& run;
        const D p;
    };

   #if TOLVA_SATURATOR_VECTORS
    /** The curve over a run in the compiler's vector types: x = drive * sample, u = x + bias / 2, then the
        curve, W lanes per vector and four vectors through each step together, so the long chain of the
        curve's steps overlaps across 4 W samples. Each lane performs the scalar functions' operations in
        their order, so every width gives the numbers transfer gives. Four lanes are plain SSE2; where the
        processor has AVX2, eight. */
    template <int W>
    TOLVA_SATURATOR_INLINE static void runOf (float* samples, const float* driveValues, const float* heatValues, const float* biasValues,
                                              int length) noexcept
    {
        constexpr int groupSize = W * groupVectors;
        int i = 0;

        for (; i + groupSize <= length; i += groupSize)
            group<W> (samples + i, driveValues + i, heatValues + i, biasValues + i);

        if (i == length)
            return;

        // The tail goes through the same arithmetic, padded with silence.
        const int rest = length - i;
        float tailSamples[groupSize] {}, tailDrive[groupSize] {}, tailHeat[groupSize] {}, tailBias[groupSize] {};
        std::copy_n (samples + i, rest, tailSamples);
        std::copy_n (driveValues + i, rest, tailDrive);
        std::copy_n (heatValues + i, rest, tailHeat);
        std::copy_n (biasValues + i, rest, tailBias);
        group<W> (tailSamples, tailDrive, tailHeat, tailBias);
        std::copy_n (tailSamples, rest, samples + i);
    }
   #endif

private:
    static constexpr float sqrtTwo = 1.41421356f;
    static constexpr float twoOverLn2 = 2.88539008f;
    static constexpr float exp2Floor = -100.0f; // 2^-100 is far below float resolution next to 1, and not denormal

    // (ln 2)^k / k!, the Taylor series of 2^f for f in -0.5 .. 0.5.
    static constexpr float exp2C1 = 0.693147181f, exp2C2 = 0.240226507f, exp2C3 = 0.0555041087f, exp2C4 = 0.00961812911f,
                           exp2C5 = 0.00133335581f, exp2C6 = 1.54035304e-4f, exp2C7 = 1.52527338e-5f;

    static float bitsToFloat (std::uint32_t bits) noexcept
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    static std::uint32_t floatToBits (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** log2 of a positive, normal, finite x. */
    static float log2Positive (float x) noexcept
    {
        const auto bits = floatToBits (x);
        float exponent = (float) ((int) (bits >> 23) - 127);
        float mantissa = bitsToFloat ((bits & 0x007fffffu) | 0x3f800000u);

        // Centre the mantissa on 1, within sqrt 1/2 .. sqrt 2, then ln m = 2 atanh s with s = (m - 1) / (m + 1).
        const bool upperHalf = mantissa > sqrtTwo;
        mantissa *= upperHalf ? 0.5f : 1.0f;
        exponent += upperHalf ? 1.0f : 0.0f;

        const float s = (mantissa - 1.0f) / (mantissa + 1.0f);
        const float s2 = s * s;
        const float series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
        return exponent + twoOverLn2 * s * series;
    }

    /** 2^x for x <= 0; below -100 it gives 2^-100. */
    static float exp2NonPositive (float x) noexcept
    {
        x = x < exp2Floor ? exp2Floor : x;

        // Adding 1.5 * 2^23 rounds to the nearest integer, ties to even, like the vector conversion.
        constexpr float shifter = 12582912.0f;
        const float n = (x + shifter) - shifter;
        const float f = x - n;
        const float poly = 1.0f + f * (exp2C1 + f * (exp2C2 + f * (exp2C3 + f * (exp2C4 + f * (exp2C5 + f * (exp2C6 + f * exp2C7))))));
        return poly * bitsToFloat ((std::uint32_t) ((int) n + 127) << 23);
    }

   #if TOLVA_SATURATOR_VECTORS
    static constexpr int groupVectors = 4;

    template <int W>
    TOLVA_SATURATOR_INLINE static void log2Positive (const typename FloatLanes<W>::F* x, typename FloatLanes<W>::F* result) noexcept
    {
        using F = typename FloatLanes<W>::F;
        using I = typename FloatLanes<W>::I;

        for (int k = 0; k < groupVectors; ++k)
        {
            // x is positive, so the arithmetic shift is the logical one.
            const I bits = (I) x[k];
            F exponent = __builtin_convertvector ((bits >> 23) - 127, F);
            F mantissa = (F) ((bits & 0x007fffff) | 0x3f800000);

            const auto upperHalf = mantissa > sqrtTwo;
            mantissa *= upperHalf ? F {} + 0.5f : F {} + 1.0f;
            exponent += upperHalf ? F {} + 1.0f : F {};

            const F s = (mantissa - 1.0f) / (mantissa + 1.0f);
            const F s2 = s * s;
            const F series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
            result[k] = exponent + twoOverLn2 * s * series;
        }
    }

    template <int W>
    TOLVA_SATURATOR_INLINE static void exp2NonPositive (const typename FloatLanes<W>::F* x, typename FloatLanes<W>::F* result) noexcept
    {
        using F = typename FloatLanes<W>::F;
        using I = typename FloatLanes<W>::I;
        constexpr float shifter = 12582912.0f;

        for (int k = 0; k < groupVectors; ++k)
        {
            const F limited = x[k] < exp2Floor ? F {} + exp2Floor : x[k];
            const F n = (limited + shifter) - shifter;
            const F f = limited - n;
            const F poly = 1.0f + f * (exp2C1 + f * (exp2C2 + f * (exp2C3 + f * (exp2C4 + f * (exp2C5 + f * (exp2C6 + f * exp2C7))))));
            result[k] = poly * (F) ((__builtin_convertvector (n, I) + 127) << 23);
        }
    }

    /** 4 W samples: x = drive * sample, u = x + bias / 2, then the curve. */
    template <int W>
    TOLVA_SATURATOR_INLINE static void group (float* samples, const float* driveValues, const float* heatValues, const float* biasValues) noexcept
    {
        using F = typename FloatLanes<W>::F;
        using I = typename FloatLanes<W>::I;
        constexpr std::int32_t signBit = std::numeric_limits<std::int32_t>::min();
        F u[groupVectors], p[groupVectors], inverseP[groupVectors], magnitude[groupVectors], sign[groupVectors];
        F a[groupVectors], b[groupVectors];

        for (int k = 0; k < groupVectors; ++k)
        {
            F sample, drive, heat, bias;
            std::memcpy (&sample, samples + W * k, sizeof (F));
            std::memcpy (&drive, driveValues + W * k, sizeof (F));
            std::memcpy (&heat, heatValues + W * k, sizeof (F));
            std::memcpy (&bias, biasValues + W * k, sizeof (F));

            u[k] = drive * sample + 0.5f * bias;
            p[k] = 2.0f + 8.0f * heat;
            inverseP[k] = 1.0f / p[k];
            magnitude[k] = (F) ((I) u[k] & 0x7fffffff); // as std::abs: the sign bit cleared
            sign[k] = (F) (((I) u[k] & signBit) | (I) (F {} + 1.0f)); // -0 gives -1, but then u itself is used
            a[k] = magnitude[k] < 1.0e-30f ? F {} + 1.0e-30f : magnitude[k];
            a[k] = a[k] > 64.0f ? F {} + 64.0f : a[k];
        }

        log2Positive<W> (a, b);

        for (int k = 0; k < groupVectors; ++k)
            b[k] = 0.0f - p[k] * (F) ((I) b[k] & 0x7fffffff);

        exp2NonPositive<W> (b, a); // t

        for (int k = 0; k < groupVectors; ++k)
            a[k] = 1.0f + a[k];

        log2Positive<W> (a, b);

        for (int k = 0; k < groupVectors; ++k)
            b[k] = 0.0f - b[k] * inverseP[k];

        exp2NonPositive<W> (b, a); // gain

        for (int k = 0; k < groupVectors; ++k)
        {
            const F base = magnitude[k] < 1.0f ? u[k] : sign[k];
            const F shaped = magnitude[k] > 40.0f ? sign[k] : base * a[k];
            std::memcpy (samples + W * k, &shaped, sizeof (F));
        }
    }
   #endif
};
} // namespace tolva

#pragma GCC diagnostic pop
