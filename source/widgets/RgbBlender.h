// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define TOLVA_VISUALIZER_SSE2 1
#else
 #define TOLVA_VISUALIZER_SSE2 0
#endif

#if TOLVA_VISUALIZER_SSE2 && defined (__GNUC__) && (defined (__x86_64__) || defined (__i386__))
 #include <immintrin.h>
 #define TOLVA_VISUALIZER_AVX2 1
#else
 #define TOLVA_VISUALIZER_AVX2 0
#endif

namespace tolva
{
/** Blends one solid colour over runs of bytes of an RGB bitmap, as the visualizer draws its cells.
    The arithmetic is the software renderer's own for a solid fill (PixelRGB::blend): each byte
    becomes the premultiplied source plus the old value times (256 - alpha) / 256, limited to 255
    (which a premultiplied source never reaches). An opaque colour simply replaces the pixels, which
    is what that blend gives too; a transparent one leaves them. Header-only, so the frame's inner
    loop keeps it inline. */
class RgbBlender
{
public:
    /** Lets runs be blended 32 bytes at a time where the processor has AVX2 (the default), or keeps
        them to 16 (SSE2), for tests and benchmarks to compare the two; either gives the same bytes.
        Message thread, not while anything blends. */
    static void allowWideVectors (bool allowed) noexcept { wideVectorsAllowed = allowed; }

    explicit RgbBlender (juce::Colour colour) noexcept
        : alpha ((std::uint32_t) colour.getAlpha()), keep ((std::uint16_t) (0x100u - alpha))
    {
        juce::PixelRGB source;
        source.set (colour.getPixelARGB()); // premultiplied, in the bitmap's byte order

        // The source repeated: sixteen bytes that start 16 * phase bytes after a pixel's first
        // byte are pattern + 16 * phase, for phase 0, 1, 2.
        for (int k = 0; k < patternSize; ++k)
            pattern[k] = reinterpret_cast<const std::uint8_t*> (&source)[k % 3];

       #if TOLVA_VISUALIZER_SSE2
        // The same for runs of 32 bytes, which start 32 * k bytes after a pixel's first byte, at
        // component 2k mod 3: their bytes are pattern + that component. Each run also as 16-bit
        // lanes the way the wide unpacking makes them, within each half: bytes 0-7 and 16-23,
        // then 8-15 and 24-31.
        const __m128i zero = _mm_setzero_si128();
        for (int phase = 0; phase < 3; ++phase)
        {
            const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pattern + 16 * phase));
            sourceBytes[phase] = bytes;
            sourceLow[phase] = _mm_unpacklo_epi8 (bytes, zero);
            sourceHigh[phase] = _mm_unpackhi_epi8 (bytes, zero);

