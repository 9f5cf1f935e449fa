// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PixelVisualizer.h"

#include "dsp/Saturator.h"
#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"
#include "widgets/RgbBlender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tolva
{
namespace
{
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
      cellBlends (std::make_unique<CellBlends>()),
      captionFont (makeFont (10.5f, 0.32f)),
      guideFont (makeFont (9.0f, 0.32f))
{
    // The labels and their font never change: they are measured here, not on every SPECTRUM paint.
    for (size_t i = 0; i < guideLabelWidths.size(); ++i)
        guideLabelWidths[i] = guideFont.getStringWidthFloat (guideLabels[i]) + 1.0f;

    setColumns (128);
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Visualizer");
    startTimer (16);
}

PixelVisualizer::~PixelVisualizer() = default;

void PixelVisualizer::allowWideVectors (bool allowed) noexcept
{
    RgbBlender::allowWideVectors (allowed);
}

//==============================================================================
void PixelVisualizer::setColumns (int numColumns)
{
    columns = juce::jmax (numColumns, minimumColumns);
    cellLevel.assign ((size_t) (columns * rows), 0.0f);
    cellKind.assign ((size_t) (columns * rows), (std::uint8_t) Empty);
    spectrum.setColumns (columns);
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
    return spectrum.getBarLevel (column);
}

int PixelVisualizer::rowFromPosition (float position) noexcept
{
    return juce::jlimit (0, rows - 1, juce::roundToInt (juce::jlimit (-1.0f, (float) rows, position)));
}

void PixelVisualizer::setModeTooltips (const juce::StringArray& tooltips)
{
    modeTooltips = tooltips;
}

juce::String PixelVisualizer::getTooltip()
{
    if (showsCrossoverHandles() && handles.handleAt (getMouseXYRelative().toFloat()) >= 0)
        return "Crossover: where two bands meet. Drag it, or right-click to type a value.";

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
    const auto shape = getCurveShape();
    const auto numBands = processor.bandParameters.getNumBands();
    juce::String text;

    if (numBands > 1)
        text << bandName (getSelectedBand(), numBands) << "   ";

    if (numBands > 1 && shape.clean)
        text << "OFF";
    else if (juce::isPositiveAndBelow (shape.model, modelChoices.size()))
        text << modelChoices[shape.model].toUpperCase();

    text << "   DRIVE ";

    // The drive as the Drive knob writes it; with bands, the sum of Drive and the band's offset.
    if (auto* drive = processor.apvts.getParameter ("drive"))
        text << (numBands > 1 ? decibelText (shape.driveDb, 1024)
                              : drive->getText (drive->convertTo0to1 (processor.readParameterSafely ("drive")), 1024));

    return text;
}

void PixelVisualizer::setSelectedBand (int band)
{
    selectedBand = juce::jlimit (0, BandParameters::maxBands - 1, band);
}

int PixelVisualizer::getSelectedBand() const noexcept
{
    return juce::jmin (selectedBand, processor.bandParameters.getNumBands() - 1);
}

juce::String PixelVisualizer::bandName (int band, int numBands)
{
    if (numBands == 2)
        return band == 0 ? "LOW" : "HIGH";

    if (numBands == 3)
        return band == 0 ? "LOW" : (band == 1 ? "MID" : "HIGH");

    return {};
}

CurveDisplay::Shape PixelVisualizer::getCurveShape() const noexcept
{
    // Read as the audio thread reads them, so a NaN that a host pushed in shows the default, as it sounds.
    CurveDisplay::Shape shape;
    shape.model = (int) processor.readParameterSafely ("model");
    shape.driveDb = processor.readParameterSafely ("drive");
    shape.heat = processor.readParameterSafely ("heat") * 0.01f;
    shape.bias = processor.readParameterSafely ("bias") * 0.01f;

    const auto& bands = processor.bandParameters;

    if (bands.getNumBands() > 1)
    {
        const auto band = getSelectedBand();
        shape.model = bands.getBandModel (band, shape.model);
        shape.driveDb += bands.getBand (band).drive->get();
        shape.clean = ! bands.getBand (band).saturate->get();
    }

    return shape;
}

bool PixelVisualizer::showsCrossoverHandles() const noexcept
{
    return mode == Spectrum && handles.getNumHandles() > 0;
}

std::pair<float, float> PixelVisualizer::spectrumExtent() const noexcept
{
    // The grid as the last paint laid it out; before any paint, the whole width.
    if (imageScale > 0.0f)
        return { (float) gridOffsetX / imageScale, (float) (columns * cellPitch) / imageScale };

    return { 0.0f, (float) getWidth() };
}

float PixelVisualizer::xOfFrequency (float frequency) const noexcept
{
    const auto [left, width] = spectrumExtent();
    return left + SpectrumDisplay::positionOf (frequency, processor.getSampleRate()) * width;
}

float PixelVisualizer::frequencyAtX (float x) const noexcept
{
    const auto [left, width] = spectrumExtent();
    return SpectrumDisplay::frequencyAt (width > 0.0f ? (x - left) / width : 0.0f, processor.getSampleRate());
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
void PixelVisualizer::mouseDown (const juce::MouseEvent& e)
{
    pressedOnHandle = false;

    if (! showsCrossoverHandles())
        return;

    const auto handle = handles.handleAt (e.position);
    if (handle < 0)
        return;

    pressedOnHandle = true;

    if (e.mods.isPopupMenu())
        handles.showMenu (handle, e);
    else if (e.mods.isLeftButtonDown())
        handles.beginDrag (handle, e.position.x);
}

void PixelVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    handles.dragTo (e.position.x);
}

void PixelVisualizer::mouseUp (const juce::MouseEvent& e)
{
    // A press on a handle dragged it or opened its menu: it is no click on the display.
    if (std::exchange (pressedOnHandle, false))
    {
        handles.endDrag();
        return;
    }

    if (e.mouseWasDraggedSinceMouseDown())
        return;

    mode = (mode + 1) % 3;
    std::fill (cellLevel.begin(), cellLevel.end(), 0.0f);
    handles.setHovered (-1);
    idleTicks = 0;
    requestRepaint();
}

void PixelVisualizer::mouseMove (const juce::MouseEvent& e)
{
    handles.setHovered (showsCrossoverHandles() ? handles.handleAt (e.position) : -1);
}

void PixelVisualizer::mouseExit (const juce::MouseEvent&)
{
    handles.setHovered (-1);
}

juce::MouseCursor PixelVisualizer::getMouseCursor()
{
    if (handles.getDragged() >= 0 || (showsCrossoverHandles() && handles.handleAt (getMouseXYRelative().toFloat()) >= 0))
        return juce::MouseCursor::LeftRightResizeCursor;

    return juce::Component::getMouseCursor();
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
    const auto bands = bandView();

    if (active || parameters != lastParameters || bands != lastBandView)
    {
        lastParameters = parameters;
        lastBandView = bands;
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

std::array<float, 7> PixelVisualizer::bandView() const noexcept
{
    // The band count, the crossovers as heard, and the selected band with its model, drive and switch;
    // with one band nothing of them shows.
    const auto& bands = processor.bandParameters;
    const auto numBands = bands.getNumBands();

    if (numBands < 2)
        return { { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } };

    const auto crossovers = bands.getEffectiveCrossovers();
    const auto& band = bands.getBand (getSelectedBand());
    return { { (float) numBands, crossovers[0], numBands > 2 ? crossovers[1] : 0.0f, (float) getSelectedBand(), (float) band.model->getIndex(),
               band.drive->get(), band.saturate->get() ? 1.0f : 0.0f } };
}

void PixelVisualizer::renderMode() noexcept
{
    switch (mode)
    {
        case Curve:    CurveDisplay::render (*this, getCurveShape()); break;
        case Spectrum: spectrum.render (*this, processor.getSampleRate()); break;
        case Scope:    scope.render (*this); break;
        default:       break;
    }
}

int PixelVisualizer::getGuideColumn (float frequency) const noexcept
{
    // The same log scale as the bars.
    return SpectrumDisplay::columnOf (frequency, columns, processor.getSampleRate());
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

    if (showsCrossoverHandles())
        handles.paint (g, getSelectedBand());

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

    // The caption text changes only with what the curve shows and the band, so it is made again only then.
    const auto shape = getCurveShape();
    const auto band = processor.bandParameters.getNumBands() > 1 ? getSelectedBand() + 10 * processor.bandParameters.getNumBands() : -1;

    if (shape != captionShape || band != captionBand || rightCaption.isEmpty())
    {
        captionShape = shape;
        captionBand = band;
        rightCaption = rightCaptionText();
    }

    g.setColour (Palette::textDim);
    g.drawText (rightCaption, juce::Rectangle<float> (width - 232.0f, 10.0f, 220.0f, 18.0f),
                juce::Justification::centredRight, false);
}
}
