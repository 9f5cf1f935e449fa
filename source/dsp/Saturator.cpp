// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Saturator.h"

#include "dsp/SmootherRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined (__GNUC__)
 #define TOLVA_SATURATOR_VECTORS 1
#else
 #define TOLVA_SATURATOR_VECTORS 0
#endif

#if TOLVA_SATURATOR_VECTORS && (defined (__x86_64__) || defined (__i386__))
 #define TOLVA_SATURATOR_AVX2 1
#else
 #define TOLVA_SATURATOR_AVX2 0
#endif

#if TOLVA_SATURATOR_VECTORS
// The double-lane maths is inlined all the way into the functions compiled for each width, so no AVX vector
// ever crosses a call; the compiler's note that one would change the calling convention does not apply.
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace tolva
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    //==============================================================================
    // The Transistor curve u / (|u|^p + 1)^(1/p) costs two powf calls per sample as written. It is evaluated
    // here as an equal expression with one base-2 logarithm and exponential each way, from short polynomials:
    //     |u| < 1:   u    * 2^(-log2 (1 + t) / p)  with t = 2^(-p |log2 |u||) = |u|^p
    //     |u| >= 1:  sign * 2^(-log2 (1 + t) / p)  with t = |u|^-p
    // so t stays within 0..1 and no large power is ever formed; the result is within a few 1e-7 of the
    // formula over the whole input and heat range. Beyond |u| = 40 the curve is +-1.
    // The scalar functions below and the SSE2 ones further down perform the same operations in the same
    // order, so the curve the visualizer draws from transfer is the one the audio path applies.

    constexpr float sqrtTwo = 1.41421356f;
    constexpr float twoOverLn2 = 2.88539008f;
    constexpr float exp2Floor = -100.0f; // 2^-100 is far below float resolution next to 1, and not denormal

    // (ln 2)^k / k!, the Taylor series of 2^f for f in -0.5 .. 0.5.
    constexpr float exp2C1 = 0.693147181f, exp2C2 = 0.240226507f, exp2C3 = 0.0555041087f, exp2C4 = 0.00961812911f,
                    exp2C5 = 0.00133335581f, exp2C6 = 1.54035304e-4f, exp2C7 = 1.52527338e-5f;

    inline float bitsToFloat (std::uint32_t bits) noexcept
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    inline std::uint32_t floatToBits (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** log2 of a positive, normal, finite x. */
    inline float log2Positive (float x) noexcept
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
    inline float exp2NonPositive (float x) noexcept
    {
        x = x < exp2Floor ? exp2Floor : x;

        // Adding 1.5 * 2^23 rounds to the nearest integer, ties to even, like the vector conversion.
        constexpr float shifter = 12582912.0f;
        const float n = (x + shifter) - shifter;
        const float f = x - n;
        const float poly = 1.0f + f * (exp2C1 + f * (exp2C2 + f * (exp2C3 + f * (exp2C4 + f * (exp2C5 + f * (exp2C6 + f * exp2C7))))));
        return poly * bitsToFloat ((std::uint32_t) ((int) n + 127) << 23);
    }

    /** The Transistor curve's exponent p: 2 at heat 0 up to 10 at heat 1. */
    inline float transistorExponent (float heat) noexcept
    {
        return 2.0f + 8.0f * heat;
    }

    inline float transistorCurve (float u, float heat) noexcept
    {
        const float p = transistorExponent (heat);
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

    //==============================================================================
    // The curves, shared by transfer and the audio path so that the visualizer draws what is heard.

    inline float tubeCurve (float u, float heat) noexcept
    {
        const float k = u >= 0.0f ? 1.0f + 0.8f * heat : 0.7f;
        const float y = std::tanh (k * u) / k;
        return y + 0.18f * heat * y * y;
    }

    inline float tapeCurve (float u, float heat) noexcept
    {
        const float v = (1.0f + 0.5f * heat) * u;
        return v / std::sqrt (v * v + 1.0f);
    }

    inline float fuzzCurve (float u, float heat) noexcept
    {
        const float c = (1.0f + 2.0f * heat) * u;
        const float k = 0.15f + 0.35f * heat;
        const float a = k * std::abs (c) + (1.0f - k) * c;
        return a >= 0.0f ? std::tanh (2.0f * a) : 0.45f * std::tanh (2.0f * a / 0.45f);
    }

    /** Quantisation levels of the Fry fold: 32768 at heat 0 down to 8 at heat 1. */
    inline float fryLevels (float heat) noexcept
    {
        return std::exp2 (15.0f - 12.0f * heat);
    }

    inline float fryCurve (float u, float heat, float levels) noexcept
    {
        const float b = ((1.0f + 3.0f * heat) * u + 1.0f) * 0.25f;
        const float tri = 1.0f - 4.0f * std::abs (b - std::floor (b) - 0.5f);
        return std::round (tri * levels) / levels;
    }

    /** Fry's levels for each of n heat values; they depend on heat alone, so are recomputed only when it moves. */
    inline void fillFryLevels (const float* heats, float* levels, int n) noexcept
    {
        float levelsHeat = heats[0], value = fryLevels (levelsHeat);
        for (int i = 0; i < n; ++i)
        {
            if (heats[i] != levelsHeat)
            {
                levelsHeat = heats[i];
                value = fryLevels (levelsHeat);
            }
            levels[i] = value;
        }
    }

    //==============================================================================
    struct FuzzCoefficients
    {
        float envelopeAttack, envelopeRelease, gateAttack, gateRelease;
    };

    inline float tapeStep (float x, Saturator::ChannelState& state, float heat, float bias, float smoothing) noexcept
    {
        const float v = ((state.tapeShaped - x) * (0.05f + 0.2f * heat) + x + 0.5f * bias) * (1.0f + 0.5f * heat);
        const float y = v / std::sqrt (v * v + 1.0f);
        state.tapeShaped = y;
        state.tapeOutput += (y - state.tapeOutput) * smoothing;
        return state.tapeOutput;
    }

    inline float fuzzStep (float x, Saturator::ChannelState& state, float heat, float bias, const FuzzCoefficients& k) noexcept
    {
        const float level = std::abs (x);
        state.fuzzEnvelope += (level - state.fuzzEnvelope) * (level > state.fuzzEnvelope ? k.envelopeAttack : k.envelopeRelease);
        const float r = state.fuzzEnvelope / (0.02f + 0.06f * heat);
        const float g = r >= 1.0f ? 1.0f : r * r * r;
        state.fuzzGate += (g - state.fuzzGate) * (g > state.fuzzGate ? k.gateAttack : k.gateRelease);
        return state.fuzzGate * fuzzCurve (x + 0.5f * bias, heat);
    }

    //==============================================================================
    // The Transistor curve over a run of samples, in the compiler's vector types: W lanes per vector and four
    // vectors through each step together, so the long chain of the curve's steps overlaps across 4 W
    // samples. Each lane performs the scalar functions' operations in their order, so every width gives
    // the numbers transfer gives. Four lanes are plain SSE2; where the processor has AVX2, eight.
   #if TOLVA_SATURATOR_VECTORS
    #define TOLVA_VECTOR_INLINE __attribute__ ((always_inline)) inline

    template <int W>
    struct Lanes
    {
        typedef float F __attribute__ ((vector_size (W * 4)));
        typedef std::int32_t I __attribute__ ((vector_size (W * 4)));
    };

    constexpr int groupVectors = 4;

    template <int W>
    TOLVA_VECTOR_INLINE void log2Positive (const typename Lanes<W>::F* x, typename Lanes<W>::F* result) noexcept
    {
        using F = typename Lanes<W>::F;
        using I = typename Lanes<W>::I;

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
    TOLVA_VECTOR_INLINE void exp2NonPositive (const typename Lanes<W>::F* x, typename Lanes<W>::F* result) noexcept
    {
        using F = typename Lanes<W>::F;
        using I = typename Lanes<W>::I;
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
    TOLVA_VECTOR_INLINE void transistorGroup (float* samples, const float* driveValues, const float* heatValues, const float* biasValues) noexcept
    {
        using F = typename Lanes<W>::F;
        using I = typename Lanes<W>::I;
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

    template <int W>
    TOLVA_VECTOR_INLINE void transistorRunOf (float* samples, const float* driveValues, const float* heatValues, const float* biasValues, int length) noexcept
    {
        constexpr int groupSize = W * groupVectors;
        int i = 0;

        for (; i + groupSize <= length; i += groupSize)
            transistorGroup<W> (samples + i, driveValues + i, heatValues + i, biasValues + i);

        if (i == length)
            return;

        // The tail goes through the same arithmetic, padded with silence.
        const int rest = length - i;
        float tailSamples[groupSize] {}, tailDrive[groupSize] {}, tailHeat[groupSize] {}, tailBias[groupSize] {};
        std::copy_n (samples + i, rest, tailSamples);
        std::copy_n (driveValues + i, rest, tailDrive);
        std::copy_n (heatValues + i, rest, tailHeat);
        std::copy_n (biasValues + i, rest, tailBias);
        transistorGroup<W> (tailSamples, tailDrive, tailHeat, tailBias);
        std::copy_n (tailSamples, rest, samples + i);
    }

    #if TOLVA_SATURATOR_AVX2
    __attribute__ ((target ("avx2"))) void transistorRunAvx2 (float* samples, const float* driveValues, const float* heatValues,
                                                            const float* biasValues, int length) noexcept
    {
        transistorRunOf<8> (samples, driveValues, heatValues, biasValues, length);
    }

    // Asked once, when the plug-in is loaded, never on the audio thread. The processor's features are read
    // first, because this runs among the loaded library's own initialisers.
    const bool hasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    #endif

    bool wideVectorsAllowed = true;

    void transistorRun (float* samples, const float* driveValues, const float* heatValues, const float* biasValues, int length) noexcept
    {
       #if TOLVA_SATURATOR_AVX2
        if (hasAvx2 && wideVectorsAllowed)
            return transistorRunAvx2 (samples, driveValues, heatValues, biasValues, length);
       #endif
        transistorRunOf<4> (samples, driveValues, heatValues, biasValues, length);
    }

    #undef TOLVA_VECTOR_INLINE
   #else
    void transistorRun (float* samples, const float* driveValues, const float* heatValues, const float* biasValues, int length) noexcept
    {
        for (int i = 0; i < length; ++i)
            samples[i] = transistorCurve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i]);
    }
   #endif


    //==============================================================================
    // The antiderivatives of the curves, for the suppressed path, all in double and all 0 at u = 0, written
    // once on DoubleLanes of any width: one lane is the scalar twin, two are SSE2, four AVX2, and every width
    // gives the scalar twin's numbers. Each is accurate to a few 1e-16 of its own size, and near 0, where it
    // is small, to a few 1e-16 absolute; so their differences divided by steps down to the threshold keep
    // 1e-7 or better.
    //
    // What each takes from heat is worked out once per run while heat stands still, per sample while it
    // moves: the same operations either way, so the numbers do not depend on it.

   #if TOLVA_SATURATOR_VECTORS
    #define TOLVA_LANES_INLINE __attribute__ ((always_inline)) inline
   #else
    #define TOLVA_LANES_INLINE inline
   #endif

    constexpr double ln2 = 0.69314718055994530942;

    /** log cosh z from a = |z| and e = e^(-2a): a - ln 2 + log (1 + e), within about 2e-16. */
    template <class L>
    TOLVA_LANES_INLINE typename L::D logCosh (typename L::D a, typename L::D e) noexcept
    {
        return (a - ln2) + LaneMaths<L>::log1pUnit (e);
    }

    /** Tube: tanh (k u) / k + c tanh^2 (k u) / k^2 integrates to (log cosh (k u) + c (u - tanh (k u) / k)) / k^2,
        with k = 1 + 0.8 heat above 0 and 0.7 below, c = 0.18 heat. */
    struct TubeIntegral
    {
        template <class L>
        struct Shape
        {
            typename L::D k, c, inverseK, inverseKSquared;
        };

        template <class L>
        TOLVA_LANES_INLINE static Shape<L> shapeOf (typename L::D heat, typename L::D) noexcept
        {
            const auto k = 1.0 + 0.8 * heat;
            const auto inverseK = 1.0 / k;
            return { k, 0.18 * heat, inverseK, inverseK * inverseK };
        }

        template <class L>
        TOLVA_LANES_INLINE static typename L::D at (typename L::D u, const Shape<L>& shape) noexcept
        {
            using D = typename L::D;
            constexpr double inverseNegative = 1.0 / 0.7;
            const auto positive = u >= 0.0;
            const D k = positive ? shape.k : L::broadcast (0.7);
            const D inverseK = positive ? shape.inverseK : L::broadcast (inverseNegative);
            const D inverseKSquared = positive ? shape.inverseKSquared : L::broadcast (inverseNegative * inverseNegative);

            const D z = k * u;
            const D a = L::abs (z);
            const D e = LaneMaths<L>::expNonPositive (a * -2.0);
            const D t = (1.0 - e) / (1.0 + e); // tanh |z|
            const D tanhZ = z < 0.0 ? -t : t;
            return (logCosh<L> (a, e) + shape.c * (u - tanhZ * inverseK)) * inverseKSquared;
        }
    };

    /** Fuzz: tanh (2 g u) above 0 integrates to log cosh (2 g u) / (2 g); 0.45 tanh (2 b u / 0.45) below, with
        g = 1 + 2 heat and b = (1 - 2 k) g, k = 0.15 + 0.35 heat, to 0.45^2 log cosh (2 b u / 0.45) / (2 b). At
        full heat b is 0: the negative side is flat. */
    struct FuzzIntegral
    {
        template <class L>
        struct Shape
        {
            typename L::D positiveGain, positiveScale, negativeGain, negativeScale;
        };

        template <class L>
        TOLVA_LANES_INLINE static Shape<L> shapeOf (typename L::D heat, typename L::D) noexcept
        {
            const auto g = 1.0 + 2.0 * heat;
            const auto k = 0.15 + 0.35 * heat;
            const auto b = (1.0 - 2.0 * k) * g;
            const auto positiveGain = 2.0 * g;
            const auto negativeScale = (0.45 * 0.45) / (2.0 * b);
            return { positiveGain, 1.0 / positiveGain, (2.0 * b) / 0.45, b > 0.0 ? negativeScale : L::broadcast (0.0) };
        }

        template <class L>
        TOLVA_LANES_INLINE static typename L::D at (typename L::D u, const Shape<L>& shape) noexcept
        {
            using D = typename L::D;
            const auto positive = u >= 0.0;
            const D a = L::abs (u * (positive ? shape.positiveGain : shape.negativeGain));
            const D e = LaneMaths<L>::expNonPositive (a * -2.0);
            return logCosh<L> (a, e) * (positive ? shape.positiveScale : shape.negativeScale);
        }
    };

    /** Fry: the fold's steps round (L tri) / L over the triangle tri of b = ((1 + 3 heat) u + 1) / 4. On the
        rising half of a period tri = 4 b - 1 and on the falling half 3 - 4 b, so the integral over a period
        from its start is +-(R (L tri) - R (L)) / (4 L^2) with R the integral of the rounding, R (v) =
        m |v| - m^2 / 2 with m = round (|v|): periodic, as the steps average to 0 over each half. The levels L
        are the plain curve's own. */
    struct FryIntegral
    {
        template <class L>
        struct Shape
        {
            typename L::D gain, levels, levelsIntegral, periodScale, slope;
        };

        template <class L>
        TOLVA_LANES_INLINE static typename L::D roundIntegral (typename L::D v) noexcept
        {
            const auto a = L::abs (v);
            const auto m = LaneMaths<L>::floor (a + 0.5);
            return m * a - 0.5 * m * m;
        }

        template <class L>
        TOLVA_LANES_INLINE static Shape<L> shapeOf (typename L::D heat, typename L::D levels) noexcept
        {
            const auto gain = 1.0 + 3.0 * heat;
            return { gain, levels, roundIntegral<L> (levels), 1.0 / (4.0 * levels * levels), 4.0 / gain };
        }

        template <class L>
        TOLVA_LANES_INLINE static typename L::D at (typename L::D u, const Shape<L>& shape) noexcept
        {
            using D = typename L::D;
            const D b = (shape.gain * u + 1.0) * 0.25;
            const D phase = b - LaneMaths<L>::floor (b);
            const D tri = 1.0 - 4.0 * L::abs (phase - 0.5);
            const D period = (roundIntegral<L> (shape.levels * tri) - shape.levelsIntegral) * shape.periodScale;
            return (phase < 0.5 ? period : -period) * shape.slope;
        }
    };

    constexpr int runLength = 64;
    constexpr int maximumLanes = 4;

    /** A run of one channel's curve inputs for the suppressed curves of one model. */
    struct SuppressedRun
    {
        int model;
        int length;
        const float* inputs;     // inputs[0] the last input before the run, inputs[1 .. length] the run's
        const float* heat;       // per sample
        const float* parameter;  // per sample: Fry's levels, Transistor's p
        bool steady;             // heat and parameter stand still over the run
        const tolva::TransistorAntiderivative::Row* row; // the Transistor's row, if it holds the run's p
    };

    /** A memoryless curve's antiderivative over a run: at each sample's own shape, or at the run's steady one. */
    template <class L, class Curve>
    struct ShapedCurve
    {
        using D = typename L::D;

        TOLVA_LANES_INLINE explicit ShapedCurve (const SuppressedRun& r) noexcept
            : run (r), steadyShape (Curve::template shapeOf<L> (L::broadcast ((double) r.heat[0]), L::broadcast ((double) r.parameter[0])))
        {
        }

        /** F at W inputs at the run's steady heat. */
        TOLVA_LANES_INLINE D atSteady (D u) const noexcept { return Curve::template at<L> (u, steadyShape); }

        /** The same for a group of vectors. */
        template <int G>
        TOLVA_LANES_INLINE void atSteadyGroup (const D* u, D* f) const noexcept
        {
            for (int k = 0; k < G; ++k)
                f[k] = atSteady (u[k]);
        }

        /** F at both ends of W steps while heat moves, each at its step's heat. */
        TOLVA_LANES_INLINE void atBothEnds (D u0, D u1, int i, D& f0, D& f1) const noexcept
        {
            const auto shape = Curve::template shapeOf<L> (L::loadFloats (run.heat + i), L::loadFloats (run.parameter + i));
            f0 = Curve::template at<L> (u0, shape);
            f1 = Curve::template at<L> (u1, shape);
        }

        const SuppressedRun& run;
        const typename Curve::template Shape<L> steadyShape;
    };

    /** The Transistor's: |u| + R (|u|, p) from the table, p = 2 + 8 heat (in float, as the curve has it). While
        heat stands still the table's row at that p is combined already; while it moves each lane combines the
        four rows around its own p, to the same numbers. */
    template <class L>
    struct TransistorCurve
    {
        using D = typename L::D;

        TOLVA_LANES_INLINE explicit TransistorCurve (const SuppressedRun& r) noexcept : run (r), p (L::broadcast ((double) r.parameter[0])) {}

        /** F at W inputs at the run's steady heat: from its row when the row holds that p, else from the table. */
        TOLVA_LANES_INLINE D atSteady (D u) const noexcept
        {
            const D s = L::abs (u);
            if (run.row != nullptr)
                return s + tolva::TransistorAntiderivative::remainderOf<L> (*run.row, s);

            return s + tolva::TransistorAntiderivative::remainderOf<L> (s, p);
        }

        /** The same for a group of vectors, side by side through the row: the Transistor's lookups are long chains. */
        template <int G>
        TOLVA_LANES_INLINE void atSteadyGroup (const D* u, D* f) const noexcept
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
            tolva::TransistorAntiderivative::remainderGroupOf<L, G> (*run.row, s, r);
            for (int k = 0; k < G; ++k)
                f[k] = s[k] + r[k];
        }

        /** Both ends from one combination of the rows where they share an interval. */
        TOLVA_LANES_INLINE void atBothEnds (D u0, D u1, int i, D& f0, D& f1) const noexcept
        {
            const D s0 = L::abs (u0), s1 = L::abs (u1);
            D r0, r1;
            tolva::TransistorAntiderivative::remaindersOf<L> (s0, s1, L::loadFloats (run.parameter + i), r0, r1);
            f0 = s0 + r0;
            f1 = s1 + r1;
        }

        const SuppressedRun& run;
        const D p;
    };

    /** The averages over the run's steps, each from F at both ends at the step's heat: average[i] for the step
        from inputs[i] to inputs[i + 1]. firstF is F (inputs[0], heat[0]) when the run is steady; endF gets F at
        the run's last input. A step below the threshold is left to the caller: its index goes to `fallbacks`,
        and the count is returned. */
    template <class L, class Curve>
    TOLVA_LANES_INLINE int averagesWith (const Curve& curve, const SuppressedRun& run, double firstF, double* endF,
                                         float* average, int* fallbacks) noexcept
    {
        using D = typename L::D;
        D previousU = L::broadcast ((double) run.inputs[0]), previousF = L::broadcast (firstF); // their last lanes count
        int count = 0;

        // Inlined, like everything here, into the function compiled for the width.
        const auto step = [&] (int i, D u0, D u1, D f0, D f1) __attribute__ ((always_inline))
        {
            const D difference = u1 - u0;
            L::storeFloats (average + i, (f1 - f0) / difference);

            const auto small = L::abs (difference) < Saturator::suppressionThreshold;
            if (L::any (small))
                for (int lane = 0; lane < L::width && i + lane < run.length; ++lane)
                    if (L::lane (small, lane))
                        fallbacks[count++] = i + lane;
        };

        if (run.steady)
        {
            // While heat stands still the F that ends one step starts the next. A group of vectors at a time,
            // so that their long chains overlap, then one at a time for the rest.
            constexpr int group = 4;
            int i = 0;
            for (; i + group * L::width <= run.length; i += group * L::width)
            {
                D u[group], f[group];
                for (int k = 0; k < group; ++k)
                    u[k] = L::loadFloats (run.inputs + i + 1 + k * L::width);
                curve.template atSteadyGroup<group> (u, f);
                for (int k = 0; k < group; ++k)
                {
                    step (i + k * L::width, L::shiftIn (previousU, u[k]), u[k], L::shiftIn (previousF, f[k]), f[k]);
                    previousU = u[k];
                    previousF = f[k];
                }
            }

            for (; i < run.length; i += L::width)
            {
                const D u1 = L::loadFloats (run.inputs + i + 1);
                const D f1 = curve.atSteady (u1);
                step (i, L::shiftIn (previousU, u1), u1, L::shiftIn (previousF, f1), f1);
                previousU = u1;
                previousF = f1;
            }
        }
        else
        {
            // While it moves each step's start is formed again at the step's own heat.
            for (int i = 0; i < run.length; i += L::width)
            {
                const D u1 = L::loadFloats (run.inputs + i + 1), u0 = L::shiftIn (previousU, u1);
                D f0, f1;
                curve.atBothEnds (u0, u1, i, f0, f1);
                step (i, u0, u1, f0, f1);
                previousU = u1;
                previousF = f1;
            }
        }

        *endF = L::get (previousF, (run.length - 1) % L::width);
        return count;
    }

    template <class L>
    TOLVA_LANES_INLINE int suppressedAveragesOf (const SuppressedRun& run, double firstF, double* endF, float* average,
                                                 int* fallbacks) noexcept
    {
        switch (run.model)
        {
            case 0:  return averagesWith<L> (ShapedCurve<L, TubeIntegral> (run), run, firstF, endF, average, fallbacks);
            case 2:  return averagesWith<L> (TransistorCurve<L> (run), run, firstF, endF, average, fallbacks);
            case 3:  return averagesWith<L> (ShapedCurve<L, FuzzIntegral> (run), run, firstF, endF, average, fallbacks);
            default: return averagesWith<L> (ShapedCurve<L, FryIntegral> (run), run, firstF, endF, average, fallbacks);
        }
    }

    /** The droop compensation over a run with N taps: output[i] from shaped[i] (newest) back to
        shaped[i - N + 1], newest tap first. Each output adds in that order at any width. */
    template <int N>
    TOLVA_LANES_INLINE void compensateWith (const float* taps, const float* shaped, int length, float* output) noexcept
    {
        for (int i = 0; i < length; ++i)
        {
            const float* newest = shaped + i;
            float sum = taps[0] * newest[0];
            for (int t = 1; t < N; ++t)
                sum += taps[t] * newest[-t];
            output[i] = sum;
        }
    }

    TOLVA_LANES_INLINE void compensateOf (const float* taps, int numTaps, const float* shaped, int length, float* output) noexcept
    {
        switch (numTaps)
        {
            case 2:  compensateWith<2> (taps, shaped, length, output); break;
            case 3:  compensateWith<3> (taps, shaped, length, output); break;
            case 4:  compensateWith<4> (taps, shaped, length, output); break;
            default: compensateWith<DroopCompensator::maximumTaps> (taps, shaped, length, output); break;
        }
    }

    /** F at one input at a steady run's heat, on the scalar twin. */
    double firstAntiderivative (const SuppressedRun& run, float u) noexcept
    {
        using One = DoubleLanes<1>;
        switch (run.model)
        {
            case 0:  return ShapedCurve<One, TubeIntegral> (run).atSteady (u);
            case 2:  return TransistorCurve<One> (run).atSteady (u);
            case 3:  return ShapedCurve<One, FuzzIntegral> (run).atSteady (u);
            default: return ShapedCurve<One, FryIntegral> (run).atSteady (u);
        }
    }

    /** The curve inputs of a run: x = drive * sample (for the models with memory, when asked) and u = x + bias / 2,
        u[0] being the last before the run. */
    TOLVA_LANES_INLINE void curveInputsOf (const float* input, const float* driveValues, const float* biasValues, int length,
                                           float* x, float* u) noexcept
    {
        if (x != nullptr)
            for (int i = 0; i < length; ++i)
                x[i] = driveValues[i] * input[i];

        for (int i = 0; i < length; ++i)
            u[i + 1] = driveValues[i] * input[i] + 0.5f * biasValues[i];
    }

    /** One width's suppressed curves: the curve inputs, the averages and the compensation. */
    struct SuppressedPath
    {
        void (*curveInputs) (const float*, const float*, const float*, int, float*, float*) noexcept;
        int (*averages) (const SuppressedRun&, double, double*, float*, int*) noexcept;
        void (*compensate) (const float*, int, const float*, int, float*) noexcept;
    };

    void curveInputsScalar (const float* input, const float* driveValues, const float* biasValues, int length, float* x, float* u) noexcept
    {
        curveInputsOf (input, driveValues, biasValues, length, x, u);
    }

    int suppressedAveragesScalar (const SuppressedRun& run, double firstF, double* endF, float* average, int* fallbacks) noexcept
    {
        return suppressedAveragesOf<DoubleLanes<1>> (run, firstF, endF, average, fallbacks);
    }

    void compensateScalar (const float* taps, int numTaps, const float* shaped, int length, float* output) noexcept
    {
        compensateOf (taps, numTaps, shaped, length, output);
    }

   #if TOLVA_SATURATOR_VECTORS
    int suppressedAveragesSse2 (const SuppressedRun& run, double firstF, double* endF, float* average, int* fallbacks) noexcept
    {
        return suppressedAveragesOf<DoubleLanes<2>> (run, firstF, endF, average, fallbacks);
    }

    #if TOLVA_SATURATOR_AVX2
    // AVX2 alone, not FMA: every multiply and add stays its own instruction, rounded as the scalar twin rounds it.
    __attribute__ ((target ("avx2"))) int suppressedAveragesAvx2 (const SuppressedRun& run, double firstF, double* endF,
                                                                float* average, int* fallbacks) noexcept
    {
        return suppressedAveragesOf<DoubleLanes<4>> (run, firstF, endF, average, fallbacks);
    }

    __attribute__ ((target ("avx2"))) void compensateAvx2 (const float* taps, int numTaps, const float* shaped, int length,
                                                         float* output) noexcept
    {
        compensateOf (taps, numTaps, shaped, length, output);
    }

    __attribute__ ((target ("avx2"))) void curveInputsAvx2 (const float* input, const float* driveValues, const float* biasValues,
                                                          int length, float* x, float* u) noexcept
    {
        curveInputsOf (input, driveValues, biasValues, length, x, u);
    }
    #endif
   #endif

    bool scalarTwinOnly = false;

    /** The widest path the processor has and the tests allow; the processor was asked once, at load. The
        element-wise loops (the inputs, the compensation) are the compiler's to vectorise, to the same numbers. */
    SuppressedPath suppressedPath() noexcept
    {
        if (scalarTwinOnly)
            return { curveInputsScalar, suppressedAveragesScalar, compensateScalar };

       #if TOLVA_SATURATOR_VECTORS
        #if TOLVA_SATURATOR_AVX2
        if (hasAvx2 && wideVectorsAllowed)
            return { curveInputsAvx2, suppressedAveragesAvx2, compensateAvx2 };
        #endif
        return { curveInputsScalar, suppressedAveragesSse2, compensateScalar };
       #else
        return { curveInputsScalar, suppressedAveragesScalar, compensateScalar };
       #endif
    }

    /** The fold in double, for the suppressed path's midpoint: the float fold loses its phase at large inputs
        (b has steps of 1e-3 at u = 1e4), which the double one keeps, as its antiderivative does. */
    inline float fryCurveAccurate (double u, double heat, double levels) noexcept
    {
        const double b = ((1.0 + 3.0 * heat) * u + 1.0) * 0.25;
        const double tri = 1.0 - 4.0 * std::abs (b - std::floor (b) - 0.5);
        return (float) (std::round (tri * levels) / levels);
    }

    /** Tape, in its own variable v = (1 + heat / 2) u: v / sqrt (v^2 + 1) integrates to sqrt (v^2 + 1), so the
        average over a step is (v1 + v0) / (sqrt (v1^2 + 1) + sqrt (v0^2 + 1)) exactly, with no cancellation at
        all; in float it is within 4e-7. */
    inline float tapeRoot (float v) noexcept
    {
        return std::sqrt (v * v + 1.0f);
    }

    #undef TOLVA_LANES_INLINE
} // namespace

//==============================================================================
void Saturator::allowWideVectors (bool allowed) noexcept
{
   #if TOLVA_SATURATOR_VECTORS
    wideVectorsAllowed = allowed;
   #else
    juce::ignoreUnused (allowed);
   #endif
}

float Saturator::transfer (int model, float x, float heat, float bias) noexcept
{
    const float u = x + 0.5f * bias;

    switch (model)
    {
        case 0:  return tubeCurve (u, heat);
        case 1:  return tapeCurve (u, heat);
        case 2:  return transistorCurve (u, heat);
        case 3:  return fuzzCurve (u, heat);
        case 4:  return fryCurve (u, heat, fryLevels (heat));
        default: return u;
    }
}

float Saturator::processSample (int modelIndex, float x, ChannelState& state, float heatValue, float biasValue) const noexcept
{
    switch (modelIndex)
    {
        case 1:  return tapeStep (x, state, heatValue, biasValue, tapeSmoothing);
        case 3:  return fuzzStep (x, state, heatValue, biasValue, { envelopeAttack, envelopeRelease, gateAttack, gateRelease });
        default: return transfer (modelIndex, x, heatValue, biasValue);
    }
}

void Saturator::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    process (block, Curves::plain, nullptr);
}