            const __m128i first = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pattern + phase));
            const __m128i second = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pattern + phase + 16));
            auto* const wide = reinterpret_cast<__m128i*> (wideLanes[phase]);
            _mm_store_si128 (wide + 0, first);
            _mm_store_si128 (wide + 1, second);
            _mm_store_si128 (wide + 2, _mm_unpacklo_epi8 (first, zero));
            _mm_store_si128 (wide + 3, _mm_unpacklo_epi8 (second, zero));
            _mm_store_si128 (wide + 4, _mm_unpackhi_epi8 (first, zero));
            _mm_store_si128 (wide + 5, _mm_unpackhi_epi8 (second, zero));
        }
        keepLanes = _mm_set1_epi16 ((short) keep);
       #endif
    }

    bool isTransparent() const noexcept { return alpha == 0; }

    /** Blends the rectangle, clipped to the bitmap. */
    void fill (juce::Image::BitmapData& pixels, int x, int y, int w, int h) const noexcept
    {
        jassert (pixels.pixelFormat == juce::Image::RGB && pixels.pixelStride == 3);

        const int x0 = juce::jmax (0, x), x1 = juce::jmin (pixels.width, x + w);
        const int y0 = juce::jmax (0, y), y1 = juce::jmin (pixels.height, y + h);

        if (x0 >= x1 || y0 >= y1 || alpha == 0)
            return;

        blendRect (pixels.getPixelPointer (x0, y0), pixels.lineStride, (x1 - x0) * 3, y1 - y0, pixels.data + pixels.size);
    }

    /** Blends `numBytes` bytes from `topLeft` (which starts a pixel) in each of `numRows` rows
        `stride` bytes apart. Up to 15 bytes after each run, but never at or past `end`, may be
        read and written back unchanged. */
    void blendRect (std::uint8_t* topLeft, int stride, int numBytes, int numRows, const std::uint8_t* end) const noexcept
    {
        if (alpha == 0 || numBytes <= 0)
            return;

       #if TOLVA_VISUALIZER_AVX2
        if (hasAvx2 && wideVectorsAllowed)
            return blendRectAvx2 (topLeft, stride, numBytes, numRows, end);
       #endif

       #if TOLVA_VISUALIZER_SSE2
        // Sixteen bytes at a time; the last, partial run is worked on whole where the bitmap
        // continues past it, and the bytes beyond the run are written back unchanged. A byte in
        // the high half of a 16-bit lane is the byte times 256, so the high half of its product
        // with (256 - alpha) is the byte times (256 - alpha) / 256, rounded down.
        const int fullRuns = numBytes / 16, tail = numBytes % 16, tailPhase = fullRuns % 3;
        const __m128i zero = _mm_setzero_si128();
        const __m128i inside = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (firstBytesMask + 16 - tail));

        const auto blended = [&] (__m128i old, int phase) noexcept
        {
            const __m128i lo = _mm_mulhi_epu16 (_mm_unpacklo_epi8 (zero, old), keepLanes);
            const __m128i hi = _mm_mulhi_epu16 (_mm_unpackhi_epi8 (zero, old), keepLanes);
            return _mm_packus_epi16 (_mm_add_epi16 (lo, sourceLow[phase]), _mm_add_epi16 (hi, sourceHigh[phase]));
        };

        // The rows whose last, partial run can be worked on whole, before the image ends.
        int wholeRows = numRows;
        while (tail != 0 && wholeRows > 0 && topLeft + (wholeRows - 1) * stride + 16 * fullRuns + 16 > end)
            --wholeRows;

        // A cell's halo or core at the display's scales: at most two whole runs and a partial one,
        // of phases 0, 1 and then fullRuns mod 3, with every value in registers.
        if (fullRuns <= 2 && wholeRows == numRows)
        {
            const __m128i lo0 = sourceLow[0], hi0 = sourceHigh[0], lo1 = sourceLow[1], hi1 = sourceHigh[1];
            const __m128i loT = sourceLow[tailPhase], hiT = sourceHigh[tailPhase];
            const __m128i bytes0 = sourceBytes[0], bytes1 = sourceBytes[1], bytesT = sourceBytes[tailPhase];
            const __m128i keepFactor = keepLanes;
            const bool opaque = alpha == 255;

            const auto blend = [&] (__m128i old, __m128i lo16, __m128i hi16, __m128i bytes) noexcept
            {
                if (opaque)
                    return bytes;

                const __m128i lo = _mm_mulhi_epu16 (_mm_unpacklo_epi8 (zero, old), keepFactor);
                const __m128i hi = _mm_mulhi_epu16 (_mm_unpackhi_epi8 (zero, old), keepFactor);
                return _mm_packus_epi16 (_mm_add_epi16 (lo, lo16), _mm_add_epi16 (hi, hi16));
            };

            for (auto* d = topLeft; d != topLeft + numRows * stride; d += stride)
            {
                if (fullRuns > 0)
                {
                    auto* const at = reinterpret_cast<__m128i*> (d);
                    _mm_storeu_si128 (at, blend (_mm_loadu_si128 (at), lo0, hi0, bytes0));
                }

                if (fullRuns > 1)
                {
                    auto* const at = reinterpret_cast<__m128i*> (d + 16);
                    _mm_storeu_si128 (at, blend (_mm_loadu_si128 (at), lo1, hi1, bytes1));
                }

                if (tail != 0)
                {
                    auto* const at = reinterpret_cast<__m128i*> (d + 16 * fullRuns);
                    const __m128i old = _mm_loadu_si128 (at);
                    const __m128i result = blend (old, loT, hiT, bytesT);
                    _mm_storeu_si128 (at, _mm_or_si128 (_mm_and_si128 (inside, result), _mm_andnot_si128 (inside, old)));
                }
            }

            return;
        }

        for (int row = 0; row < numRows; ++row)
        {
            auto* const d = topLeft + row * stride;

            for (int k = 0, phase = 0; k < fullRuns; ++k, phase = phase == 2 ? 0 : phase + 1)
            {
                auto* const at = reinterpret_cast<__m128i*> (d + 16 * k);
                _mm_storeu_si128 (at, alpha == 255 ? sourceBytes[phase] : blended (_mm_loadu_si128 (at), phase));
            }

            if (tail == 0)
                continue;

            auto* const last = d + 16 * fullRuns;

            if (row < wholeRows)
            {
                auto* const at = reinterpret_cast<__m128i*> (last);
                const __m128i old = _mm_loadu_si128 (at);
                const __m128i result = alpha == 255 ? sourceBytes[tailPhase] : blended (old, tailPhase);
                _mm_storeu_si128 (at, _mm_or_si128 (_mm_and_si128 (inside, result), _mm_andnot_si128 (inside, old)));
            }
            else
            {
                for (int j = 0; j < tail; ++j)
                    last[j] = mix (16 * tailPhase + j, last[j]);
            }
        }
       #else
        juce::ignoreUnused (end);

        for (int row = 0; row < numRows; ++row)
            for (int j = 0; j < numBytes; ++j)
                topLeft[row * stride + j] = mix (j % 48, topLeft[row * stride + j]);
       #endif
    }

