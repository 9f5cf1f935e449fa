// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PixelVisualizer.h"

#include "dsp/Saturator.h"
#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

    // Blends one solid colour over an integer rectangle of an RGB bitmap, clipped to it. The
    // arithmetic is the software renderer's own for a solid fill (PixelRGB::blend): each byte
    // becomes the premultiplied source plus the old value times (256 - alpha) / 256, limited to 255.
    // An opaque colour simply replaces the pixels, which is what that blend gives too.
    class RgbBlender
    {
    public:
        explicit RgbBlender (juce::Colour colour) noexcept
            : alpha ((std::uint32_t) colour.getAlpha()), keep ((std::uint16_t) (0x100u - alpha))
        {
            juce::PixelRGB source;
            source.set (colour.getPixelARGB()); // premultiplied, in the bitmap's byte order

            // The source repeated, so a run of bytes starting at any multiple of 16 finds its components.
            for (int k = 0; k < patternSize; ++k)
                pattern[k] = reinterpret_cast<const std::uint8_t*> (&source)[k % 3];
        }

        void fill (juce::Image::BitmapData& pixels, int x, int y, int w, int h) const noexcept
        {
            jassert (pixels.pixelFormat == juce::Image::RGB && pixels.pixelStride == 3);

            const int x0 = juce::jmax (0, x), x1 = juce::jmin (pixels.width, x + w);
            const int y0 = juce::jmax (0, y), y1 = juce::jmin (pixels.height, y + h);

            if (x0 >= x1 || y0 >= y1 || alpha == 0)
                return;

            for (int row = y0; row < y1; ++row)
                blendRow (pixels.getPixelPointer (x0, row), (x1 - x0) * 3, pixels.data + pixels.size);
        }

    private:
        static constexpr int patternSize = 64;

        std::uint8_t mix (int k, std::uint8_t d) const noexcept
        {
            // Cannot exceed 255 for a premultiplied source; limited all the same, as the renderer does.
            return alpha == 255 ? pattern[k]
                                : (std::uint8_t) juce::jmin (255, pattern[k] + ((d * keep) >> 8));
        }

        void blendRow (std::uint8_t* d, int numBytes, const std::uint8_t* end) const noexcept
        {
            int j = 0;

           #if defined (__SSE2__) || defined (_M_X64)
            // Sixteen bytes at a time. The last, partial run is worked on whole where the bitmap
            // continues past it, and the bytes beyond the rectangle are written back unchanged.
            const __m128i zero = _mm_setzero_si128();
            const __m128i keepFactor = _mm_set1_epi16 ((short) keep);
            const __m128i byteIndex = _mm_setr_epi8 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);

            for (; j < numBytes && d + j + 16 <= end; j += 16)
            {
                auto* const at = reinterpret_cast<__m128i*> (d + j);
                const __m128i old = _mm_loadu_si128 (at);
                const __m128i source = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pattern + j % 48));
                __m128i result = source;

                if (alpha != 255)
                {
                    const __m128i lo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (old, zero), keepFactor), 8);
                    const __m128i hi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (old, zero), keepFactor), 8);
                    result = _mm_packus_epi16 (_mm_add_epi16 (lo, _mm_unpacklo_epi8 (source, zero)),
                                               _mm_add_epi16 (hi, _mm_unpackhi_epi8 (source, zero)));
                }

                if (numBytes - j < 16)
                {
                    const __m128i inside = _mm_cmplt_epi8 (byteIndex, _mm_set1_epi8 ((char) (numBytes - j)));
                    result = _mm_or_si128 (_mm_and_si128 (inside, result), _mm_andnot_si128 (inside, old));
                }

                _mm_storeu_si128 (at, result);
            }
           #else
            juce::ignoreUnused (end);
           #endif

            for (; j < numBytes; ++j)
                d[j] = mix (j % 48, d[j]);
        }

        std::uint32_t alpha;
        std::uint16_t keep;
        std::uint8_t pattern[patternSize];
    };

    void blendRectangle (juce::Image::BitmapData& pixels, int x, int y, int w, int h, juce::Colour colour) noexcept
    {
        RgbBlender (colour).fill (pixels, x, y, w, h);
    }
}