void Saturator::process (juce::dsp::AudioBlock<float>& block, Curves curves, juce::dsp::AudioBlock<float>* suppressed) noexcept
{
    // The Tape low-pass follows the heat target, not its ramp: 18 kHz at heat 0, 10 kHz at heat 1.
    const double tapeCutoff = std::min (0.45 * oversampledRate, 18000.0 - 8000.0 * (double) heat.getTargetValue());
    tapeSmoothing = (float) (1.0 - std::exp (-twoPi * tapeCutoff / oversampledRate));

    const int numChannels = (int) std::min<size_t> (block.getNumChannels(), 2);
    const int numSamples = (int) block.getNumSamples();
    float* channels[2] {};
    float* suppressedChannels[2] {};

    if (curves == Curves::both && (suppressed == nullptr || suppressed->getNumSamples() < (size_t) numSamples
                                   || suppressed->getNumChannels() < (size_t) numChannels))
        curves = Curves::plain;

    for (int c = 0; c < numChannels; ++c)
    {
        channels[c] = block.getChannelPointer ((size_t) c);
        suppressedChannels[c] = curves == Curves::both ? suppressed->getChannelPointer ((size_t) c) : channels[c];
    }

    for (int start = 0; start < numSamples;)
    {
        int length = std::min (runLength, numSamples - start);

        if (crossfadeRemaining > 0)
            length = std::min (length, crossfadeRemaining);

        processRunWith (curves, channels, suppressedChannels, numChannels, start, length);
        start += length;
    }
}

