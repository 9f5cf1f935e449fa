// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PixelVisualizer.h"

#include "dsp/Saturator.h"
#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace tolva
{
namespace
{
    constexpr int centreRow = 24;

    // SPECTRUM reads the host's rate, or 44.1 kHz before one is known.
    double spectrumRate (double hostRate) noexcept
    {
        return hostRate > 0.0 ? hostRate : 44100.0;
    }

    // Its log scale runs from 30 Hz to half the rate, at most 20 kHz: the top over the bottom.
    float spectrumRatio (double rate) noexcept
    {
        return (float) juce::jmin (rate * 0.5, 20000.0) / 30.0f;
    }

    // Rounds a row position (already scaled to 0..47) and keeps it on the grid. The position is
    // limited before rounding, so a wild sample cannot overflow the integer conversion.
    int rowFromPosition (float position) noexcept
    {
        return juce::jlimit (0, PixelVisualizer::rows - 1,
                             juce::roundToInt (juce::jlimit (-1.0f, (float) PixelVisualizer::rows, position)));
    }

   #if defined (__SSE2__) || defined (_M_X64)
    #define TOLVA_VISUALIZER_SSE2 1
   #else
    #define TOLVA_VISUALIZER_SSE2 0
   #endif

   #if TOLVA_VISUALIZER_SSE2 && defined (__GNUC__) && (defined (__x86_64__) || defined (__i386__))
    #define TOLVA_VISUALIZER_AVX2 1

    // Asked once, when the library is loaded; its features are read first, because this runs among
    // the loaded library's own initialisers.
    const bool hasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
   #else
    #define TOLVA_VISUALIZER_AVX2 0
   #endif

    bool wideVectorsAllowed = true;

    // Blends one solid colour over runs of bytes of an RGB bitmap. The arithmetic is the software
    // renderer's own for a solid fill (PixelRGB::blend): each byte becomes the premultiplied source
    // plus the old value times (256 - alpha) / 256, limited to 255 (which a premultiplied source never
    // reaches). An opaque colour simply replaces the pixels, which is what that blend gives too; a
    // transparent one leaves them.
    class RgbBlender
    {
    public:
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

        std::uint32_t alpha = 0;
        std::uint16_t keep = 0x100;
        std::uint8_t pattern[patternSize] {};
    };

    // The framework's float-to-alpha conversion, as juce::Colour::withAlpha (float) makes it.
    std::uint8_t alphaByte (float a) noexcept
    {
        return a <= 0.0f ? 0 : (a >= 1.0f ? 255 : (std::uint8_t) juce::roundToInt (a * 255.0f));
    }

    // Floor division, for grid positions that may lie above or left of the image.
    int floorDiv (int a, int b) noexcept
    {
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    }
}

/** What a frame's cells are drawn with: a blender for every kind and alpha, made once on first use
    (making one costs as much as blending a few cells), the lit cells of the frame being drawn, and
    what each pixel row of the frame image holds. */
struct PixelVisualizer::CellBlends
{
    static constexpr int numKinds = 6;

    const RgbBlender& blender (std::uint8_t kind, std::uint8_t alpha)
    {
        const auto index = (size_t) (juce::jmin ((int) kind, numKinds - 1) * 256 + alpha);

        auto& b = blenders[index];

        if (b == nullptr)
            b = std::make_unique<RgbBlender> (kindColour (kind).withAlpha (alpha));

        return *b;
    }

    /** A lit cell of the frame: its left edge in physical pixels (may be negative), its bloom (null
        for none) and its core, and whether the core hides whatever lies under it. */
    struct Cell
    {
        int x;
        const RgbBlender* bloom;
        const RgbBlender* core;
        bool opaqueCore;
    };

    /** Sizes the lists for a grid of `numColumns` columns; keeps the blenders made. */
    void setColumns (int numColumns)
    {
        cells.resize ((size_t) rows);
        for (auto& list : cells)
            list.reserve ((size_t) numColumns);

        bloomFirst.resize ((size_t) rows);
        bloomLast.resize ((size_t) rows);
        coreFirst.resize ((size_t) rows);
        coreLast.resize ((size_t) rows);
    }

    /** Marks every pixel row of an image `height` rows high as holding anything: the next frame
        writes each one whole. */
    void forgetFrame (int height)
    {
        touchedFirst.assign ((size_t) height, 0);
        touchedLast.assign ((size_t) height, std::numeric_limits<int>::max());
    }

    std::vector<std::unique_ptr<RgbBlender>> blenders = std::vector<std::unique_ptr<RgbBlender>> ((size_t) (numKinds * 256));
    RgbBlender scanline { juce::Colour (0x33000000) };

    // Per grid row: its lit cells left to right, and the pixel columns its blooms and its cores span.
    std::vector<std::vector<Cell>> cells;
    std::vector<int> bloomFirst, bloomLast, coreFirst, coreLast;

    // Per pixel row of the frame image: the bytes the frame drew cells into, other than the base with
    // its scanline (the rest still hold that, and the next frame need not copy them).
    std::vector<int> touchedFirst, touchedLast;
};

PixelVisualizer::PixelVisualizer (TolvaAudioProcessor& processorToShow)
    : processor (processorToShow),
      inputRing ((size_t) ringSize, 0.0f),
      outputRing ((size_t) ringSize, 0.0f),
      fifoInput ((size_t) fifoReadSize, 0.0f),
      fifoOutput ((size_t) fifoReadSize, 0.0f),
      fftData ((size_t) (2 * fftSize), 0.0f),
      cellBlends (std::make_unique<CellBlends>()),
      captionFont (makeFont (10.5f, 0.32f)),
      guideFont (makeFont (9.0f, 0.32f))
{
    // The labels and their font never change: they are measured here, not on every SPECTRUM paint.
    for (size_t i = 0; i < guideLabelWidths.size(); ++i)
        guideLabelWidths[i] = guideFont.getStringWidthFloat (guideLabels[i]) + 1.0f;

    window.ensureStorageAllocated (fftSize);

    for (int i = 0; i < fftSize; ++i)
    {
        const float c = std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (fftSize - 1));
        window.add ((float) (0.5 - 0.5 * (double) c));
    }

    setColumns (128);
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Visualizer");
    startTimer (16);
}

