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

    inline float transistorCurve (float u, float heat) noexcept
    {
        const float p = 2.0f + 8.0f * heat;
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
    // The antiderivatives of the curves, for the suppressed path, all in double and all 0 at u = 0. Each is
    // written so that its rounding error stays at double precision of its own size (never of a larger term
    // cancelled away), so their differences divided by steps down to the threshold keep 1e-7 or better.

    constexpr double ln2 = 0.69314718055994530942;

    /** log cosh z, accurate relative to its value for small z too. */
    inline double logCosh (double z) noexcept
    {
        const double a = std::abs (z);
        if (a < 1.0)
        {
            const double s = std::sinh (0.5 * a);
            return std::log1p (2.0 * s * s);
        }

        return a - ln2 + std::log1p (std::exp (-2.0 * a));
    }

    /** Tube: tanh (k u) / k + c tanh^2 (k u) / k^2 integrates to log cosh (k u) / k^2 + c (u - tanh (k u) / k) / k^2. */
    inline double tubeAntiderivative (double u, double heat) noexcept
    {
        const double k = u >= 0.0 ? 1.0 + 0.8 * heat : 0.7;
        const double c = 0.18 * heat;
        const double z = k * u;
        return logCosh (z) / (k * k) + c * (u - std::tanh (z) / k) / (k * k);
    }

    /** Tape, in its own variable v = (1 + heat / 2) u: v / sqrt (v^2 + 1) integrates to sqrt (v^2 + 1). The
        average over a step is then (v1 + v0) / (sqrt (v1^2 + 1) + sqrt (v0^2 + 1)) exactly, with no
        cancellation at all. */
    inline double tapeRoot (double v) noexcept
    {
        return std::sqrt (v * v + 1.0);
    }

    /** Fuzz: tanh (2 g u) above 0, 0.45 tanh (2 b u / 0.45) below, with g = 1 + 2 heat and b = (1 - 2 k) g. */
    inline double fuzzAntiderivative (double u, double heat) noexcept
    {
        const double g = 1.0 + 2.0 * heat;
        if (u >= 0.0)
            return logCosh (2.0 * g * u) / (2.0 * g);

        const double k = 0.15 + 0.35 * heat;
        const double b = (1.0 - 2.0 * k) * g;
        return b > 0.0 ? 0.45 * 0.45 * logCosh (2.0 * b * u / 0.45) / (2.0 * b) : 0.0; // at full heat the side is flat
    }

    /** The fold in double, for the suppressed path's midpoint: the float fold loses its phase at large inputs
        (b has steps of 1e-3 at u = 1e4), which the double one keeps, as its antiderivative does. */
    inline float fryCurveAccurate (double u, double heat, double levels) noexcept
    {
        const double b = ((1.0 + 3.0 * heat) * u + 1.0) * 0.25;
        const double tri = 1.0 - 4.0 * std::abs (b - std::floor (b) - 0.5);
        return (float) (std::round (tri * levels) / levels);
    }

    /** The integral from 0 to v of round (w), halves away from zero: with m = round (|v|), m |v| - m^2 / 2. */
    inline double roundIntegral (double v) noexcept
    {
        const double a = std::abs (v);
        const double m = std::floor (a + 0.5);
        return m * a - 0.5 * m * m;
    }

    /** Fry: the fold's steps round (L tri) / L over the triangle tri of b = ((1 + 3 heat) u + 1) / 4. On the
        rising half of a period tri = 4 b - 1 and on the falling half 3 - 4 b, so the integral over a period
        from its start is +-(R (L tri) - R (L)) / (4 L^2) with R the integral of the rounding: periodic, as the
        steps average to 0 over each half. The levels L are the plain curve's own. */
    inline double fryAntiderivative (double u, double heat, double levels) noexcept
    {
        const double g = 1.0 + 3.0 * heat;
        const double b = (g * u + 1.0) * 0.25;
        const double phase = b - std::floor (b);
        const double tri = 1.0 - 4.0 * std::abs (phase - 0.5);
        const double period = (roundIntegral (levels * tri) - roundIntegral (levels)) / (4.0 * levels * levels);
        return (phase < 0.5 ? period : -period) * 4.0 / g;
    }

    constexpr int runLength = 64;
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
    float driveValues[runLength], heatValues[runLength], biasValues[runLength];
    fillFromSmoother (drive, driveValues, length);
    fillFromSmoother (heat, heatValues, length);
    fillFromSmoother (bias, biasValues, length);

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

    // The suppressed curves read the input before the plain ones shape it in place.
    if (curves != Curves::plain)
    {
        const int singleModel[] = { model };
        const int* models = fading ? fadingModels : singleModel;
        const int count = fading ? numFading : 1;

        for (int c = 0; c < numChannels; ++c)
            suppressedRun (channels[c] + start, (curves == Curves::both ? suppressedChannels[c] : channels[c]) + start,
                           suppressedState[c], length, models, fading ? modelWeights : nullptr, count, driveValues,
                           heatValues, biasValues);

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
            {
                // The levels depend on heat alone: recomputed only when heat moves.
                float levelsHeat = heatValues[0];
                float levels = fryLevels (levelsHeat);

                for (int i = 0; i < length; ++i)
                {
                    if (heatValues[i] != levelsHeat)
                    {
                        levelsHeat = heatValues[i];
                        levels = fryLevels (levelsHeat);
                    }

                    samples[i] = fryCurve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i], levels);
                }
                break;
            }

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
    TransistorAntiderivative::fillRow (transistorRow, (double) (2.0f + 8.0f * heat.getTargetValue()));
    compensatorTaps = DroopCompensator::taps (2);
}