void Saturator::processRunWith (Curves curves, float* const* channels, float* const* suppressedChannels, int numChannels,
                                int start, int length) noexcept
{
    // The smoothers advance once per sample, shared by both channels; the channels then run one after the
    // other, which is exact because their memories are separate.
    float driveValues[runLength], heatValues[runLength + maximumLanes], biasValues[runLength];
    fillFromSmoother (drive, driveValues, length);
    fillFromSmoother (heat, heatValues, length);
    fillFromSmoother (bias, biasValues, length);

    // The suppressed curves read heat in whole vectors: its last value stands in past the run's end.
    std::fill (heatValues + length, std::end (heatValues), heatValues[length - 1]);

    const bool fading = crossfadeRemaining > 0;

    // During a fade each model still heard keeps its own weight for every sample of the run: the weights
    // move in straight lines from where the fade began to the current model alone.
    int fadingModels[numModels] {};
    int numFading = 0;
    float modelWeights[numModels][runLength];

    if (fading)
    {
        // The incoming model runs first, as the models share each channel's memory.
        for (int m = 0; m < numModels; ++m)
        {
            const int index = (model + m) % numModels;
            if (index != model && fadeStart[index] <= 0.0f)
                continue;

            for (int i = 0; i < length; ++i)
            {
                // The weight of the incoming model runs 0, 1/N, ... (N - 1)/N; the caller keeps a run inside the fade.
                const float t = 1.0f - (float) (crossfadeRemaining - i) / (float) crossfadeLength;
                modelWeights[numFading][i] = (index == model ? t : 0.0f) + fadeStart[index] * (1.0f - t);
            }

            fadingModels[numFading++] = index;
        }

        crossfadeRemaining -= length;
    }

    // Fry's levels, once for both kinds of curve: the suppressed ones take Fry whenever it is heard, the plain
    // ones read the levels only for Fry alone (a fade goes sample by sample).
    const bool fryHeard = fading ? std::find (fadingModels, fadingModels + numFading, 4) != fadingModels + numFading : model == 4;
    float fryLevelValues[runLength + maximumLanes];
    const bool fryLevelsRead = fryHeard && (curves != Curves::plain || ! fading);

    if (fryLevelsRead)
        fillFryLevels (heatValues, fryLevelValues, runLength + maximumLanes);

    // The suppressed curves read the input before the plain ones shape it in place.
    if (curves != Curves::plain)
    {
        const int singleModel[] = { model };
        const int* models = fading ? fadingModels : singleModel;
        const int count = fading ? numFading : 1;

        float* inputs[2] {};
        float* outputs[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            inputs[c] = channels[c] + start;
            outputs[c] = suppressedChannels[c] + start;
        }

        suppressedRun (inputs, outputs, numChannels, length, models, fading ? modelWeights : nullptr, count, driveValues,
                       heatValues, biasValues, fryLevelsRead ? fryLevelValues : nullptr);

        if (curves == Curves::suppressed)
            return;
    }

    const FuzzCoefficients fuzzCoefficients { envelopeAttack, envelopeRelease, gateAttack, gateRelease };

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c] + start;
        auto& state = channelState[c];

        if (fading)
        {
            for (int i = 0; i < length; ++i)
            {
                const float x = driveValues[i] * samples[i];
                float sum = modelWeights[0][i] * processSample (fadingModels[0], x, state, heatValues[i], biasValues[i]);
                for (int k = 1; k < numFading; ++k)
                    sum += modelWeights[k][i] * processSample (fadingModels[k], x, state, heatValues[i], biasValues[i]);
                samples[i] = sum;
            }

            continue;
        }

        switch (model)
        {
            case 0:
                for (int i = 0; i < length; ++i)
                    samples[i] = tubeCurve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i]);
                break;

            case 1:
                for (int i = 0; i < length; ++i)
                    samples[i] = tapeStep (driveValues[i] * samples[i], state, heatValues[i], biasValues[i], tapeSmoothing);
                break;

            case 2:
                transistorRun (samples, driveValues, heatValues, biasValues, length);
                break;

            case 3:
                for (int i = 0; i < length; ++i)
                    samples[i] = fuzzStep (driveValues[i] * samples[i], state, heatValues[i], biasValues[i], fuzzCoefficients);
                break;

            case 4:
                for (int i = 0; i < length; ++i)
                    samples[i] = fryCurve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i], fryLevelValues[i]);
                break;

            default:
                for (int i = 0; i < length; ++i)
                    samples[i] = driveValues[i] * samples[i] + 0.5f * biasValues[i];
                break;
        }
    }
}


