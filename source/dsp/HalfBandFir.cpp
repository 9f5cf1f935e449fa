#include "dsp/HalfBandFir.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TOLVA_HALF_BAND_SSE2 1
#else
 #define TOLVA_HALF_BAND_SSE2 0
#endif

namespace tolva
{
void HalfBandFir::setPairTaps (const float* pairTaps, int newNumPairs, float gain)
{
    numPairs = newNumPairs;
    taps.resize ((size_t) numPairs);

    for (int m = 0; m < numPairs; ++m)
        taps[(size_t) m] = pairTaps[m] * gain;
}

void HalfBandFir::processScalar (const float* x, float* y, int n) const noexcept
{
    const int span = getSpan();
    const float* g = taps.data();

    for (int i = 0; i < n; ++i)
    {
        const float* oldest = x + i - span;
        const float* newest = x + i;
        float sum = 0.0f;

        for (int m = 0; m < numPairs; ++m)
            sum += (oldest[m] + newest[-m]) * g[m];

        y[i] = sum;
    }
}

void HalfBandFir::process (const float* x, float* y, int n) const noexcept
{
   #if TOLVA_HALF_BAND_SSE2
    // Each lane is one output and adds its pairs in the scalar path's order, so the numbers are the same; four
    // registers of four outputs keep the adders busy while each sum waits for its previous step.
    const int span = getSpan();
    const float* g = taps.data();
    int i = 0;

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

    processScalar (x + i, y + i, n - i);
   #else
    processScalar (x, y, n);
   #endif
}
} // namespace tolva