PixelVisualizer::~PixelVisualizer() = default;

void PixelVisualizer::allowWideVectors (bool allowed) noexcept
{
    wideVectorsAllowed = allowed;
}

//==============================================================================
void PixelVisualizer::setColumns (int numColumns)
{
    columns = juce::jmax (numColumns, minimumColumns);
    cellLevel.assign ((size_t) (columns * rows), 0.0f);
    cellKind.assign ((size_t) (columns * rows), (std::uint8_t) Empty);
    barLevel.assign ((size_t) columns, 0.0f);
    barPeak.assign ((size_t) columns, 0.0f);
    barPeakVelocity.assign ((size_t) columns, 0.0f);
    barPeakHold.assign ((size_t) columns, 0);
    cellBlends->setColumns (columns);
}

void PixelVisualizer::plotCell (int column, int row, float level, std::uint8_t kind) noexcept
{
    if (column < 0 || column >= columns || row < 0 || row >= rows || ! (level > 0.0f))
        return;

    const auto index = (size_t) (column + row * columns);

    if (level >= cellLevel[index])
    {
        cellLevel[index] = juce::jmin (level, 1.0f);
        cellKind[index] = kind;
    }
}

void PixelVisualizer::plotSpan (int column, int rowA, int rowB, float level, std::uint8_t kind) noexcept
{
    for (int row = juce::jmin (rowA, rowB), last = juce::jmax (rowA, rowB); row <= last; ++row)
        plotCell (column, row, level, kind);
}

float PixelVisualizer::getCellLevel (int column, int row) const noexcept
{
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return 0.0f;

    return cellLevel[(size_t) (column + row * columns)];
}

std::uint8_t PixelVisualizer::getCellKind (int column, int row) const noexcept
{
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return Empty;

    return cellKind[(size_t) (column + row * columns)];
}

float PixelVisualizer::getBarLevel (int column) const noexcept
{
    return juce::isPositiveAndBelow (column, columns) ? barLevel[(size_t) column] : 0.0f;
}

void PixelVisualizer::setModeTooltips (const juce::StringArray& tooltips)
{
    modeTooltips = tooltips;
}

juce::String PixelVisualizer::getTooltip()
{
    if (const auto& modeTip = modeTooltips[mode]; modeTip.isNotEmpty())
        return modeTip;

    return SettableTooltipClient::getTooltip();
}

juce::String PixelVisualizer::modeName() const
{
    switch (mode)
    {
        case Curve:    return "CURVE";
        case Spectrum: return "SPECTRUM";
        case Scope:    return "SCOPE";
        default:       return {};
    }
}

juce::String PixelVisualizer::rightCaptionText() const
{
    const int model = (int) processor.readParameterSafely ("model");
    juce::String text = juce::isPositiveAndBelow (model, modelChoices.size()) ? modelChoices[model].toUpperCase()
                                                                               : juce::String();
    text << "   DRIVE ";

    if (auto* drive = processor.apvts.getParameter ("drive"))
        text << drive->getText (drive->convertTo0to1 (processor.readParameterSafely ("drive")), 1024);

    return text;
}