//==============================================================================
Saturator::Saturator()
{
    // The shared Transistor table and the compensator designs are made here, never on the audio thread.
    TransistorAntiderivative::build();
    TransistorAntiderivative::fillRow (transistorRow, (double) transistorExponent (heat.getTargetValue()));
}

void Saturator::useScalarTwin (bool scalar) noexcept
{
    scalarTwinOnly = scalar;
}

double Saturator::antiderivative (int modelIndex, double x, float heatValue) noexcept
{
    using One = DoubleLanes<1>;
    const double h = (double) heatValue;

    switch (modelIndex)
    {
        case 0:  return TubeIntegral::at<One> (x, TubeIntegral::shapeOf<One> (h, 0.0));
        case 1:
        {
            const double g = 1.0 + 0.5 * h;
            return std::sqrt (g * x * g * x + 1.0) / g;
        }
        case 2:
            TransistorAntiderivative::build();
            return std::abs (x) + TransistorAntiderivative::remainder (std::abs (x), (double) transistorExponent (heatValue));
        case 3:  return FuzzIntegral::at<One> (x, FuzzIntegral::shapeOf<One> (h, 0.0));
        case 4:  return FryIntegral::at<One> (x, FryIntegral::shapeOf<One> (h, (double) fryLevels (heatValue)));
        default: return 0.5 * x * x;
    }
}

