// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/TolvaAudioProcessor.h"
#include "widgets/CrossoverHandles.h"
#include "widgets/CurveDisplay.h"
#include "widgets/ScopeDisplay.h"
#include "widgets/SpectrumDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tolva
{
/** The editor's animated display: a grid of glowing square cells, 48 rows high, showing the
    transfer curve (CurveDisplay), a log-frequency spectrum (SpectrumDisplay) or a triggered scope
    (ScopeDisplay). A click cycles the modes. With more than one band, SPECTRUM marks the bands with
    draggable crossover handles (CrossoverHandles), a press on which drags the handle instead, and
    CURVE shows the selected band's curve. Everything runs on the message thread; the audio thread is
    only read through the display FIFO and the saturation peak. Its tooltip follows the mode, so it can
    name the next one. */
class PixelVisualizer : public juce::Component,
                        public juce::Timer,
                        public juce::SettableTooltipClient
{
public:
    enum Mode : int
    {
        Curve = 0,
        Spectrum = 1,
        Scope = 2
    };

    enum CellKind : std::uint8_t
    {
        Empty = 0,
        Trace = 1,
        Secondary = 2,
        Hot = 3,
        Grid = 4,
        Bright = 5
    };

    static constexpr int rows = 48;
    static constexpr int minimumColumns = 16;
    static constexpr int ringSize = 8192;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int fifoReadSize = 2048;
    static constexpr int fftOrder = SpectrumDisplay::fftOrder;
    static constexpr int fftSize = SpectrumDisplay::fftSize;
    static constexpr int centreRow = 24;
    /** Ticks a quiet display keeps repainting after the last change, so every cell fades out. */
    static constexpr int idleRepaintTicks = 44;

    /** Starts the 16 ms timer at once; the processor must outlive the visualizer. */
    explicit PixelVisualizer (TolvaAudioProcessor& processorToShow);
    ~PixelVisualizer() override;

    void paint (juce::Graphics& g) override;

    /** On SPECTRUM with more than one band, a left press on a crossover handle starts dragging it as
        one gesture, and a right press opens its ValueMenu. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    /** A click (not the end of a drag, nor a press on a handle) with any button moves to the next
        mode and clears the cells. */
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** Left and right arrows over a crossover handle, the pointing hand elsewhere. */
    juce::MouseCursor getMouseCursor() override;
    /** One 16 ms tick: drains the display FIFO, decays the cells, redraws the mode, and repaints
        unless the display has been idle for longer than idleRepaintTicks. */
    void timerCallback() override;

    /** Sets the grid width (never below 16 columns) and clears the cells and the spectrum bars. */
    void setColumns (int numColumns);

    /** Lights a cell when `level` is at least its current level; out-of-range cells and levels
        of 0 or below are ignored. Levels above 1 are stored as 1. */
    void plotCell (int column, int row, float level, std::uint8_t kind) noexcept;

    /** plotCell on every row between rowA and rowB inclusive, in either order. */
    void plotSpan (int column, int rowA, int rowB, float level, std::uint8_t kind) noexcept;

    /** "CURVE", "SPECTRUM" or "SCOPE"; empty for any other mode. */
    juce::String modeName() const;

    /** The right caption: the upper-cased model name, "   DRIVE " and the drive text; with more than
        one band, the selected band's name, its model and its drive (Drive plus its offset). */
    juce::String rightCaptionText() const;

    /** The band CURVE and the caption show (0 = the lowest); editor state, never saved. Kept below the
        number of bands when there are fewer. */
    void setSelectedBand (int band);
    int getSelectedBand() const noexcept;

    /** What CURVE draws now: the Model, Drive, Heat and Bias as the chain runs on them; with more than
        one band the selected band's own model and drive, and clean while its Saturate is off. */
    CurveDisplay::Shape getCurveShape() const noexcept;

    /** "LOW", "HIGH" for two bands; "LOW", "MID", "HIGH" for three; empty for one. */
    static juce::String bandName (int band, int numBands);

    /** The handles SPECTRUM shows with more than one band. */
    CrossoverHandles& getCrossoverHandles() noexcept { return handles; }

    /** True while SPECTRUM shows the crossover handles: more than one band. */
    bool showsCrossoverHandles() const noexcept;

    /** SPECTRUM's log scale in component coordinates: the x of a frequency, and the frequency at an x. */
    float xOfFrequency (float frequency) const noexcept;
    float frequencyAtX (float x) const noexcept;

    /** Rounds a row position (already scaled to 0..47) and keeps it on the grid. The position is
        limited before rounding, so a wild sample cannot overflow the integer conversion. */
    static int rowFromPosition (float position) noexcept;

    TolvaAudioProcessor& getProcessor() const noexcept { return processor; }

    /** One tooltip per mode (CURVE, SPECTRUM, SCOPE); a missing or empty one falls back to the
        visualizer's own tooltip. */
    void setModeTooltips (const juce::StringArray& tooltips);

    /** The tooltip of the mode shown. */
    juce::String getTooltip() override;

    int getMode() const noexcept { return mode; }
    int getColumns() const noexcept { return columns; }
    float getActivity() const noexcept { return activity; }
    float getDrivePeak() const noexcept { return drivePeak; }
    float getScopeGain() const noexcept { return scope.getGain(); }
    int getIdleTicks() const noexcept { return idleTicks; }
    float getCellLevel (int column, int row) const noexcept;
    std::uint8_t getCellKind (int column, int row) const noexcept;
    float getBarLevel (int column) const noexcept;

    /** The sample of age `age` (0 = newest) of the input or output ring. */
    float getInputSample (int age) const noexcept { return inputRing[(size_t) ((ringWritePos - age - 1) & ringMask)]; }
    float getOutputSample (int age) const noexcept { return outputRing[(size_t) ((ringWritePos - age - 1) & ringMask)]; }

    /** The trigger age SCOPE used on its last run. */
    int getScopeTriggerAge() const noexcept { return scope.getTriggerAge(); }

    /** Counts every repaint this visualizer asked for itself (ticks and mode changes). */
    int getRepaintRequests() const noexcept { return repaintRequests; }

    /** Grid geometry in physical pixels, as built by the last paint. The two cached images are
        opaque RGB images of the component's physical size. */
    int getCellPitch() const noexcept { return cellPitch; }
    int getCellGap() const noexcept { return cellGap; }
    int getGridOffsetX() const noexcept { return gridOffsetX; }
    int getGridOffsetY() const noexcept { return gridOffsetY; }
    float getImageScale() const noexcept { return imageScale; }
    const juce::Image& getFrameImage() const noexcept { return frameImage; }
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }
    /** How often the cached images were rebuilt (size or display scale changes). */
    int getImageRebuilds() const noexcept { return imageRebuilds; }

    /** Lets the frame be drawn 32 bytes at a time where the processor has AVX2 (the default), or
        keeps it to 16 (SSE2), for tests and benchmarks to compare the two; either gives the same
        picture. Message thread, not while a visualizer paints. */
    static void allowWideVectors (bool allowed) noexcept;

    /** The colour a cell of the given kind is drawn in. */
    static juce::Colour kindColour (std::uint8_t kind) noexcept;

    /** SPECTRUM's guide lines: their frequencies and the labels drawn beside them. */
    static constexpr float guideFrequencies[] = { 100.0f, 1000.0f, 10000.0f };
    static constexpr const char* guideLabels[] = { "100", "1k", "10k" };

    /** The column of a SPECTRUM guide line, 0 = 30 Hz at the left edge; outside 0..columns - 1
        when the frequency is beyond what the display shows at this rate. */
    int getGuideColumn (float frequency) const noexcept;

    /** Where the label of guide line `index` sits, in component coordinates, as the last paint
        drew it; empty when its line lies outside the grid or the mode is not SPECTRUM. */
    juce::Rectangle<float> getGuideLabelBounds (int index) const noexcept;

private:
    void pullSamples() noexcept;
    void decayCells() noexcept;
    void renderMode() noexcept;
    void requestRepaint();
    std::array<float, 7> bandView() const noexcept;
    std::pair<float, float> spectrumExtent() const noexcept;
    void rebuildImages (int widthPx, int heightPx, float scale);
    std::array<juce::Rectangle<float>, 3> layoutGuideLabels() const;
    void drawGuideLabels (juce::Image& image, const std::array<juce::Rectangle<float>, 3>& layout);
    void updateFrameBase();
    void drawFrame() noexcept;
    void drawCaptions (juce::Graphics& g, float width);

    float& levelAt (int column, int row) noexcept { return cellLevel[(size_t) (column + row * columns)]; }

    TolvaAudioProcessor& processor;
    int mode = Curve;
    int columns = 128;
    std::vector<float> cellLevel;
    std::vector<std::uint8_t> cellKind;
    std::vector<float> inputRing, outputRing;
    int ringWritePos = 0;
    std::vector<float> fifoInput, fifoOutput;
    float activity = 0.0f;
    float drivePeak = 0.0f;
    // The four values that shape the picture when no audio runs, as of the previous tick.
    // Compared one by one: a combined fingerprint would be too coarse for a small bias step.
    std::array<float, 4> lastParameters { { -1.0f, -1.0f, -1.0f, -1.0f } };
    // And with bands: what the handles and the selected band's curve show, as of the previous tick.
    std::array<float, 7> lastBandView { { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f } };
    int idleTicks = 0;
    SpectrumDisplay spectrum;
    ScopeDisplay scope;
    CrossoverHandles handles { *this };
    int selectedBand = 0;
    bool pressedOnHandle = false;
    juce::Image frameImage, backgroundImage;

    // What every frame starts from: the background, with SPECTRUM's guide labels where they show
    // (as guideLabelBounds places them), and the same with its scanlines for the rows no cell
    // touches. Made again when the labels move.
    juce::Image frameBase, scannedFrameBase;

    struct CellBlends;
    std::unique_ptr<CellBlends> cellBlends;
    int cellPitch = 4, cellGap = 1, gridOffsetX = 0, gridOffsetY = 0;
    float imageScale = 0.0f;

    int repaintRequests = 0;
    int imageRebuilds = 0;

    // Made once, so a paint only draws: the clip outline follows the component size, the right
    // caption follows the model and the drive.
    juce::Font captionFont;
    juce::Font guideFont;
    std::array<float, 3> guideLabelWidths {};
    std::array<juce::Rectangle<float>, 3> guideLabelBounds;
    juce::Path clipOutline;
    juce::Rectangle<float> clipOutlineBounds;
    juce::String rightCaption;
    juce::StringArray modeTooltips;
    CurveDisplay::Shape captionShape { -1 };
    int captionBand = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PixelVisualizer)
};
}