juce::Colour PixelVisualizer::kindColour (std::uint8_t kind) noexcept
{
    switch (kind)
    {
        case Trace:     return Palette::accentLight;
        case Secondary: return Palette::textDim;
        case Hot:       return Palette::hot;
        case Grid:      return Palette::outline.brighter (0.25f);
        case Bright:    return Palette::textBright;
        case Empty:
        default:        return juce::Colour (0x00000000);
    }
}

//==============================================================================
void PixelVisualizer::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    mode = (mode + 1) % 3;
    std::fill (cellLevel.begin(), cellLevel.end(), 0.0f);
    idleTicks = 0;
    requestRepaint();
}

void PixelVisualizer::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

void PixelVisualizer::timerCallback()
{
    pullSamples();
    decayCells();
    renderMode();

    bool active = activity > 0.0f;

    if (! active && mode != Curve)
    {
        for (size_t i = 0; i < cellLevel.size() && ! active; ++i)
            active = cellLevel[i] > 0.0f && cellKind[i] != Grid;
    }

    // Read as the audio thread reads them, so a NaN that a host pushed in shows the default, as it sounds.
    const std::array<float, 4> parameters { { processor.readParameterSafely ("model"),
                                              processor.readParameterSafely ("drive"),
                                              processor.readParameterSafely ("heat"),
                                              processor.readParameterSafely ("bias") } };

    if (active || parameters != lastParameters)
    {
        lastParameters = parameters;
        idleTicks = 0;
        requestRepaint();
    }
    else if (++idleTicks <= idleRepaintTicks)
    {
        requestRepaint();
    }
}

void PixelVisualizer::pullSamples() noexcept
{
    auto& fifo = processor.displayFifo;
    float peak = 0.0f;

    for (;;)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (fifoReadSize, start1, size1, start2, size2);

        if (size1 > 0)
        {
            std::memcpy (fifoInput.data(), processor.displayInput + start1, (size_t) size1 * sizeof (float));
            std::memcpy (fifoOutput.data(), processor.displayOutput + start1, (size_t) size1 * sizeof (float));
        }

        if (size2 > 0)
        {
            std::memcpy (fifoInput.data() + size1, processor.displayInput + start2, (size_t) size2 * sizeof (float));
            std::memcpy (fifoOutput.data() + size1, processor.displayOutput + start2, (size_t) size2 * sizeof (float));
        }

        const int total = size1 + size2;
        fifo.finishedRead (total);

        if (total == 0)
            break;

        for (int i = 0; i < total; ++i)
        {
            const float in = fifoInput[(size_t) i], out = fifoOutput[(size_t) i];
            inputRing[(size_t) ringWritePos] = in;
            outputRing[(size_t) ringWritePos] = out;
            ringWritePos = (ringWritePos + 1) & ringMask;
            peak = juce::jmax (peak, std::abs (in), std::abs (out));
        }
    }

    if (peak > 0.001f)
        activity = juce::jmin (activity + 0.2f, 1.0f);
    else if (activity < 0.003f)
        activity = 0.0f;
    else
        activity *= 0.94f;

    drivePeak = juce::jmax (drivePeak * 0.85f, processor.saturationInputPeak.exchange (0.0f));
}

void PixelVisualizer::decayCells() noexcept
{
    for (auto& level : cellLevel)
        level = level < 0.02f ? 0.0f : level * 0.6f;
}

void PixelVisualizer::renderMode() noexcept
{
    switch (mode)
    {
        case Curve:    renderCurve(); break;
        case Spectrum: renderSpectrum(); break;
        case Scope:    renderScope(); break;
        default:       break;
    }
}