double Saturator::antiderivative (int modelIndex, double x, float heatValue) noexcept
{
    switch (modelIndex)
    {
        case 0:  return tubeAntiderivative (x, (double) heatValue);
        case 1:  return tapeRoot ((1.0 + 0.5 * (double) heatValue) * x) / (1.0 + 0.5 * (double) heatValue);
        case 2:
        {
            TransistorAntiderivative::build();
            const double s = std::abs (x);
            return s + TransistorAntiderivative::remainder (s, (double) (2.0f + 8.0f * heatValue));
        }
        case 3:  return fuzzAntiderivative (x, (double) heatValue);
        case 4:  return fryAntiderivative (x, (double) heatValue, (double) fryLevels (heatValue));
        default: return 0.5 * x * x;
    }
}

float Saturator::averageOverStep (int modelIndex, float x0, float x1, float heatValue, float biasValue) noexcept
{
    const float u0 = x0 + 0.5f * biasValue, u1 = x1 + 0.5f * biasValue;

    if (modelIndex == 1)
    {
        const double g = (double) (1.0f + 0.5f * heatValue);
        const double v0 = g * (double) u0, v1 = g * (double) u1;
        return (float) ((v1 + v0) / (tapeRoot (v1) + tapeRoot (v0)));
    }

    const double step = (double) u1 - (double) u0;
    if (! (std::abs (step) >= suppressionThreshold))
    {
        if (modelIndex == 4)
            return fryCurveAccurate (0.5 * ((double) u0 + (double) u1), (double) heatValue, (double) fryLevels (heatValue));
        return transfer (modelIndex, (float) (0.5 * ((double) x0 + (double) x1)), heatValue, biasValue);
    }

    return (float) ((antiderivative (modelIndex, (double) u1, heatValue) - antiderivative (modelIndex, (double) u0, heatValue)) / step);
}

double Saturator::transistorRemainder (double s, float heatValue) noexcept
{
    const double p = (double) (2.0f + 8.0f * heatValue);
    return p == transistorRow.p ? TransistorAntiderivative::remainder (transistorRow, s)
                                : TransistorAntiderivative::remainder (s, p);
}