float Saturator::averageOverStep (int modelIndex, float x0, float x1, float heatValue, float biasValue) noexcept
{
    const float u0 = x0 + 0.5f * biasValue, u1 = x1 + 0.5f * biasValue;

    if (modelIndex == 1)
    {
        const float g = 1.0f + 0.5f * heatValue;
        const float v0 = u0 * g, v1 = u1 * g;
        return (v1 + v0) / (tapeRoot (v1) + tapeRoot (v0));
    }

    if (modelIndex < 0 || modelIndex >= numModels)
        return (float) (0.5 * ((double) u0 + (double) u1));

    // One step on the scalar twin, as the audio path takes it (the Transistor from its table).
    TransistorAntiderivative::build();
    float inputs[2 + maximumLanes], heats[maximumLanes], parameters[maximumLanes];
    std::fill (std::begin (inputs), std::end (inputs), u1);
    inputs[0] = u0;
    std::fill (std::begin (heats), std::end (heats), heatValue);
    std::fill (std::begin (parameters), std::end (parameters), modelIndex == 4 ? fryLevels (heatValue) : transistorExponent (heatValue));

    const SuppressedRun run { modelIndex, 1, inputs, heats, parameters, false, nullptr };
    double endF;
    float average[maximumLanes];
    int fallback;
    if (suppressedAveragesScalar (run, 0.0, &endF, average, &fallback) == 0)
        return average[0];

    SuppressedState::Fallback none;
    return fallbackCurve (modelIndex, u0, u1, heatValue, parameters[0], none);
}