//==============================================================================
void PixelVisualizer::renderCurve() noexcept
{
    const int c = columns;
    const int model = (int) processor.readParameterSafely ("model");
    const float gain = juce::Decibels::decibelsToGain (processor.readParameterSafely ("drive"));
    const float heat = processor.readParameterSafely ("heat") * 0.01f;
    const float bias = processor.readParameterSafely ("bias") * 0.01f;

    // The output at rest moves to the centre line, so a biased curve still passes through the middle.
    const float offset = Saturator::transfer (model, 0.0f, heat, bias);

    const auto rowOf = [] (float y) noexcept { return rowFromPosition ((0.5f - y * 0.5f / 1.5f) * 47.0f); };
    const auto columnOf = [c] (float s) noexcept
    { return juce::jlimit (0, c - 1, juce::roundToInt ((s + 1.0f) * 0.5f * (float) (c - 1))); };
    const auto curveRow = [&] (float x) noexcept { return rowOf (Saturator::transfer (model, x, heat, bias) - offset); };

    // Axes: the zero line across, the zero-input line down the middle.
    for (int i = 0; i < c; i += 2)
        plotCell (i, centreRow, 0.6f, Grid);

    const int centreColumn = juce::roundToInt ((float) (c - 1) * 0.5f);

    for (int row = 0; row < rows; row += 2)
        plotCell (centreColumn, row, 0.6f, Grid);

    // The curve, each column joined to the previous one so steep parts stay continuous.
    const float curveLevel = 0.55f + 0.45f * activity;
    int previousRow = -1;

    for (int i = 0; i < c; ++i)
    {
        const float x = (2.0f * (float) i / (float) (c - 1) - 1.0f) * gain;
        const int row = curveRow (x);
        plotSpan (i, i == 0 ? row : previousRow, row, curveLevel, Trace);
        previousRow = row;
    }

    if (! (activity > 0.0f))
        return;

    // The live signal riding on the curve: every fourth of the last 384 input samples, older ones dimmer.
    for (int k = 0; k < 96; ++k)
    {
        const float s = juce::jlimit (-1.0f, 1.0f, getInputSample (4 * k));
        plotCell (columnOf (s), curveRow (s * gain), (1.0f - (float) k / 110.0f) * activity, Bright);
    }

    // How far the current peak drives into the curve, on both sides; each block sits outside its point.
    const float m = juce::jmin (drivePeak, 1.0f);

    for (const float v : { m, -m })
    {
        const int col = columnOf (v);
        const int row = curveRow (v * gain);
        const float level = activity * (v > 0.0f ? 1.0f : 0.55f);
        const int firstColumn = v < 0.0f ? col - 1 : col;

        for (int dc = 0; dc < 2; ++dc)
            for (int dr = -1; dr <= 0; ++dr)
                plotCell (firstColumn + dc, row + dr, level, Hot);
    }
}

void PixelVisualizer::renderSpectrum() noexcept
{
    const int c = columns;
    const double sampleRate = spectrumRate (processor.getSampleRate());
    const float ratio = spectrumRatio (sampleRate);

    // The last 2048 output samples, oldest first, windowed; the upper half is the transform's workspace.
    for (int j = 0; j < fftSize; ++j)
        fftData[(size_t) j] = outputRing[(size_t) ((ringWritePos - fftSize + j) & ringMask)];

    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    juce::FloatVectorOperations::multiply (fftData.data(), window.getRawDataPointer(), juce::jmin (window.size(), fftSize));
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    // Decade lines at 100 Hz, 1 kHz and 10 kHz.
    for (const float f : guideFrequencies)
    {
        const int column = getGuideColumn (f);

        if (juce::isPositiveAndBelow (column, c))
            for (int row = 0; row < rows; row += 3)
                plotCell (column, row, 0.45f, Grid);
    }

    const float presence = juce::jmin (activity * 1.5f, 1.0f);

    for (int i = 0; i < c; ++i)
    {
        const float fLo = 30.0f * std::pow (ratio, (float) i / (float) c);
        const float fHi = 30.0f * std::pow (ratio, (float) (i + 1) / (float) c);
        const int binLo = juce::jlimit (1, fftSize / 2 - 1, (int) ((double) fLo * fftSize / sampleRate));
        const int binHi = juce::jmax (binLo, juce::jmin (fftSize / 2 - 1, (int) ((double) fHi * fftSize / sampleRate)));

        float e = 0.0f;

        for (int bin = binLo; bin <= binHi; ++bin)
            e = juce::jmax (e, fftData[(size_t) bin]);

        // A full-scale sine's magnitude times 4 / 2048 is 1, so 0 dB fills the height.
        const float dB = e > 0.0f ? juce::jmax (-120.0f, 20.0f * std::log10 (e * 4.0f / (float) fftSize)) : -120.0f;
        const float target = presence * juce::jlimit (0.0f, 48.0f, (dB + 84.0f) * 48.0f / 84.0f);

        auto& level = barLevel[(size_t) i];
        auto& peak = barPeak[(size_t) i];
        auto& velocity = barPeakVelocity[(size_t) i];
        auto& hold = barPeakHold[(size_t) i];

        level = juce::jmax (level - 1.1f, target);

        if (level >= peak)
        {
            peak = level;
            hold = 24;
            velocity = 0.0f;
        }
        else if (hold > 0)
        {
            --hold;
        }
        else
        {
            velocity += 0.035f;
            peak = juce::jmax (peak - velocity, 0.0f);
        }

        for (int h = 0, height = (int) level; h < height; ++h)
            plotCell (i, rows - 1 - h, 0.4f + 0.6f * (float) h / 47.0f, (float) h / 47.0f > 0.8f ? Hot : Trace);

        if (peak >= 1.0f)
            plotCell (i, rows - 1 - juce::jmin ((int) peak, rows - 1), juce::jmax (activity, 0.25f), Bright);
    }
}