void Saturator::suppressedRun (const float* input, float* output, SuppressedState& state, int length, const int* models,
                               const float (*weights)[64], int count, const float* driveValues, const float* heatValues,
                               const float* biasValues) noexcept
{
    const FuzzCoefficients k { envelopeAttack, envelopeRelease, gateAttack, gateRelease };

    bool tapeRuns = false;
    for (int m = 0; m < count; ++m)
        tapeRuns = tapeRuns || models[m] == 1;

    // Tape's last v belongs to the sample before only if Tape ran there.
    if (! tapeRuns)
        state.tapeValid = false;

    // The Transistor table follows a heat that has settled; while heat ramps each value is combined on the
    // spot, to the same numbers.
    if (heatValues[0] == heatValues[length - 1] && ! heat.isSmoothing())
    {
        const double p = (double) (2.0f + 8.0f * heatValues[0]);
        if (p != transistorRow.p)
            TransistorAntiderivative::fillRow (transistorRow, p);
    }

    // The average of a memoryless curve from u0 to u1, each antiderivative formed once per input and heat.
    const auto average = [&] (int m, float u0, float u1, float h) noexcept
    {
        const double step = (double) u1 - (double) u0;
        const double levels = m == 4 ? (double) fryLevels (h) : 0.0;

        if (! (std::abs (step) >= suppressionThreshold))
        {
            const float middle = (float) (0.5 * ((double) u0 + (double) u1));
            switch (m)
            {
                case 0:  return tubeCurve (middle, h);
                case 2:  return transistorCurve (middle, h);
                case 3:  return fuzzCurve (middle, h);
                default: return fryCurveAccurate (0.5 * ((double) u0 + (double) u1), (double) h, levels);
            }
        }

        const auto antiderivativeAt = [&] (float u) noexcept
        {
            switch (m)
            {
                case 0:  return tubeAntiderivative ((double) u, (double) h);
                case 2:
                {
                    const double s = std::abs ((double) u);
                    return s + transistorRemainder (s, h);
                }
                case 3:  return fuzzAntiderivative ((double) u, (double) h);
                default: return fryAntiderivative ((double) u, (double) h, levels);
            }
        };

        const bool reuse = state.cached[m] && state.cachedInput[m] == u0 && state.cachedHeat[m] == h;
        const double f0 = reuse ? state.cachedF[m] : antiderivativeAt (u0);
        const double f1 = antiderivativeAt (u1);
        state.cached[m] = true;
        state.cachedInput[m] = u1;
        state.cachedHeat[m] = h;
        state.cachedF[m] = f1;
        return (float) ((f1 - f0) / step);
    };

    float shaped[runLength + DroopCompensator::numTaps - 1];
    constexpr int past = DroopCompensator::numTaps - 1;
    for (int j = 0; j < past; ++j)
        shaped[j] = state.history[past - 1 - j];

    for (int i = 0; i < length; ++i)
    {
        const float h = heatValues[i], b = biasValues[i];
        const float x = driveValues[i] * input[i];
        const float u1 = x + 0.5f * b;
        const float u0 = state.haveLast ? state.lastInput : u1;
        float sum = 0.0f;

        for (int n = 0; n < count; ++n)
        {
            const int m = models[n];
            float y;

            if (m == 1)
            {
                auto& curve = state.curve;
                const float v = ((curve.tapeShaped - x) * (0.05f + 0.2f * h) + x + 0.5f * b) * (1.0f + 0.5f * h);
                const double root = tapeRoot ((double) v);
                const double v0 = state.tapeValid ? state.tapeLastV : (double) v;
                const double root0 = state.tapeValid ? state.tapeLastRoot : root;
                const float shapedTape = (float) (((double) v + v0) / (root + root0));
                state.tapeLastV = (double) v;
                state.tapeLastRoot = root;
                state.tapeValid = true;
                curve.tapeShaped = shapedTape;
                curve.tapeOutput += (shapedTape - curve.tapeOutput) * tapeSmoothing;
                y = curve.tapeOutput;
            }
            else if (m == 3)
            {
                auto& curve = state.curve;
                const float level = std::abs (x);
                curve.fuzzEnvelope += (level - curve.fuzzEnvelope) * (level > curve.fuzzEnvelope ? k.envelopeAttack : k.envelopeRelease);
                const float r = curve.fuzzEnvelope / (0.02f + 0.06f * h);
                const float g = r >= 1.0f ? 1.0f : r * r * r;
                curve.fuzzGate += (g - curve.fuzzGate) * (g > curve.fuzzGate ? k.gateAttack : k.gateRelease);
                y = curve.fuzzGate * average (3, u0, u1, h);
            }
            else if (m >= 0 && m < numModels)
            {
                y = average (m, u0, u1, h);
            }
            else
            {
                y = u1;
            }

            sum += weights != nullptr ? weights[n][i] * y : y;
        }

        state.lastInput = u1;
        state.haveLast = true;
        shaped[past + i] = sum;
    }

    // The droop compensation, newest sample first.
    const float* taps = compensatorTaps;
    for (int i = 0; i < length; ++i)
    {
        const float* newest = shaped + past + i;
        float y = taps[0] * newest[0];
        for (int t = 1; t < DroopCompensator::numTaps; ++t)
            y += taps[t] * newest[-t];
        output[i] = y;
    }

    for (int j = 0; j < past; ++j)
        state.history[j] = shaped[past + length - 1 - j];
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
