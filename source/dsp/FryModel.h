// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Fry" model: a triangle-wave fold of (1 + 3 heat) u, quantised to levels that heat makes coarser.
// Memoryless: its plain curve, the fold in double for the alias-suppressed form's midpoint, and its
// antiderivative.

#include "dsp/SaturatorLanes.h"

#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolva
{
/** The Fry model's curve, shared by transfer and the audio path so that the visualizer draws what is
    heard, and its antiderivative on DoubleLanes of any width. */
struct FryModel
{
    /** Quantisation levels of the Fry fold: 32768 at heat 0 down to 8 at heat 1. */
    static float levelsOf (float heat) noexcept
    {
        return std::exp2 (15.0f - 12.0f * heat);
    }

    /** The curve at u = drive * x + bias / 2, with the levels of its heat. */
    static float curve (float u, float heat, float levels) noexcept
    {
        const float b = ((1.0f + 3.0f * heat) * u + 1.0f) * 0.25f;
        const float tri = 1.0f - 4.0f * std::abs (b - std::floor (b) - 0.5f);
        return std::round (tri * levels) / levels;
    }

    /** Fry's levels for each of n heat values; they depend on heat alone, so are recomputed only when it moves. */
    static void fillLevels (const float* heats, float* levels, int n) noexcept
    {
        float levelsHeat = heats[0], value = levelsOf (levelsHeat);
        for (int i = 0; i < n; ++i)
        {
            if (heats[i] != levelsHeat)
            {
                levelsHeat = heats[i];
                value = levelsOf (levelsHeat);
            }
            levels[i] = value;
        }
    }

    /** The fold in double, for the suppressed path's midpoint: the float fold loses its phase at large inputs
        (b has steps of 1e-3 at u = 1e4), which the double one keeps, as its antiderivative does. */
    static float curveAccurate (double u, double heat, double levels) noexcept
    {
        const double b = ((1.0 + 3.0 * heat) * u + 1.0) * 0.25;
        const double tri = 1.0 - 4.0 * std::abs (b - std::floor (b) - 0.5);
        return (float) (std::round (tri * levels) / levels);
    }

    // The fold's steps round (L tri) / L over the triangle tri of b = ((1 + 3 heat) u + 1) / 4. On the
    // rising half of a period tri = 4 b - 1 and on the falling half 3 - 4 b, so the integral over a period
    // from its start is +-(R (L tri) - R (L)) / (4 L^2) with R the integral of the rounding, R (v) =
    // m |v| - m^2 / 2 with m = round (|v|): periodic, as the steps average to 0 over each half. The levels L
    // are the plain curve's own.

    /** What the antiderivative takes from heat and the levels. */
    template <class L>
    struct Shape
    {
        typename L::D gain, levels, levelsIntegral, periodScale, slope;
    };

    template <class L>
    TOLVA_SATURATOR_INLINE static typename L::D roundIntegral (typename L::D v) noexcept
    {
        const auto a = L::abs (v);
        const auto m = LaneMaths<L>::floor (a + 0.5);
        return m * a - 0.5 * m * m;
    }

    template <class L>
    TOLVA_SATURATOR_INLINE static Shape<L> shapeOf (typename L::D heat, typename L::D levels) noexcept
    {
        const auto gain = 1.0 + 3.0 * heat;
        return { gain, levels, roundIntegral<L> (levels), 1.0 / (4.0 * levels * levels), 4.0 / gain };
    }

    /** The antiderivative at W inputs of one shape. */
    template <class L>
    TOLVA_SATURATOR_INLINE static typename L::D at (typename L::D u, const Shape<L>& shape) noexcept
    {
        using D = typename L::D;
        const D b = (shape.gain * u + 1.0) * 0.25;
        const D phase = b - LaneMaths<L>::floor (b);
        const D tri = 1.0 - 4.0 * L::abs (phase - 0.5);
        const D period = (roundIntegral<L> (shape.levels * tri) - shape.levelsIntegral) * shape.periodScale;
        return (phase < 0.5 ? period : -period) * shape.slope;
    }

    /** The antiderivative at one input, on the scalar twin, with the levels of its heat. */
    static double antiderivative (double u, float heat) noexcept;
};
} // namespace tolva

#pragma GCC diagnostic pop