void PixelVisualizer::renderScope() noexcept
{
    const int c = columns;
    const int n = juce::jmin (4 * c, 2730);

    // Trigger on the oldest-shown rising zero crossing of the input, so a steady wave stands still.
    int k = n;

    for (int age = n; age < n + 2048 && age < 8190; ++age)
    {
        if (getInputSample (age + 1) < 0.0f && getInputSample (age) >= 0.0f)
        {
            k = age;
            break;
        }
    }

    scopeTriggerAge = k;

    float p = 0.001f;

    for (int age = k - n + 1; age <= k; ++age)
        p = juce::jmax (p, std::abs (getInputSample (age)), std::abs (getOutputSample (age)));

    scopeGain += (juce::jlimit (1.0f, 8.0f, 0.9f / p) - scopeGain) * 0.15f;

    for (int i = 0; i < c; i += 2)
        plotCell (i, centreRow, 0.5f, Grid);

    if (! (activity > 0.0f))
        return;

    const auto rowOf = [this] (float s) noexcept { return rowFromPosition ((0.5f - s * 0.5f * scopeGain) * 47.0f); };

    for (int j = 0; j < c; ++j)
    {
        const int oldest = k - (j * n) / c;
        const int newest = k - ((j + 1) * n) / c + 1;

        if (newest > oldest)
            continue; // narrower than one sample: only when there are more columns than samples

        float inLo = getInputSample (oldest), inHi = inLo;
        float outLo = getOutputSample (oldest), outHi = outLo;

        for (int age = oldest - 1; age >= newest; --age)
        {
            const float in = getInputSample (age), out = getOutputSample (age);
            inLo = juce::jmin (inLo, in);
            inHi = juce::jmax (inHi, in);
            outLo = juce::jmin (outLo, out);
            outHi = juce::jmax (outHi, out);
        }

        plotSpan (j, rowOf (inHi), rowOf (inLo), 0.5f * activity, Secondary);
        plotSpan (j, rowOf (outHi), rowOf (outLo), activity, Trace);
    }
}

int PixelVisualizer::getGuideColumn (float frequency) const noexcept
{
    // The same log scale as the bars.
    const float ratio = spectrumRatio (spectrumRate (processor.getSampleRate()));
    return juce::roundToInt (std::log (frequency / 30.0f) / std::log (ratio) * (float) columns);
}

juce::Rectangle<float> PixelVisualizer::getGuideLabelBounds (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) guideLabelBounds.size()) ? guideLabelBounds[(size_t) index]
                                                                          : juce::Rectangle<float>();
}

std::array<juce::Rectangle<float>, 3> PixelVisualizer::layoutGuideLabels() const
{
    // Just below the caption row, beside the line on its right, or on its left where the right
    // edge is too near.
    constexpr float top = 35.0f, height = 11.0f, gap = 2.0f;
    const auto width = (float) getWidth();
    std::array<juce::Rectangle<float>, 3> layout;

    for (size_t i = 0; i < layout.size(); ++i)
    {
        const int column = getGuideColumn (guideFrequencies[i]);

        if (! juce::isPositiveAndBelow (column, columns))
            continue;

        const auto cellLeft = (float) (gridOffsetX + column * cellPitch) / imageScale;
        const auto cellRight = (float) (gridOffsetX + column * cellPitch + cellPitch - cellGap) / imageScale;
        const auto textWidth = guideLabelWidths[i];
        const bool fitsRight = cellRight + gap + textWidth <= width - 6.0f;

        layout[i] = { fitsRight ? cellRight + gap : cellLeft - gap - textWidth, top, textWidth, height };
    }

    return layout;
}

void PixelVisualizer::drawGuideLabels (juce::Image& image, const std::array<juce::Rectangle<float>, 3>& layout)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (imageScale));
    g.setFont (guideFont);
    g.setColour (Palette::textDim.withAlpha (0.6f));

    for (size_t i = 0; i < layout.size(); ++i)
    {
        if (layout[i].isEmpty())
            continue;

        // A label left of its line ends at the line; one on its right starts after it.
        const int column = getGuideColumn (guideFrequencies[i]);
        const auto cellLeft = (float) (gridOffsetX + column * cellPitch) / imageScale;
        g.drawText (guideLabels[i], layout[i], layout[i].getX() < cellLeft ? juce::Justification::centredRight
                                                                          : juce::Justification::centredLeft, false);
    }
}

