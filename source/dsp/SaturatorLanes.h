// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Saturator and its five models share to run in vectors: the switches for the compiler's vector
// types and AVX2, the inlining that keeps every vector inside the function compiled for its width, float
// lanes for the plain curves, the length of the runs the audio path works in, and log cosh on DoubleLanes.

#include "dsp/DoubleLanes.h"

#include <cstdint>

#if defined (__GNUC__)
 #define TOLVA_SATURATOR_VECTORS 1
#else
 #define TOLVA_SATURATOR_VECTORS 0
#endif

#if TOLVA_SATURATOR_VECTORS && (defined (__x86_64__) || defined (__i386__))
 #define TOLVA_SATURATOR_AVX2 1
#else
 #define TOLVA_SATURATOR_AVX2 0
#endif

// Whatever runs in vectors is inlined all the way into the function compiled for each width, so no AVX
// vector ever crosses a call; the compiler's note that one would change the calling convention does not
// apply.
#if TOLVA_SATURATOR_VECTORS
 #define TOLVA_SATURATOR_INLINE __attribute__ ((always_inline)) inline
#else
 #define TOLVA_SATURATOR_INLINE inline
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolva
{
/** The audio path works in runs of up to this many samples. */
constexpr int runLength = 64;

/** The most double lanes a suppressed curve runs in (AVX2); the inputs it reads come padded by as many. */
constexpr int maximumLanes = 4;

#if TOLVA_SATURATOR_VECTORS
/** W floats side by side in the compiler's vector types, and W 32-bit integers to work on their bits. */
template <int W>
struct FloatLanes
{
    typedef float F __attribute__ ((vector_size (W * 4)));
    typedef std::int32_t I __attribute__ ((vector_size (W * 4)));
};
#endif

/** log cosh z from a = |z| and e = e^(-2a): a - ln 2 + log (1 + e), within about 2e-16. */
template <class L>
TOLVA_SATURATOR_INLINE typename L::D logCosh (typename L::D a, typename L::D e) noexcept
{
    constexpr double ln2 = 0.69314718055994530942;
    return (a - ln2) + LaneMaths<L>::log1pUnit (e);
}
} // namespace tolva

#pragma GCC diagnostic pop
