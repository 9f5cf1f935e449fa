// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/FractionalDelay.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TOLVA_FRACTIONAL_DELAY_SSE2 1
#else
 #define TOLVA_FRACTIONAL_DELAY_SSE2 0
#endif

namespace tolva
{
void FractionalDelay::setDelay (float delayInSamples) noexcept
{
    // From 1.618 on the framework's delay line would add a whole sample in front of the all-pass; the
    // oversampler never asks for that, so the range stops just short of it.
    delay = std::clamp (delayInSamples, 0.618f, std::nextafter (1.618f, 0.0f));

    // Split into whole and fraction and back, as the framework's delay line does, so the coefficient comes out
    // the same to the last bit.
    const float whole = std::floor (delay);
    float fraction = delay - whole;

    if (fraction < 0.618f && whole >= 1.0f)
        fraction += 1.0f;

    alpha = (1.0f - fraction) / (1.0f + fraction);
}

void FractionalDelay::reset() noexcept
{
    resetChannel (0);
    resetChannel (1);
}

void FractionalDelay::resetChannel (int channel) noexcept
{
    previousInput[channel] = 0.0f;
    previousOutput[channel] = 0.0f;
}

void FractionalDelay::process (int channel, float* samples, int n) noexcept
{
    float x1 = previousInput[channel], y1 = previousOutput[channel];

    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float y = x1 + alpha * (x - y1);
        samples[i] = y;
        x1 = x;
        y1 = y;
    }

    previousInput[channel] = x1;
    previousOutput[channel] = y1;
}

void FractionalDelay::processStereo (float* left, float* right, int n) noexcept
{
    int i = 0;

   #if TOLVA_FRACTIONAL_DELAY_SSE2
    // Lanes 0 and 1 carry the left and right channel through the same steps as the one-channel loop; the
    // recursion is one sample long, so only the two channels can share a register, four samples at a time.
    const __m128 a = _mm_set1_ps (alpha);
    __m128 x1 = _mm_setr_ps (previousInput[0], previousInput[1], 0.0f, 0.0f);
    __m128 y1 = _mm_setr_ps (previousOutput[0], previousOutput[1], 0.0f, 0.0f);

    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
        const __m128 pairs01 = _mm_unpacklo_ps (l, r), pairs23 = _mm_unpackhi_ps (l, r);
        const __m128 inputs[] = { pairs01, _mm_movehl_ps (pairs01, pairs01), pairs23, _mm_movehl_ps (pairs23, pairs23) };
        __m128 outputs[4];

        for (int k = 0; k < 4; ++k)
        {
            const __m128 y = _mm_add_ps (x1, _mm_mul_ps (a, _mm_sub_ps (inputs[k], y1)));
            outputs[k] = y;
            x1 = inputs[k];
            y1 = y;
        }

        const __m128 out01 = _mm_movelh_ps (outputs[0], outputs[1]), out23 = _mm_movelh_ps (outputs[2], outputs[3]);
        _mm_storeu_ps (left + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (right + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    float lanes[4];
    _mm_storeu_ps (lanes, x1);
    previousInput[0] = lanes[0];
    previousInput[1] = lanes[1];
    _mm_storeu_ps (lanes, y1);
    previousOutput[0] = lanes[0];
    previousOutput[1] = lanes[1];
   #endif

    process (0, left + i, n - i);
    process (1, right + i, n - i);
}
} // namespace tolva