void PixelVisualizer::updateFrameBase()
{
    // SPECTRUM's guide labels lie under the cells, so they belong to what every frame starts from.
    // The base is drawn with the labels of the last layout: it is made again only when they move.
    const auto labels = mode == Spectrum ? layoutGuideLabels() : std::array<juce::Rectangle<float>, 3> {};

    if (frameBase.isValid() && labels == guideLabelBounds)
        return;

    guideLabelBounds = labels;
    frameBase = backgroundImage;

    if (std::any_of (labels.begin(), labels.end(), [] (const auto& r) { return ! r.isEmpty(); }))
    {
        frameBase = backgroundImage.createCopy();
        drawGuideLabels (frameBase, guideLabelBounds);
    }

    // And the rows of a frame where no cell is lit are that base with its scanlines.
    scannedFrameBase = frameBase.createCopy();
    juce::Image::BitmapData scanned (scannedFrameBase, juce::Image::BitmapData::readWrite);
    const int step = juce::jmax (3, juce::roundToInt (3.0f * imageScale));
    const int lineHeight = juce::jmax (1, juce::roundToInt (imageScale));

    for (int y = 0; y < scanned.height; y += step)
        cellBlends->scanline.fill (scanned, 0, y, scanned.width, lineHeight);

    cellBlends->forgetFrame (scanned.height);
}

//==============================================================================
void PixelVisualizer::rebuildImages (int widthPx, int heightPx, float scale)
{
    ++imageRebuilds;
    imageScale = scale;
    cellPitch = juce::jmax (3, heightPx / rows);
    cellGap = juce::jmax (1, juce::roundToInt (scale));

    const int newColumns = juce::jmax (minimumColumns, widthPx / cellPitch);

    if (newColumns != columns)
    {
        setColumns (newColumns);
        renderMode();
    }

    // Centred; when 16 columns do not fit, the grid overhangs on both sides.
    gridOffsetX = (widthPx - cellPitch * columns) / 2;
    gridOffsetY = (heightPx - cellPitch * rows) / 2;

    // Both images are opaque, so they are kept as RGB: the window's own back buffer is RGB too on
    // the software renderer, and an RGB frame reaches it as a plain row copy instead of a blend
    // per pixel (at scale 2 about a tenth of the time).
    frameImage = juce::Image (juce::Image::RGB, widthPx, heightPx, true, juce::SoftwareImageType());
    backgroundImage = juce::Image (juce::Image::RGB, widthPx, heightPx, true, juce::SoftwareImageType());
    frameBase = {};

    juce::Graphics g (backgroundImage);
    const auto w = (float) widthPx, h = (float) heightPx;

    g.fillAll (Palette::screen);

    g.setGradientFill (juce::ColourGradient (Palette::glow.withAlpha ((juce::uint8) 115), w * 0.5f, h * 0.5f,
                                             Palette::screen, 0.0f, 0.0f, true));
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (Palette::divider.withAlpha ((juce::uint8) 89));
    const int cellSize = cellPitch - cellGap;

    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            g.fillRect (gridOffsetX + column * cellPitch, gridOffsetY + row * cellPitch, cellSize, cellSize);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), w * 0.5f, h * 0.5f,
                                             juce::Colour (0x8c000000), -0.1f * w, 0.0f, true));
    g.fillRect (0.0f, 0.0f, w, h);
}