PixelVisualizer::PixelVisualizer (TolvaAudioProcessor& processorToShow)
    : processor (processorToShow),
      inputRing ((size_t) ringSize, 0.0f),
      outputRing ((size_t) ringSize, 0.0f),
      fifoInput ((size_t) fifoReadSize, 0.0f),
      fifoOutput ((size_t) fifoReadSize, 0.0f),
      fftData ((size_t) (2 * fftSize), 0.0f),
      captionFont (makeFont (10.5f, 0.32f)),
      guideFont (makeFont (9.0f, 0.32f))
{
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

void PixelVisualizer::drawGuideLabels (juce::Image& image)
{
    // Just below the caption row, beside the line on its right, or on its left where the right
    // edge is too near. They go into the frame before the cells, so a bar or its peak that
    // reaches this high is drawn over them, never under them.
    constexpr float top = 35.0f, height = 11.0f, gap = 2.0f;
    const auto width = (float) getWidth();

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (imageScale));
    g.setFont (guideFont);
    g.setColour (Palette::textDim.withAlpha (0.6f));

    for (size_t i = 0; i < guideLabelBounds.size(); ++i)
    {
        auto& bounds = guideLabelBounds[i];
        bounds = {};
        const int column = getGuideColumn (guideFrequencies[i]);

        if (! juce::isPositiveAndBelow (column, columns))
            continue;

        const auto cellLeft = (float) (gridOffsetX + column * cellPitch) / imageScale;
        const auto cellRight = (float) (gridOffsetX + column * cellPitch + cellPitch - cellGap) / imageScale;
        const auto textWidth = guideFont.getStringWidthFloat (guideLabels[i]) + 1.0f;
        const bool fitsRight = cellRight + gap + textWidth <= width - 6.0f;

        bounds = { fitsRight ? cellRight + gap : cellLeft - gap - textWidth, top, textWidth, height };
        g.drawText (guideLabels[i], bounds, fitsRight ? juce::Justification::centredLeft
                                                      : juce::Justification::centredRight, false);
    }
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

void PixelVisualizer::drawCells (juce::Image::BitmapData& pixels) const noexcept
{
    const int cellSize = cellPitch - cellGap;
    const int bloomSize = cellSize + 2 * cellGap + 2;

    // Bloom: a faint halo around every bright cell; the grid dots stay flat.
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const auto index = (size_t) (column + row * columns);
            const float level = cellLevel[index];

            if (level > 0.35f && cellKind[index] != Grid)
                blendRectangle (pixels, gridOffsetX + column * cellPitch - cellGap - 1,
                                gridOffsetY + row * cellPitch - cellGap - 1, bloomSize, bloomSize,
                                kindColour (cellKind[index]).withAlpha (level * 0.11f));
        }
    }

    // Cores: every lit cell, never quite transparent.
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const auto index = (size_t) (column + row * columns);
            const float level = cellLevel[index];

            if (level > 0.0f)
                blendRectangle (pixels, gridOffsetX + column * cellPitch, gridOffsetY + row * cellPitch, cellSize,
                                cellSize, kindColour (cellKind[index]).withAlpha (juce::jmin (level + 0.15f, 1.0f)));
        }
    }

    // Scanlines: every third physical row (scaled with the display) a little darker.
    const int step = juce::jmax (3, juce::roundToInt (3.0f * imageScale));
    const int lineHeight = juce::jmax (1, juce::roundToInt (imageScale));
    const juce::Colour scanline (0x33000000);

    for (int y = 0; y < pixels.height; y += step)
        blendRectangle (pixels, 0, y, pixels.width, lineHeight, scanline);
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

    {
        // Every frame starts from the cached background, then gets its lit cells and scanlines.
        const juce::Image::BitmapData background (backgroundImage, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
        const auto rowBytes = (size_t) (frame.width * frame.pixelStride);

        for (int y = 0; y < frame.height; ++y)
            std::memcpy (frame.getLinePointer (y), background.getLinePointer (y), rowBytes);
    }

    if (mode == Spectrum)
        drawGuideLabels (frameImage);
    else
        guideLabelBounds = {};

    {
        juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
        drawCells (frame);
    }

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