float Saturator::fallbackCurve (int modelIndex, float u0, float u1, float heatValue, float levels, SuppressedState::Fallback& last) noexcept
{
    const double middle = 0.5 * ((double) u0 + (double) u1);
    if (last.valid && last.middle == middle && last.heat == heatValue)
        return last.value;

    float value;
    switch (modelIndex)
    {
        case 0:  value = tubeCurve ((float) middle, heatValue); break;
        case 2:  value = transistorCurve ((float) middle, heatValue); break;
        case 3:  value = fuzzCurve ((float) middle, heatValue); break;
        default: value = fryCurveAccurate (middle, (double) heatValue, (double) levels); break;
    }

    last = { middle, heatValue, value, true };
    return value;
}

namespace
{
    /** Tape's memory for the suppressed curve, one channel's, in locals while a run goes through it. */
    struct TapeLoop
    {
        float shaped, output, lastV, lastRoot;
        bool valid;
    };

    /** Tape over a run for N channels side by side: each sample's input depends on the shape before it, so
        the channels are what runs in parallel. */
    template <int N>
    void tapeRunOf (TapeLoop* loops, const float (*x)[runLength], float* const* y, int length,
                    const float* heatValues, const float* biasValues, float smoothing) noexcept
    {
        TapeLoop s[N];
        std::copy_n (loops, N, s);

        for (int i = 0; i < length; ++i)
        {
            const float h = heatValues[i], b = biasValues[i];
            const float pull = 0.05f + 0.2f * h, gain = 1.0f + 0.5f * h;

            for (int c = 0; c < N; ++c)
            {
                const float xi = x[c][i];
                const float v = ((s[c].shaped - xi) * pull + xi + 0.5f * b) * gain;
                const float root = tapeRoot (v);
                const float v0 = s[c].valid ? s[c].lastV : v;
                const float root0 = s[c].valid ? s[c].lastRoot : root;
                s[c].shaped = (v + v0) / (root + root0);
                s[c].lastV = v;
                s[c].lastRoot = root;
                s[c].valid = true;
                s[c].output += (s[c].shaped - s[c].output) * smoothing;
                y[c][i] = s[c].output;
            }
        }

        std::copy_n (s, N, loops);
    }