void PixelVisualizer::drawFrame() noexcept
{
    // The frame is the base (the background, with SPECTRUM's labels), then a faint halo around every
    // bright cell, then the cores of the lit cells, then the scanlines. Bytes of the frame image that
    // no cell reaches are the base with its scanline, kept in scannedFrameBase: they are copied only
    // where the last frame drew something else. A halo's middle is skipped where its cell's core is
    // opaque, since the core hides it.
    auto& blends = *cellBlends;
    const int cellSize = cellPitch - cellGap;
    const int halo = cellGap + 1;
    const int bloomSize = cellSize + 2 * halo;
    const int widthPx = frameImage.getWidth(), heightPx = frameImage.getHeight();
    constexpr int none = std::numeric_limits<int>::max();

    for (int row = 0; row < rows; ++row)
    {
        auto& cells = blends.cells[(size_t) row];
        cells.clear();
        int bloomFirst = none, bloomLast = -none, coreFirst = none, coreLast = -none;

        for (int column = 0; column < columns; ++column)
        {
            const auto index = (size_t) (column + row * columns);
            const float level = cellLevel[index];

            if (! (level > 0.0f))
                continue;

            const auto kind = cellKind[index];
            const int x = gridOffsetX + column * cellPitch;
            const auto coreAlpha = alphaByte (juce::jmin (level + 0.15f, 1.0f));
            const RgbBlender* bloom = nullptr;

            if (level > 0.35f && kind != Grid)
                if (const auto& b = blends.blender (kind, alphaByte (level * 0.11f)); ! b.isTransparent())
                    bloom = &b;

            cells.push_back ({ x, bloom, &blends.blender (kind, coreAlpha), coreAlpha == 255 });
            coreFirst = juce::jmin (coreFirst, x);
            coreLast = juce::jmax (coreLast, x + cellSize);

            if (bloom != nullptr)
            {
                bloomFirst = juce::jmin (bloomFirst, x - halo);
                bloomLast = juce::jmax (bloomLast, x - halo + bloomSize);
            }
        }

        blends.bloomFirst[(size_t) row] = bloomFirst;
        blends.bloomLast[(size_t) row] = bloomLast;
        blends.coreFirst[(size_t) row] = coreFirst;
        blends.coreLast[(size_t) row] = coreLast;
    }

    const juce::Image::BitmapData base (frameBase, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData scanned (scannedFrameBase, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
    const auto* const end = frame.data + frame.size;
    const int stride = frame.lineStride;
    const int step = juce::jmax (3, juce::roundToInt (3.0f * imageScale));
    const int lineHeight = juce::jmax (1, juce::roundToInt (imageScale));

    // Blends a rectangle of pixels, clipped to the band of pixel rows [bandTop, bandBottom).
    int bandTop = 0, bandBottom = 0;
    const auto rect = [&] (const RgbBlender& blender, int x0, int x1, int y0, int y1) noexcept
    {
        x0 = juce::jmax (x0, 0);
        x1 = juce::jmin (x1, widthPx);
        y0 = juce::jmax (y0, bandTop);
        y1 = juce::jmin (y1, bandBottom);

        if (x0 < x1 && y0 < y1)
            blender.blendRect (frame.getPixelPointer (x0, y0), stride, (x1 - x0) * 3, y1 - y0, end);
    };

    // The frame is made a band of pixel rows at a time, one grid pitch high, so the band stays in
    // the cache through all its passes. A band's pixels can be reached by the halos of the grid rows
    // around it; each pixel still sees them in the order of the cells.
    const int firstBand = floorDiv (-gridOffsetY, cellPitch);
    const int lastBand = floorDiv (heightPx - 1 - gridOffsetY, cellPitch);

    for (int band = firstBand; band <= lastBand; ++band)
    {
        bandTop = juce::jmax (0, gridOffsetY + band * cellPitch);
        bandBottom = juce::jmin (heightPx, gridOffsetY + (band + 1) * cellPitch);

        // Each pixel row: the columns the cells reach, from the base; the rest as the base with its
        // scanline, copied only where the last frame left something else.
        for (int y = bandTop; y < bandBottom; ++y)
        {
            int first = none, last = -none;
            const int fromBloomTop = y - (gridOffsetY - halo);
            const int lastBloomRow = juce::jmin (rows - 1, floorDiv (fromBloomTop, cellPitch));

            for (int row = juce::jmax (0, floorDiv (fromBloomTop - bloomSize, cellPitch) + 1); row <= lastBloomRow; ++row)
            {
                first = juce::jmin (first, blends.bloomFirst[(size_t) row]);
                last = juce::jmax (last, blends.bloomLast[(size_t) row]);
            }

            if (band >= 0 && band < rows && y - (gridOffsetY + band * cellPitch) < cellSize)
            {
                first = juce::jmin (first, blends.coreFirst[(size_t) band]);
                last = juce::jmax (last, blends.coreLast[(size_t) band]);
            }

            // In bytes, within the row (a row no cell reaches has first = none and last = -none).
            first = juce::jlimit (0, widthPx, first) * 3;
            last = juce::jlimit (0, widthPx, last) * 3;

            if (first >= last)
                first = last = 0;

            auto* const line = frame.getLinePointer (y);
            const auto* const scannedLine = scanned.getLinePointer (y);
            auto& touchedFirst = blends.touchedFirst[(size_t) y];
            auto& touchedLast = blends.touchedLast[(size_t) y];

            const auto restore = [&] (int from, int to) noexcept
            {
                from = juce::jmax (from, touchedFirst);
                to = juce::jmin (to, touchedLast, widthPx * 3);
                if (from < to)
                    std::memcpy (line + from, scannedLine + from, (size_t) (to - from));
            };

            restore (0, first);
            restore (last, widthPx * 3);

            if (first < last)
                std::memcpy (line + first, base.getLinePointer (y) + first, (size_t) (last - first));

            touchedFirst = first;
            touchedLast = last;
        }

        // Halos, in the order of the cells. Beside an opaque core only, which covers the middle; no
        // two parts of one halo overlap.
        for (int row = juce::jmax (0, band - 2); row <= juce::jmin (rows - 1, band + 2); ++row)
        {
            const int top = gridOffsetY + row * cellPitch;

            if (top - halo >= bandBottom || top - halo + bloomSize <= bandTop)
                continue;

            for (const auto& cell : blends.cells[(size_t) row])
            {
                if (cell.bloom == nullptr)
                    continue;

                const int left = cell.x - halo, right = left + bloomSize;

                if (! cell.opaqueCore)
                {
                    rect (*cell.bloom, left, right, top - halo, top - halo + bloomSize);
                    continue;
                }

                rect (*cell.bloom, left, right, top - halo, top);
                rect (*cell.bloom, left, cell.x, top, top + cellSize);
                rect (*cell.bloom, cell.x + cellSize, right, top, top + cellSize);
                rect (*cell.bloom, left, right, top + cellSize, top - halo + bloomSize);
            }
        }

        // Cores.
        if (band >= 0 && band < rows)
        {
            const int top = gridOffsetY + band * cellPitch;

            for (const auto& cell : blends.cells[(size_t) band])
                rect (*cell.core, cell.x, cell.x + cellSize, top, top + cellSize);
        }

        // Scanlines, over what the cells reached: elsewhere the copy had them already.
        for (int y = bandTop; y < bandBottom; ++y)
            if (y % step < lineHeight)
                if (const int from = blends.touchedFirst[(size_t) y], to = blends.touchedLast[(size_t) y]; from < to)
                    blends.scanline.blendRect (frame.getLinePointer (y) + from, stride, to - from, 1, end);
    }
}

void PixelVisualizer::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int widthPx = juce::jmax (1, juce::roundToInt (width * scale));
    const int heightPx = juce::jmax (1, juce::roundToInt (height * scale));

    if (frameImage.isNull() || frameImage.getWidth() != widthPx || frameImage.getHeight() != heightPx
        || scale != imageScale)
        rebuildImages (widthPx, heightPx, scale);

    // Every frame starts from the cached background (with SPECTRUM's guide labels), then gets its
    // lit cells and scanlines.
    updateFrameBase();
    drawFrame();

    const juce::Rectangle<float> bounds (0.0f, 0.0f, width, height);

    if (bounds != clipOutlineBounds)
    {
        clipOutlineBounds = bounds;
        clipOutline.clear();
        clipOutline.addRoundedRectangle (bounds, 6.0f);
    }

    g.saveState();
    g.reduceClipRegion (clipOutline);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (frameImage, bounds, juce::RectanglePlacement::stretchToFit);
    g.restoreState();

    drawCaptions (g, width);
}

void PixelVisualizer::drawCaptions (juce::Graphics& g, float width)
{
    g.setFont (captionFont);

    g.setColour (Palette::screen.withAlpha ((juce::uint8) 217));
    g.fillRoundedRectangle ({ 9.0f, 7.0f, 181.0f, 24.0f }, 4.0f);

    const juce::Rectangle<float> badge (12.0f, 10.0f, 54.0f, 18.0f);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 204));
    g.drawRoundedRectangle (badge, 3.0f, 1.0f);
    g.drawText ("PIXEL", badge, juce::Justification::centred, false);

    for (int k = 0; k < 3; ++k)
    {
        g.setColour (k == mode ? Palette::accentLight : Palette::ledOff);
        g.fillRect (75.0f + 9.0f * (float) k, 16.0f, 6.0f, 6.0f);
    }

    g.setColour (Palette::textDim);
    g.drawText (modeName(), juce::Rectangle<float> (106.0f, 10.0f, 100.0f, 18.0f), juce::Justification::centredLeft, true);

    g.setColour (Palette::screen.withAlpha ((juce::uint8) 217));
    g.fillRoundedRectangle ({ width - 175.0f, 7.0f, 166.0f, 24.0f }, 4.0f);

    // The caption text changes only with the model or the drive, so it is made again only then.
    const float model = processor.readParameterSafely ("model"), drive = processor.readParameterSafely ("drive");

    if (model != captionModel || drive != captionDrive || rightCaption.isEmpty())
    {
        captionModel = model;
        captionDrive = drive;
        rightCaption = rightCaptionText();
    }

    g.setColour (Palette::textDim);
    g.drawText (rightCaption, juce::Rectangle<float> (width - 232.0f, 10.0f, 220.0f, 18.0f),
                juce::Justification::centredRight, false);
}
}
