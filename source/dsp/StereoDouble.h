// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #define TOLVA_STEREO_DOUBLE_SSE2 1
 #include <emmintrin.h>
#else
 #define TOLVA_STEREO_DOUBLE_SSE2 0
#endif

#include <cmath>
#include <limits>

namespace tolva
{
/** One double per channel (lane 0 left, lane 1 right) with the arithmetic the filters need. With SSE2 both
    lanes go through one instruction; each lane's result is exactly the plain double result, so a filter
    written once on this type gives the same numbers as its one-channel scalar form. */
class StereoDouble
{
public:
    /** Both lanes 0. */
    StereoDouble() noexcept : StereoDouble (0.0) {}

    /** Both lanes the same value. */
    explicit StereoDouble (double both) noexcept : StereoDouble (both, both) {}

   #if TOLVA_STEREO_DOUBLE_SSE2
    StereoDouble (double left, double right) noexcept : v (_mm_set_pd (right, left)) {}

    /** The two samples of a frame, widened exactly. */
    static StereoDouble fromFloats (const float* left, const float* right) noexcept
    {
        return StereoDouble (_mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right))));
    }

    /** Rounds each lane to the nearest float and stores it. */
    void toFloats (float* left, float* right) const noexcept
    {
        const __m128 narrowed = _mm_cvtpd_ps (v);
        _mm_store_ss (left, narrowed);
        _mm_store_ss (right, _mm_shuffle_ps (narrowed, narrowed, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    /** One lane's value. */
    double operator[] (int lane) const noexcept
    {
        return lane == 0 ? _mm_cvtsd_f64 (v) : _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
    }

    /** Replaces one lane's value, the other stays. */
    void set (int lane, double value) noexcept
    {
        v = lane == 0 ? _mm_move_sd (v, _mm_set_sd (value)) : _mm_unpacklo_pd (v, _mm_set_sd (value));
    }

    friend StereoDouble operator+ (StereoDouble a, StereoDouble b) noexcept { return StereoDouble (_mm_add_pd (a.v, b.v)); }
    friend StereoDouble operator- (StereoDouble a, StereoDouble b) noexcept { return StereoDouble (_mm_sub_pd (a.v, b.v)); }
    friend StereoDouble operator* (StereoDouble a, StereoDouble b) noexcept { return StereoDouble (_mm_mul_pd (a.v, b.v)); }

    /** |x| per lane. */
    friend StereoDouble abs (StereoDouble a) noexcept { return StereoDouble (_mm_andnot_pd (_mm_set1_pd (-0.0), a.v)); }

    /** The larger per lane; neither may be NaN. */
    friend StereoDouble max (StereoDouble a, StereoDouble b) noexcept { return StereoDouble (_mm_max_pd (a.v, b.v)); }

    /** Per lane: NaN and infinities become 0, finite values are limited to -bound..bound. */
    friend StereoDouble finiteWithin (StereoDouble a, double bound) noexcept
    {
        const __m128d isFinite = _mm_cmplt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), a.v), _mm_set1_pd (std::numeric_limits<double>::infinity()));
        const __m128d finite = _mm_and_pd (isFinite, a.v);
        return StereoDouble (_mm_min_pd (_mm_max_pd (finite, _mm_set1_pd (-bound)), _mm_set1_pd (bound)));
    }

private:
    explicit StereoDouble (__m128d value) noexcept : v (value) {}

    __m128d v;
   #else
    StereoDouble (double left, double right) noexcept : lanes { left, right } {}

    static StereoDouble fromFloats (const float* left, const float* right) noexcept { return { (double) *left, (double) *right }; }

    void toFloats (float* left, float* right) const noexcept
    {
        *left = (float) lanes[0];
        *right = (float) lanes[1];
    }

    double operator[] (int lane) const noexcept { return lanes[lane]; }
    void set (int lane, double value) noexcept { lanes[lane] = value; }

    friend StereoDouble operator+ (StereoDouble a, StereoDouble b) noexcept { return { a.lanes[0] + b.lanes[0], a.lanes[1] + b.lanes[1] }; }
    friend StereoDouble operator- (StereoDouble a, StereoDouble b) noexcept { return { a.lanes[0] - b.lanes[0], a.lanes[1] - b.lanes[1] }; }
    friend StereoDouble operator* (StereoDouble a, StereoDouble b) noexcept { return { a.lanes[0] * b.lanes[0], a.lanes[1] * b.lanes[1] }; }

    friend StereoDouble abs (StereoDouble a) noexcept { return { std::abs (a.lanes[0]), std::abs (a.lanes[1]) }; }
    friend StereoDouble max (StereoDouble a, StereoDouble b) noexcept { return { a.lanes[0] > b.lanes[0] ? a.lanes[0] : b.lanes[0], a.lanes[1] > b.lanes[1] ? a.lanes[1] : b.lanes[1] }; }

    friend StereoDouble finiteWithin (StereoDouble a, double bound) noexcept
    {
        const auto limit = [bound] (double x) noexcept
        {
            if (! std::isfinite (x))
                return 0.0;
            return x < -bound ? -bound : (x > bound ? bound : x);
        };
        return { limit (a.lanes[0]), limit (a.lanes[1]) };
    }

private:
    double lanes[2];
   #endif
};
} // namespace tolva
