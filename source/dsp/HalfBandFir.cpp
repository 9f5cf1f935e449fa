// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/HalfBandFir.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <immintrin.h>
 #define TOLVA_HALF_BAND_SSE2 1
#else
 #define TOLVA_HALF_BAND_SSE2 0
#endif

// The AVX path is compiled for that instruction set alone and only run where the processor has it, so the
// rest of the build keeps its baseline.
#if TOLVA_HALF_BAND_SSE2 && defined(__GNUC__)
 #define TOLVA_HALF_BAND_AVX 1
#else
 #define TOLVA_HALF_BAND_AVX 0
#endif

namespace tolva
{
namespace
{
    /** Outputs [from, n) one at a time. */
    void processScalar (const float* g, int numPairs, const float* x, float* y, int from, int n) noexcept
    {
        const int span = 2 * numPairs - 1;

        for (int i = from; i < n; ++i)
        {
            const float* oldest = x + i - span;
            const float* newest = x + i;
            float sum = 0.0f;

            for (int m = 0; m < numPairs; ++m)
                sum += (oldest[m] + newest[-m]) * g[m];

            y[i] = sum;
        }
    }

   #if TOLVA_HALF_BAND_SSE2
    /** Outputs [from, n) four at a time, as far as whole registers go; returns where it stopped. Four registers
        keep the adders busy while each sum waits for its previous step. */
    int processSse2 (const float* g, int numPairs, const float* x, float* y, int from, int n) noexcept
    {
        const int span = 2 * numPairs - 1;
        int i = from;

        for (; i + 16 <= n; i += 16)
        {
            const float* oldest = x + i - span;
            const float* newest = x + i;
            __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps(), sum2 = _mm_setzero_ps(), sum3 = _mm_setzero_ps();

            for (int m = 0; m < numPairs; ++m)
            {
                const __m128 tap = _mm_set1_ps (g[m]);
                const float* a = oldest + m;
                const float* b = newest - m;
                sum0 = _mm_add_ps (sum0, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a),      _mm_loadu_ps (b)),      tap));
                sum1 = _mm_add_ps (sum1, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a + 4),  _mm_loadu_ps (b + 4)),  tap));
                sum2 = _mm_add_ps (sum2, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a + 8),  _mm_loadu_ps (b + 8)),  tap));
                sum3 = _mm_add_ps (sum3, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a + 12), _mm_loadu_ps (b + 12)), tap));
            }

            _mm_storeu_ps (y + i,      sum0);
            _mm_storeu_ps (y + i + 4,  sum1);
            _mm_storeu_ps (y + i + 8,  sum2);
            _mm_storeu_ps (y + i + 12, sum3);
        }

        for (; i + 4 <= n; i += 4)
        {
            const float* oldest = x + i - span;
            const float* newest = x + i;
            __m128 sum = _mm_setzero_ps();

            for (int m = 0; m < numPairs; ++m)
                sum = _mm_add_ps (sum, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (oldest + m), _mm_loadu_ps (newest - m)),
                                                   _mm_set1_ps (g[m])));

            _mm_storeu_ps (y + i, sum);
        }

        return i;
    }
   #endif

   #if TOLVA_HALF_BAND_AVX
    /** Outputs [from, n) eight at a time, as far as whole registers go; returns where it stopped. Multiply and
        add stay separate instructions (no fused multiply-add), so each lane rounds as the scalar path does. */
    __attribute__ ((target ("avx"))) int processAvx (const float* g, int numPairs, const float* x, float* y, int from, int n) noexcept
    {
        const int span = 2 * numPairs - 1;
        int i = from;

        for (; i + 32 <= n; i += 32)
        {
            const float* oldest = x + i - span;
            const float* newest = x + i;
            __m256 sum0 = _mm256_setzero_ps(), sum1 = _mm256_setzero_ps(), sum2 = _mm256_setzero_ps(), sum3 = _mm256_setzero_ps();

            for (int m = 0; m < numPairs; ++m)
            {
                const __m256 tap = _mm256_set1_ps (g[m]);
                const float* a = oldest + m;
                const float* b = newest - m;
                sum0 = _mm256_add_ps (sum0, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a),      _mm256_loadu_ps (b)),      tap));
                sum1 = _mm256_add_ps (sum1, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a + 8),  _mm256_loadu_ps (b + 8)),  tap));
                sum2 = _mm256_add_ps (sum2, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a + 16), _mm256_loadu_ps (b + 16)), tap));
                sum3 = _mm256_add_ps (sum3, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a + 24), _mm256_loadu_ps (b + 24)), tap));
            }

            _mm256_storeu_ps (y + i,      sum0);
            _mm256_storeu_ps (y + i + 8,  sum1);
            _mm256_storeu_ps (y + i + 16, sum2);
            _mm256_storeu_ps (y + i + 24, sum3);
        }

        for (; i + 8 <= n; i += 8)
        {
            const float* oldest = x + i - span;
            const float* newest = x + i;
            __m256 sum = _mm256_setzero_ps();

            for (int m = 0; m < numPairs; ++m)
                sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (oldest + m), _mm256_loadu_ps (newest - m)),
                                                         _mm256_set1_ps (g[m])));

            _mm256_storeu_ps (y + i, sum);
        }

        // Leave the upper halves clean for SSE code that follows.
        _mm256_zeroupper();
        return i;
    }
   #endif
} // namespace

bool HalfBandFir::isAvailable (Instructions instructions) noexcept
{
    switch (instructions)
    {
        case Instructions::scalar: return true;
        case Instructions::sse2:   return TOLVA_HALF_BAND_SSE2 != 0;
        case Instructions::avx:
           #if TOLVA_HALF_BAND_AVX
            // Inside a plug-in loaded at run time the processor may not have been asked yet; asking again is cheap.
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx") != 0;
           #else
            return false;
           #endif
    }

    return false;
}

void HalfBandFir::setPairTaps (const float* pairTaps, int newNumPairs, float gain)
{
    numPairs = newNumPairs;
    taps.resize ((size_t) numPairs);

    for (int m = 0; m < numPairs; ++m)
        taps[(size_t) m] = pairTaps[m] * gain;

    fastest = isAvailable (Instructions::avx) ? Instructions::avx
            : isAvailable (Instructions::sse2) ? Instructions::sse2
                                               : Instructions::scalar;
}

void HalfBandFir::processWith (Instructions instructions, const float* x, float* y, int n) const noexcept
{
    const float* g = taps.data();
    int i = 0;

   #if TOLVA_HALF_BAND_AVX
    // The processor was asked once, when the taps were set: `fastest` is AVX only where it has it.
    if (instructions == Instructions::avx && fastest == Instructions::avx)
        i = processAvx (g, numPairs, x, y, i, n);
   #endif

   #if TOLVA_HALF_BAND_SSE2
    if (instructions != Instructions::scalar)
        i = processSse2 (g, numPairs, x, y, i, n);
   #endif

    processScalar (g, numPairs, x, y, i, n);
}
} // namespace tolva
