// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Saturator's vector work compiled once for each width and the choice among them.

#include "dsp/SuppressedRun.h"

namespace tolva
{
/** The Saturator's vector work, compiled for each width the processor may have (the Transistor's plain
    curve in four float lanes with SSE2, eight with AVX2; the suppressed curves in two double lanes with
    SSE2, four with AVX2) and as the scalar twin, and the choice of the widest the processor has and the
    tests allow; the processor is asked once, when the plug-in is loaded. Every width gives the same
    numbers. */
struct SaturatorWidths
{
    /** One width's suppressed curves: the curve inputs, the averages and the compensation. */
    struct SuppressedPath
    {
        /** The curve inputs of a run: x = drive * sample (for the models with memory, when x is given) and
            u = x + bias / 2 in u[1 .. length]. */
        void (*curveInputs) (const float* input, const float* driveValues, const float* biasValues, int length, float* x,
                             float* u) noexcept;

        /** averagesWith for the run's model: the averages over its steps; returns how many fell back. */
        int (*averages) (const SuppressedRun& run, double firstF, double* endF, float* average, int* fallbacks) noexcept;

        /** The droop compensation over a run: output[i] from shaped[i] (newest) back to shaped[i - numTaps + 1]. */
        void (*compensate) (const float* taps, int numTaps, const float* shaped, int length, float* output) noexcept;
    };

    /** The widest path the processor has and the tests allow, or the scalar twin when asked for. */
    static SuppressedPath suppressedPath() noexcept;

    /** The scalar twin, one sample at a time. */
    static SuppressedPath scalarTwin() noexcept;

    /** The Transistor's plain curve over a run at the widest width allowed: x = drive * sample, u = x + bias / 2. */
    static void transistorRun (float* samples, const float* driveValues, const float* heatValues, const float* biasValues,
                               int length) noexcept;

    /** As Saturator::allowWideVectors and Saturator::useScalarTwin. */
    static void allowWideVectors (bool allowed) noexcept;
    static void useScalarTwin (bool scalar) noexcept;
};
} // namespace tolva