    /** Fuzz's envelope and gate over a run for N channels side by side. */
    template <int N>
    void fuzzGatesOf (Saturator::ChannelState** states, const float (*x)[runLength], float (*gates)[runLength], int length,
                      const float* heatValues, const FuzzCoefficients& k) noexcept
    {
        float envelope[N], gate[N];
        for (int c = 0; c < N; ++c)
        {
            envelope[c] = states[c]->fuzzEnvelope;
            gate[c] = states[c]->fuzzGate;
        }

        for (int i = 0; i < length; ++i)
        {
            const float opening = 0.02f + 0.06f * heatValues[i];

            for (int c = 0; c < N; ++c)
            {
                const float level = std::abs (x[c][i]);
                envelope[c] += (level - envelope[c]) * (level > envelope[c] ? k.envelopeAttack : k.envelopeRelease);
                const float r = envelope[c] / opening;
                const float g = r >= 1.0f ? 1.0f : r * r * r;
                gate[c] += (g - gate[c]) * (g > gate[c] ? k.gateAttack : k.gateRelease);
                gates[c][i] = gate[c];
            }
        }

        for (int c = 0; c < N; ++c)
        {
            states[c]->fuzzEnvelope = envelope[c];
            states[c]->fuzzGate = gate[c];
        }
    }
} // namespace

void Saturator::suppressedRun (float* const* inputs, float* const* outputs, int numChannels, int length, const int* models,
                               const float (*weights)[64], int count, const float* driveValues, const float* heatValues,
                               const float* biasValues, const float* levels) noexcept
{
    constexpr int padded = runLength + maximumLanes;
    constexpr int past = DroopCompensator::maximumTaps - 1;
    numChannels = std::min (numChannels, 2);
    if (numChannels <= 0 || length <= 0)
        return;

    bool runs[numModels] {};
    for (int n = 0; n < count; ++n)
        if (models[n] >= 0 && models[n] < numModels)
            runs[models[n]] = true;

    // Tape's last v belongs to the sample before only if Tape ran there.
    if (! runs[1])
        for (auto& state : suppressedState)
            state.tapeValid = false;

    // Heat comes padded to whole vectors with its last value. The smoother is linear, so heat stands still
    // over the run when its ends agree.
    const float* heats = heatValues;
    const bool steady = heats[0] == heats[length - 1];

    // What the curves take from heat per sample: Fry's levels (the caller's), the Transistor's p.
    float exponents[padded];
    const TransistorAntiderivative::Row* row = nullptr;
    if (runs[2])
    {
        // The Transistor's table follows a heat that has settled; it holds the run's p or the table is read.
        const float p = transistorExponent (heats[0]);
        if (steady && ! heat.isSmoothing() && (double) p != transistorRow.p)
            TransistorAntiderivative::fillRow (transistorRow, (double) p);

        exponents[0] = p;
        if (steady && (double) p == transistorRow.p)
            row = &transistorRow;
        else if (! steady)
            for (int i = 0; i < padded; ++i)
                exponents[i] = transistorExponent (heats[i]);
    }

    const auto path = suppressedPath();

    // Every input is read before any output is written: the two may be the same block. Tape and Fuzz also
    // take the driven input itself.
    float x[2][runLength], u[2][padded + 1];
    for (int c = 0; c < numChannels; ++c)
    {
        path.curveInputs (inputs[c], driveValues, biasValues, length, runs[1] || runs[3] ? x[c] : nullptr, u[c]);

        const auto& state = suppressedState[c];
        u[c][0] = state.haveLast ? state.lastInput : u[c][1];
        std::fill (u[c] + length + 1, u[c] + padded + 1, u[c][length]);
    }

    // The models' sum, after the compensator's history; one model alone is written there straight away.
    float shaped[2][past + padded];
    float y[2][padded];
    const bool alone = count == 1 && weights == nullptr;
    float* modelOutput[2] = { alone ? shaped[0] + past : y[0], alone ? shaped[1] + past : y[1] };

    for (int n = 0; n < count; ++n)
    {
        const int m = models[n];

        if (m == 1)
        {
            TapeLoop loops[2];
            for (int c = 0; c < numChannels; ++c)
            {
                const auto& state = suppressedState[c];
                loops[c] = { state.curve.tapeShaped, state.curve.tapeOutput, state.tapeLastV, state.tapeLastRoot, state.tapeValid };
            }

            if (numChannels == 2)
                tapeRunOf<2> (loops, x, modelOutput, length, heatValues, biasValues, tapeSmoothing);
            else
                tapeRunOf<1> (loops, x, modelOutput, length, heatValues, biasValues, tapeSmoothing);

            for (int c = 0; c < numChannels; ++c)
            {
                auto& state = suppressedState[c];
                state.curve.tapeShaped = loops[c].shaped;
                state.curve.tapeOutput = loops[c].output;
                state.tapeLastV = loops[c].lastV;
                state.tapeLastRoot = loops[c].lastRoot;
                state.tapeValid = loops[c].valid;
            }
        }
        else if (m >= 0 && m < numModels)
        {
            // The averages of the memoryless curve over each step, in vectors; steps below the threshold
            // take the curve at their midpoint.
            for (int c = 0; c < numChannels; ++c)
            {
                auto& state = suppressedState[c];
                auto& last = state.antiderivative[m];
                const float* parameters = m == 4 ? levels : m == 2 ? exponents : heats;
                float* out = modelOutput[c];

                // Input that stands still (silence, DC) falls back at every step, to one value: taken once, and
                // F at the end is formed only when the input moves again.
                if (steady && std::all_of (u[c] + 1, u[c] + length + 1, [&] (float v) { return v == u[c][0]; }))
                {
                    std::fill_n (out, length, fallbackCurve (m, u[c][0], u[c][0], heats[0], m == 4 ? levels[0] : 0.0f, state.fallback[m]));
                    last.valid = false;
                    continue;
                }

                const SuppressedRun run { m, length, u[c], heats, parameters, steady, row };

                double first = 0.0;
                if (steady)
                    first = last.valid && last.input == u[c][0] && last.heat == heats[0] ? last.value
                                                                                            : firstAntiderivative (run, u[c][0]);

                double endF;
                int fallbackAt[runLength];
                const int fallbacks = path.averages (run, first, &endF, out, fallbackAt);
                last = { u[c][length], heats[length - 1], endF, true };

                for (int j = 0; j < fallbacks; ++j)
                {
                    const int i = fallbackAt[j];
                    out[i] = fallbackCurve (m, u[c][i], u[c][i + 1], heats[i], m == 4 ? levels[i] : 0.0f, state.fallback[m]);
                }
            }

            if (m == 3)
            {
                // Fuzz gates the averaged curve with its envelope.
                float gates[2][runLength];
                Saturator::ChannelState* states[] = { &suppressedState[0].curve, &suppressedState[1].curve };
                const FuzzCoefficients k { envelopeAttack, envelopeRelease, gateAttack, gateRelease };

                if (numChannels == 2)
                    fuzzGatesOf<2> (states, x, gates, length, heatValues, k);
                else
                    fuzzGatesOf<1> (states, x, gates, length, heatValues, k);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < length; ++i)
                        modelOutput[c][i] = gates[c][i] * modelOutput[c][i];
            }
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                std::copy_n (u[c] + 1, length, modelOutput[c]);
        }

        if (alone)
            break;

        // Each model's share, summed in the order the models come.
        for (int c = 0; c < numChannels; ++c)
        {
            float* sum = shaped[c] + past;
            const float* share = weights != nullptr ? weights[n] : nullptr;

            if (n == 0)
                for (int i = 0; i < length; ++i)
                    sum[i] = share != nullptr ? share[i] * y[c][i] : y[c][i];
            else
                for (int i = 0; i < length; ++i)
                    sum[i] += share != nullptr ? share[i] * y[c][i] : y[c][i];
        }
    }

    // The droop compensation, newest sample first.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& state = suppressedState[c];
        std::copy_n (state.history, past, shaped[c]);
        path.compensate (compensatorTaps, compensatorLength, shaped[c] + past, length, outputs[c]);
        std::copy_n (shaped[c] + length, past, state.history);

        state.lastInput = u[c][length];
        state.haveLast = true;
    }
}

