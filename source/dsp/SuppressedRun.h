// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A run of the alias-suppressed curves and what the memoryless models share over it: each step's average
// from the curve's antiderivative F at both ends, written once on DoubleLanes of any width.
//
// The antiderivatives (in TubeModel, TransistorModel, FuzzModel and FryModel) are all in double and all 0
// at u = 0: one lane is the scalar twin, two are SSE2, four AVX2, and every width gives the scalar twin's
// numbers. Each is accurate to a few 1e-16 of its own size, and near 0, where it is small, to a few 1e-16
// absolute; so their differences divided by steps down to the threshold keep 1e-7 or better.
//
// What each takes from heat is worked out once per run while heat stands still, per sample while it
// moves: the same operations either way, so the numbers do not depend on it.

#include "dsp/Saturator.h"
#include "dsp/SaturatorLanes.h"
#include "dsp/TransistorAntiderivative.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolva
{
/** A run of one channel's curve inputs for the suppressed curves of one model. */
struct SuppressedRun
{
    int model;
    int length;
    const float* inputs;     // inputs[0] the last input before the run, inputs[1 .. length] the run's
    const float* heat;       // per sample
    const float* parameter;  // per sample: Fry's levels, Transistor's p
    bool steady;             // heat and parameter stand still over the run
    const TransistorAntiderivative::Row* row; // the Transistor's row, if it holds the run's p
};

/** A memoryless curve's antiderivative over a run: at each sample's own shape, or at the run's steady one.
    The Curve gives its Shape<L> for a heat and a parameter (shapeOf) and F at W inputs of one shape (at). */
template <class L, class Curve>
struct ShapedCurve
{
    using D = typename L::D;

    TOLVA_SATURATOR_INLINE explicit ShapedCurve (const SuppressedRun& r) noexcept
        : run (r), steadyShape (Curve::template shapeOf<L> (L::broadcast ((double) r.heat[0]), L::broadcast ((double) r.parameter[0])))
    {
    }

    /** F at W inputs at the run's steady heat. */
    TOLVA_SATURATOR_INLINE D atSteady (D u) const noexcept { return Curve::template at<L> (u, steadyShape); }

    /** The same for a group of vectors. */
    template <int G>
    TOLVA_SATURATOR_INLINE void atSteadyGroup (const D* u, D* f) const noexcept
    {
        for (int k = 0; k < G; ++k)
            f[k] = atSteady (u[k]);
    }

    /** F at both ends of W steps while heat moves, each at its step's heat. */
    TOLVA_SATURATOR_INLINE void atBothEnds (D u0, D u1, int i, D& f0, D& f1) const noexcept
    {
        const auto shape = Curve::template shapeOf<L> (L::loadFloats (run.heat + i), L::loadFloats (run.parameter + i));
        f0 = Curve::template at<L> (u0, shape);
        f1 = Curve::template at<L> (u1, shape);
    }

    const SuppressedRun& run;
    const typename Curve::template Shape<L> steadyShape;
};

/** The averages over the run's steps, each from F at both ends at the step's heat: average[i] for the step
    from inputs[i] to inputs[i + 1]. firstF is F (inputs[0], heat[0]) when the run is steady; endF gets F at
    the run's last input. A step below the threshold is left to the caller: its index goes to `fallbacks`,
    and the count is returned. */
template <class L, class Curve>
TOLVA_SATURATOR_INLINE int averagesWith (const Curve& curve, const SuppressedRun& run, double firstF, double* endF,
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
} // namespace tolva

#pragma GCC diagnostic pop
