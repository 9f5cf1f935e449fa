// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Fuzz" model: a tanh whose negative side heat turns down (flat at full heat) and holds under 0.45,
// behind a gate that opens with the input's level. Its plain curve, its antiderivative for the
// alias-suppressed form, and the envelope and gate around either.

#include "dsp/Saturator.h"
#include "dsp/SaturatorLanes.h"

#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolva
{
/** The Fuzz model's curve, shared by transfer and the audio path so that the visualizer draws what is
    heard, its antiderivative on DoubleLanes of any width, and its gate. */
struct FuzzModel
{
    /** The envelope's and the gate's one-pole coefficients at the oversampled rate. */
    struct Coefficients
    {
        float envelopeAttack, envelopeRelease, gateAttack, gateRelease;
    };

    /** The memoryless curve at u = drive * x + bias / 2. */
    static float curve (float u, float heat) noexcept
    {
        const float c = (1.0f + 2.0f * heat) * u;
        const float k = 0.15f + 0.35f * heat;
        const float a = k * std::abs (c) + (1.0f - k) * c;
        return a >= 0.0f ? std::tanh (2.0f * a) : 0.45f * std::tanh (2.0f * a / 0.45f);
    }

    /** One sample through the envelope, the gate and the plain curve, from x = drive * sample. */
    static float step (float x, Saturator::ChannelState& state, float heat, float bias, const Coefficients& k) noexcept
    {
        const float level = std::abs (x);
        state.fuzzEnvelope += (level - state.fuzzEnvelope) * (level > state.fuzzEnvelope ? k.envelopeAttack : k.envelopeRelease);
        const float r = state.fuzzEnvelope / (0.02f + 0.06f * heat);
        const float g = r >= 1.0f ? 1.0f : r * r * r;
        state.fuzzGate += (g - state.fuzzGate) * (g > state.fuzzGate ? k.gateAttack : k.gateRelease);
        return state.fuzzGate * curve (x + 0.5f * bias, heat);
    }

    // tanh (2 g u) above 0 integrates to log cosh (2 g u) / (2 g); 0.45 tanh (2 b u / 0.45) below, with
    // g = 1 + 2 heat and b = (1 - 2 k) g, k = 0.15 + 0.35 heat, to 0.45^2 log cosh (2 b u / 0.45) / (2 b). At
    // full heat b is 0: the negative side is flat.

    /** What the antiderivative takes from heat. */
    template <class L>
    struct Shape
    {
        typename L::D positiveGain, positiveScale, negativeGain, negativeScale;
    };

    template <class L>
    TOLVA_SATURATOR_INLINE static Shape<L> shapeOf (typename L::D heat, typename L::D) noexcept
    {
        const auto g = 1.0 + 2.0 * heat;
        const auto k = 0.15 + 0.35 * heat;
        const auto b = (1.0 - 2.0 * k) * g;
        const auto positiveGain = 2.0 * g;
        const auto negativeScale = (0.45 * 0.45) / (2.0 * b);
        return { positiveGain, 1.0 / positiveGain, (2.0 * b) / 0.45, b > 0.0 ? negativeScale : L::broadcast (0.0) };
    }

    /** The antiderivative at W inputs of one shape. */
    template <class L>
    TOLVA_SATURATOR_INLINE static typename L::D at (typename L::D u, const Shape<L>& shape) noexcept
    {
        using D = typename L::D;
        const auto positive = u >= 0.0;
        const D a = L::abs (u * (positive ? shape.positiveGain : shape.negativeGain));
        const D e = LaneMaths<L>::expNonPositive (a * -2.0);
        return logCosh<L> (a, e) * (positive ? shape.positiveScale : shape.negativeScale);
    }

    /** The antiderivative at one input, on the scalar twin. */
    static double antiderivative (double u, float heat) noexcept;

    /** The envelope and gate over a run for N channels side by side. */
    template <int N>
    TOLVA_SATURATOR_INLINE static void gatesOf (Saturator::ChannelState** states, const float (*x)[runLength], float (*gates)[runLength],
                                                int length, const float* heatValues, const Coefficients& k) noexcept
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

    /** Gates the averaged curve of one or two channels in y with the envelope of x = drive * sample, through
        each channel's suppressed memory. */
    TOLVA_SATURATOR_INLINE static void gateSuppressed (Saturator::SuppressedState* suppressed, int numChannels, const float (*x)[runLength],
                                                       float* const* y, int length, const float* heatValues, const Coefficients& k) noexcept
    {
        float gates[2][runLength];
        Saturator::ChannelState* states[] = { &suppressed[0].curve, &suppressed[1].curve };

        if (numChannels == 2)
            gatesOf<2> (states, x, gates, length, heatValues, k);
        else
            gatesOf<1> (states, x, gates, length, heatValues, k);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                y[c][i] = gates[c][i] * y[c][i];
    }
};
} // namespace tolva

#pragma GCC diagnostic pop
