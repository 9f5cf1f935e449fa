// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Tube" model: tanh (k u) / k with k set by heat above zero and fixed below, plus a square term that
// grows with heat. Memoryless: its plain curve, and the antiderivative whose averages over each step are
// its alias-suppressed form.

#include "dsp/SaturatorLanes.h"

#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolva
{
/** The Tube model's curve, shared by transfer and the audio path so that the visualizer draws what is
    heard, and its antiderivative on DoubleLanes of any width. */
struct TubeModel
{
    /** The curve at u = drive * x + bias / 2. */
    static float curve (float u, float heat) noexcept
    {
        const float k = u >= 0.0f ? 1.0f + 0.8f * heat : 0.7f;
        const float y = std::tanh (k * u) / k;
        return y + 0.18f * heat * y * y;
    }

    // tanh (k u) / k + c tanh^2 (k u) / k^2 integrates to (log cosh (k u) + c (u - tanh (k u) / k)) / k^2,
    // with k = 1 + 0.8 heat above 0 and 0.7 below, c = 0.18 heat.

    /** What the antiderivative takes from heat. */
    template <class L>
    struct Shape
    {
        typename L::D k, c, inverseK, inverseKSquared;
    };

    template <class L>
    TOLVA_SATURATOR_INLINE static Shape<L> shapeOf (typename L::D heat, typename L::D) noexcept
    {
        const auto k = 1.0 + 0.8 * heat;
        const auto inverseK = 1.0 / k;
        return { k, 0.18 * heat, inverseK, inverseK * inverseK };
    }

    /** The antiderivative at W inputs of one shape. */
    template <class L>
    TOLVA_SATURATOR_INLINE static typename L::D at (typename L::D u, const Shape<L>& shape) noexcept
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

    /** The antiderivative at one input, on the scalar twin. */
    static double antiderivative (double u, float heat) noexcept;
};
} // namespace tolva

#pragma GCC diagnostic pop
