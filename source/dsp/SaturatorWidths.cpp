// SPDX-License-Identifier: GPL-3.0-or-later
// Every function here that runs in vectors is compiled for its width with the models' maths inlined into
// it, and the Saturator reaches them only through SaturatorWidths.
#include "dsp/SaturatorWidths.h"

#include "dsp/DroopCompensator.h"
#include "dsp/FryModel.h"
#include "dsp/FuzzModel.h"
#include "dsp/TransistorModel.h"
#include "dsp/TubeModel.h"

#if TOLVA_SATURATOR_VECTORS
// The double-lane maths is inlined all the way into the functions compiled for each width, so no AVX vector
// ever crosses a call; the compiler's note that one would change the calling convention does not apply.
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace tolva
{
namespace
{
    template <class L>
    TOLVA_SATURATOR_INLINE int suppressedAveragesOf (const SuppressedRun& run, double firstF, double* endF, float* average,
                                                     int* fallbacks) noexcept
    {
        switch (run.model)
        {
            case 0:  return averagesWith<L> (ShapedCurve<L, TubeModel> (run), run, firstF, endF, average, fallbacks);
            case 2:  return averagesWith<L> (TransistorModel::TableCurve<L> (run), run, firstF, endF, average, fallbacks);
            case 3:  return averagesWith<L> (ShapedCurve<L, FuzzModel> (run), run, firstF, endF, average, fallbacks);
            default: return averagesWith<L> (ShapedCurve<L, FryModel> (run), run, firstF, endF, average, fallbacks);
        }
    }

    /** The droop compensation over a run with N taps: output[i] from shaped[i] (newest) back to
        shaped[i - N + 1], newest tap first. Each output adds in that order at any width. */
    template <int N>
    TOLVA_SATURATOR_INLINE void compensateWith (const float* taps, const float* shaped, int length, float* output) noexcept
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

    TOLVA_SATURATOR_INLINE void compensateOf (const float* taps, int numTaps, const float* shaped, int length, float* output) noexcept
    {
        switch (numTaps)
        {
            case 2:  compensateWith<2> (taps, shaped, length, output); break;
            case 3:  compensateWith<3> (taps, shaped, length, output); break;
            case 4:  compensateWith<4> (taps, shaped, length, output); break;
            default: compensateWith<DroopCompensator::maximumTaps> (taps, shaped, length, output); break;
        }
    }

    /** The curve inputs of a run: x = drive * sample (for the models with memory, when asked) and u = x + bias / 2,
        u[0] being the last before the run. */
    TOLVA_SATURATOR_INLINE void curveInputsOf (const float* input, const float* driveValues, const float* biasValues, int length,
                                               float* x, float* u) noexcept
    {
        if (x != nullptr)
            for (int i = 0; i < length; ++i)
                x[i] = driveValues[i] * input[i];

        for (int i = 0; i < length; ++i)
            u[i + 1] = driveValues[i] * input[i] + 0.5f * biasValues[i];
    }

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

    __attribute__ ((target ("avx2"))) void transistorRunAvx2 (float* samples, const float* driveValues, const float* heatValues,
                                                            const float* biasValues, int length) noexcept
    {
        TransistorModel::runOf<8> (samples, driveValues, heatValues, biasValues, length);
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
   #endif

    bool scalarTwinOnly = false;
} // namespace

void SaturatorWidths::allowWideVectors (bool allowed) noexcept
{
   #if TOLVA_SATURATOR_VECTORS
    wideVectorsAllowed = allowed;
   #else
    juce::ignoreUnused (allowed);
   #endif
}

void SaturatorWidths::useScalarTwin (bool scalar) noexcept
{
    scalarTwinOnly = scalar;
}

void SaturatorWidths::transistorRun (float* samples, const float* driveValues, const float* heatValues, const float* biasValues,
                                     int length) noexcept
{
   #if TOLVA_SATURATOR_VECTORS
    #if TOLVA_SATURATOR_AVX2
    if (hasAvx2 && wideVectorsAllowed)
        return transistorRunAvx2 (samples, driveValues, heatValues, biasValues, length);
    #endif
    TransistorModel::runOf<4> (samples, driveValues, heatValues, biasValues, length);
   #else
    for (int i = 0; i < length; ++i)
        samples[i] = TransistorModel::curve (driveValues[i] * samples[i] + 0.5f * biasValues[i], heatValues[i]);
   #endif
}

SaturatorWidths::SuppressedPath SaturatorWidths::scalarTwin() noexcept
{
    return { curveInputsScalar, suppressedAveragesScalar, compensateScalar };
}

// The element-wise loops (the inputs, the compensation) are the compiler's to vectorise, to the same numbers.
SaturatorWidths::SuppressedPath SaturatorWidths::suppressedPath() noexcept
{
    if (scalarTwinOnly)
        return scalarTwin();

   #if TOLVA_SATURATOR_VECTORS
    #if TOLVA_SATURATOR_AVX2
    if (hasAvx2 && wideVectorsAllowed)
        return { curveInputsAvx2, suppressedAveragesAvx2, compensateAvx2 };
    #endif
    return { curveInputsScalar, suppressedAveragesSse2, compensateScalar };
   #else
    return scalarTwin();
   #endif
}
} // namespace tolva
