// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Tape" model: v / sqrt (v^2 + 1) with v = (1 + heat / 2) u, with its last shaped value fed back into
// its input and a low-pass on its output. Its plain curve, the step through its memory, and its
// alias-suppressed form, which averages the curve over each step in closed form inside the same loop.

#include "dsp/Saturator.h"
#include "dsp/SaturatorLanes.h"

#include <algorithm>
#include <cmath>

namespace tolva
{
/** The Tape model's curve, shared by transfer and the audio path so that the visualizer draws what is
    heard, and its feedback and low-pass around the plain and the suppressed curve. */
struct TapeModel
{
    /** The memoryless curve at u = drive * x + bias / 2. */
    static float curve (float u, float heat) noexcept
    {
        const float v = (1.0f + 0.5f * heat) * u;
        return v / std::sqrt (v * v + 1.0f);
    }

    /** One sample through the plain curve and the channel's memory, from x = drive * sample. */
    static float step (float x, Saturator::ChannelState& state, float heat, float bias, float smoothing) noexcept
    {
        const float v = ((state.tapeShaped - x) * (0.05f + 0.2f * heat) + x + 0.5f * bias) * (1.0f + 0.5f * heat);
        const float y = v / std::sqrt (v * v + 1.0f);
        state.tapeShaped = y;
        state.tapeOutput += (y - state.tapeOutput) * smoothing;
        return state.tapeOutput;
    }

    /** Tape, in its own variable v = (1 + heat / 2) u: v / sqrt (v^2 + 1) integrates to sqrt (v^2 + 1), so the
        average over a step is (v1 + v0) / (sqrt (v1^2 + 1) + sqrt (v0^2 + 1)) exactly, with no cancellation at
        all; in float it is within 4e-7. */
    static float root (float v) noexcept
    {
        return std::sqrt (v * v + 1.0f);
    }

    /** The average of the memoryless curve over the step from u0 to u1. */
    static float averageOverStep (float u0, float u1, float heat) noexcept;

    /** An antiderivative of the memoryless curve, in double. */
    static double antiderivative (double u, float heat) noexcept;

    /** Tape's memory for the suppressed curve, one channel's, in locals while a run goes through it. */
    struct Loop
    {
        float shaped, output, lastV, lastRoot;
        bool valid;
    };

    /** Tape over a run for N channels side by side: each sample's input depends on the shape before it, so
        the channels are what runs in parallel. */
    template <int N>
    TOLVA_SATURATOR_INLINE static void suppressedRunOf (Loop* loops, const float (*x)[runLength], float* const* y, int length,
                                                        const float* heatValues, const float* biasValues, float smoothing) noexcept
    {
        Loop s[N];
        std::copy_n (loops, N, s);

        for (int i = 0; i < length; ++i)
        {
            const float h = heatValues[i], b = biasValues[i];
            const float pull = 0.05f + 0.2f * h, gain = 1.0f + 0.5f * h;

            for (int c = 0; c < N; ++c)
            {
                const float xi = x[c][i];
                const float v = ((s[c].shaped - xi) * pull + xi + 0.5f * b) * gain;
                const float r = root (v);
                const float v0 = s[c].valid ? s[c].lastV : v;
                const float root0 = s[c].valid ? s[c].lastRoot : r;
                s[c].shaped = (v + v0) / (r + root0);
                s[c].lastV = v;
                s[c].lastRoot = r;
                s[c].valid = true;
                s[c].output += (s[c].shaped - s[c].output) * smoothing;
                y[c][i] = s[c].output;
            }
        }

        std::copy_n (s, N, loops);
    }

    /** The suppressed curve over a run of one or two channels, from x = drive * sample, through each
        channel's suppressed memory. */
    TOLVA_SATURATOR_INLINE static void suppressedRun (Saturator::SuppressedState* states, int numChannels, const float (*x)[runLength],
                                                      float* const* y, int length, const float* heatValues, const float* biasValues,
                                                      float smoothing) noexcept
    {
        Loop loops[2];
        for (int c = 0; c < numChannels; ++c)
        {
            const auto& state = states[c];
            loops[c] = { state.curve.tapeShaped, state.curve.tapeOutput, state.tapeLastV, state.tapeLastRoot, state.tapeValid };
        }

        if (numChannels == 2)
            suppressedRunOf<2> (loops, x, y, length, heatValues, biasValues, smoothing);
        else
            suppressedRunOf<1> (loops, x, y, length, heatValues, biasValues, smoothing);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& state = states[c];
            state.curve.tapeShaped = loops[c].shaped;
            state.curve.tapeOutput = loops[c].output;
            state.tapeLastV = loops[c].lastV;
            state.tapeLastRoot = loops[c].lastRoot;
            state.tapeValid = loops[c].valid;
        }
    }
};
} // namespace tolva