void Saturator::handOverTo (Curves incoming) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        auto& suppressed = suppressedState[c];

        if (incoming == Curves::plain)
        {
            channelState[c] = suppressed.curve;
            continue;
        }

        suppressed = {};
        suppressed.curve = channelState[c];
    }
}

//==============================================================================
void Saturator::setParameters (float driveDb, float heatFraction, float biasFraction, bool force) noexcept
{
    const float driveGain = juce::Decibels::decibelsToGain (driveDb);

    if (force)
    {
        drive.setCurrentAndTargetValue (driveGain);
        heat.setCurrentAndTargetValue (heatFraction);
        bias.setCurrentAndTargetValue (biasFraction);
        return;
    }

    // The framework only skips exactly equal targets; a target within rounding of the present one must not
    // restart the ramp either.
    const auto retarget = [] (auto& smoother, float value) noexcept
    {
        if (! juce::approximatelyEqual (value, smoother.getTargetValue()))
            smoother.setTargetValue (value);
    };

    // A multiplicative ramp cannot start or end at 0 (silence at -100 dB), so to or from silence it jumps.
    if (driveGain <= 0.0f || drive.getCurrentValue() <= 0.0f)
        drive.setCurrentAndTargetValue (driveGain);
    else
        retarget (drive, driveGain);

    retarget (heat, heatFraction);
    retarget (bias, biasFraction);
}

float Saturator::fadeWeight (int index) const noexcept
{
    if (crossfadeRemaining <= 0)
        return index == model ? 1.0f : 0.0f;

    const float t = 1.0f - (float) crossfadeRemaining / (float) crossfadeLength;
    return (index == model ? t : 0.0f) + fadeStart[index] * (1.0f - t);
}

void Saturator::setModel (int newModel) noexcept
{
    newModel = juce::jlimit (0, numModels - 1, newModel);
    if (newModel == model)
        return;

    // The new fade begins with the weights the next sample would have had, so the output does not step.
    float weights[numModels];
    for (int m = 0; m < numModels; ++m)
        weights[m] = fadeWeight (m);

    std::copy (std::begin (weights), std::end (weights), std::begin (fadeStart));
    crossfadeRemaining = crossfadeLength;
    model = newModel;
}

void Saturator::prepare (double newOversampledRate, int oversamplingFactor) noexcept
{
    oversampledRate = newOversampledRate;
    compensatorTaps = DroopCompensator::taps (oversamplingFactor);
    compensatorLength = DroopCompensator::numTaps (oversamplingFactor);

    drive.reset (oversampledRate, 0.03);
    heat.reset (oversampledRate, 0.05);
    bias.reset (oversampledRate, 0.05);

    crossfadeLength = std::max (1, (int) (oversampledRate * 0.012));
    crossfadeRemaining = std::min (crossfadeRemaining, crossfadeLength);

    const auto onePole = [this] (double seconds) noexcept { return (float) (1.0 - std::exp (-1.0 / (oversampledRate * seconds))); };
    envelopeAttack = onePole (0.0005);
    envelopeRelease = onePole (0.03);
    gateAttack = onePole (0.002);
    gateRelease = onePole (0.12);
}

void Saturator::reset() noexcept
{
    for (auto& state : channelState)
        state = {};
    for (auto& state : suppressedState)
        state = {};

    std::fill (std::begin (fadeStart), std::end (fadeStart), 0.0f);
    fadeStart[model] = 1.0f;
    crossfadeRemaining = 0;
}
} // namespace tolva