private:
    static constexpr int patternSize = 64;

   #if TOLVA_VISUALIZER_AVX2
    /** blendRect thirty-two bytes at a time, with the same numbers. A run of 32 bytes that starts
        32 * k bytes after a pixel's first byte starts at component 2k mod 3, its bytes at pattern + that. */
    __attribute__ ((target ("avx2"))) void blendRectAvx2 (std::uint8_t* topLeft, int stride, int numBytes, int numRows,
                                                         const std::uint8_t* end) const noexcept
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i keep16 = _mm256_set1_epi16 ((short) keep);
        const auto* const source = reinterpret_cast<const __m256i*> (wideLanes[0]);
        const auto* const sourceLo = reinterpret_cast<const __m256i*> (wideLanes[0]) + 1;
        const auto* const sourceHi = reinterpret_cast<const __m256i*> (wideLanes[0]) + 2;

        const int fullRuns = numBytes / 32, tail = numBytes % 32;
        const __m256i inside = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (firstBytesMask32 + 32 - tail));
        const int tailPhase = (2 * fullRuns) % 3;

        // Each byte in the high half of a 16-bit lane is the byte times 256, so the high half of
        // its product with (256 - alpha) is the byte times (256 - alpha) / 256, rounded down. The
        // unpacking works within each half of the register and the packing undoes it there, so the
        // bytes come back in their order.
        const auto blended = [&] (__m256i old, int phase) __attribute__ ((target ("avx2")))
        {
            const __m256i lo = _mm256_mulhi_epu16 (_mm256_unpacklo_epi8 (zero, old), keep16);
            const __m256i hi = _mm256_mulhi_epu16 (_mm256_unpackhi_epi8 (zero, old), keep16);
            return _mm256_packus_epi16 (_mm256_add_epi16 (lo, _mm256_load_si256 (sourceLo + 3 * phase)),
                                        _mm256_add_epi16 (hi, _mm256_load_si256 (sourceHi + 3 * phase)));
        };

        // The rows whose last, partial run can be worked on whole, before the image ends.
        int wholeRows = numRows;
        while (tail != 0 && wholeRows > 0 && topLeft + (wholeRows - 1) * stride + 32 * fullRuns + 32 > end)
            --wholeRows;

        // A cell's halo or core at the display's scales: at most one whole run and a partial one,
        // with every value in registers.
        if (fullRuns <= 1 && wholeRows == numRows)
        {
            const __m256i first = _mm256_load_si256 (source), firstLo = _mm256_load_si256 (sourceLo),
                          firstHi = _mm256_load_si256 (sourceHi);
            const __m256i last = _mm256_load_si256 (source + 3 * tailPhase), lastLo = _mm256_load_si256 (sourceLo + 3 * tailPhase),
                          lastHi = _mm256_load_si256 (sourceHi + 3 * tailPhase);
            const auto blend = [&] (__m256i old, __m256i lo16, __m256i hi16) __attribute__ ((target ("avx2")))
            {
                const __m256i lo = _mm256_mulhi_epu16 (_mm256_unpacklo_epi8 (zero, old), keep16);
                const __m256i hi = _mm256_mulhi_epu16 (_mm256_unpackhi_epi8 (zero, old), keep16);
                return _mm256_packus_epi16 (_mm256_add_epi16 (lo, lo16), _mm256_add_epi16 (hi, hi16));
            };
            const int tailOffset = 32 * fullRuns;

            if (alpha == 255)
            {
                for (auto* d = topLeft; d != topLeft + numRows * stride; d += stride)
                {
                    if (fullRuns != 0)
                        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (d), first);

                    if (tail != 0)
                    {
                        auto* const at = reinterpret_cast<__m256i*> (d + tailOffset);
                        _mm256_storeu_si256 (at, _mm256_blendv_epi8 (_mm256_loadu_si256 (at), last, inside));
                    }
                }
            }
            else
            {
                for (auto* d = topLeft; d != topLeft + numRows * stride; d += stride)
                {
                    if (fullRuns != 0)
                    {
                        auto* const at = reinterpret_cast<__m256i*> (d);
                        _mm256_storeu_si256 (at, blend (_mm256_loadu_si256 (at), firstLo, firstHi));
                    }

                    if (tail != 0)
                    {
                        auto* const at = reinterpret_cast<__m256i*> (d + tailOffset);
                        const __m256i old = _mm256_loadu_si256 (at);
                        _mm256_storeu_si256 (at, _mm256_blendv_epi8 (old, blend (old, lastLo, lastHi), inside));
                    }
                }
            }

            juce::ignoreUnused (first, last);
            return;
        }

        for (int row = 0; row < numRows; ++row)
        {
            auto* const d = topLeft + row * stride;

            for (int k = 0, phase = 0; k < fullRuns; ++k, phase = phase == 0 ? 2 : phase - 1)
            {
                auto* const at = reinterpret_cast<__m256i*> (d + 32 * k);
                _mm256_storeu_si256 (at, alpha == 255 ? _mm256_load_si256 (source + 3 * phase)
                                                      : blended (_mm256_loadu_si256 (at), phase));
            }

            if (tail == 0)
                continue;

            auto* const last = d + 32 * fullRuns;

            if (row < wholeRows)
            {
                auto* const at = reinterpret_cast<__m256i*> (last);
                const __m256i old = _mm256_loadu_si256 (at);
                const __m256i result = alpha == 255 ? _mm256_load_si256 (source + 3 * tailPhase) : blended (old, tailPhase);
                _mm256_storeu_si256 (at, _mm256_blendv_epi8 (old, result, inside));
            }
            else
            {
                for (int j = 0; j < tail; ++j)
                    last[j] = mix (tailPhase + j, last[j]);
            }
        }
    }

    // Loaded from firstBytesMask32 + 32 - n: thirty-two bytes whose first n are all ones.
    alignas (32) static constexpr std::uint8_t firstBytesMask32[64] = {
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
   #endif

    std::uint8_t mix (int k, std::uint8_t d) const noexcept
    {
        // Cannot exceed 255 for a premultiplied source; limited all the same, as the renderer does.
        return alpha == 255 ? pattern[k]
                            : (std::uint8_t) juce::jmin (255, pattern[k] + ((d * keep) >> 8));
    }

   #if TOLVA_VISUALIZER_SSE2
    // Loaded from firstBytesMask + 16 - n: sixteen bytes whose first n are all ones.
    alignas (16) static constexpr std::uint8_t firstBytesMask[32] = { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                                     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
    __m128i sourceBytes[3] {}, sourceLow[3] {}, sourceHigh[3] {};
    __m128i keepLanes {};

    // Per phase, three 32-byte runs: the bytes, their low and their high 16-bit lanes.
    alignas (32) std::uint8_t wideLanes[3][96] {};
   #endif

   #if TOLVA_VISUALIZER_AVX2
    // Asked once, when the library is loaded; its features are read first, because this runs among
    // the loaded library's own initialisers.
    static inline const bool hasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
   #endif

    static inline bool wideVectorsAllowed = true;

    std::uint32_t alpha = 0;
    std::uint16_t keep = 0x100;
    std::uint8_t pattern[patternSize] {};
};
} // namespace tolva
