// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PixelVisualizer.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "processor/TolvaAudioProcessor.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace
{
using tolva::PixelVisualizer;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 0.016 s x 48000 = 768 samples, so a tick's worth of audio is one full block of 512 and one of
// 256.
constexpr int samplesPerTick = 768; // 16 ms at 48 kHz

// A processor as a host prepares it, and a visualizer on it whose timer never runs on its own:
// the tests call its ticks, one by one.
struct Rig
{
    // The processor is prepared before anything plays. Setting the size does not yet fit the grid
    // to it: until the first paint the visualizer keeps its 128 starting columns, which several
    // tests below count on.
    explicit Rig (double rate = sampleRate)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        visualizer.stopTimer();
        visualizer.setSize (860, 248);
    }

    // Runs numSamples of a signal through processBlock, in host-sized blocks, so the processor
    // itself fills the display FIFO.
    void play (const std::function<float (int)>& signal, int numSamples)
    {
        // This buffer is allocated on each call, which is why the allocation test feeds its ticks
        // through pushDisplay instead.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples;)
        {
            const int n = juce::jmin (blockSize, numSamples - done);
            // The last argument avoids reallocating, so the shorter final block reuses the memory.
            // The old contents need not survive, because both channels are refilled before each
            // processBlock call, which works in place.
            buffer.setSize (2, n, false, false, true);

            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, signal (position + i)), buffer.setSample (1, i, signal (position + i));

            processor.processBlock (buffer, midi);
            // The position carries on across calls and is shared with pushDisplay, so a sine keeps
            // its phase from one tick to the next instead of jumping at each call.
            position += n;
            done += n;
        }
    }

    // Stands in for the audio thread's writer: queues exact display samples.
    void pushDisplay (const std::function<float (int)>& input, const std::function<float (int)>& output, int numSamples)
    {
        auto& fifo = processor.displayFifo;
        int start1, size1, start2, size2;
        // The FIFO grants at most its free space, split in two where the ring wraps. With less
        // room than asked for, size1 + size2 is smaller than numSamples and the rest is dropped.
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        for (int i = 0; i < size1; ++i)
            processor.displayInput[start1 + i] = input (position + i), processor.displayOutput[start1 + i] = output (position + i);

        // The second part continues the signal where the first stopped, hence position + size1.
        for (int i = 0; i < size2; ++i)
            processor.displayInput[start2 + i] = input (position + size1 + i),
            processor.displayOutput[start2 + i] = output (position + size1 + i);

        // The samples become readable only here, after both arrays are filled. Just the granted
        // count is published and added to the position.
        fifo.finishedWrite (size1 + size2);
        position += size1 + size2;
    }

    // Calls the timer's callback directly, so a test decides exactly how many ticks happen and
    // when.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            visualizer.timerCallback();
    }

    // Pairs 768 samples with one tick, the rate at which a 16 ms timer would see audio at 48 kHz.
    void playAndTick (const std::function<float (int)>& signal, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            play (signal, samplesPerTick);
            tick();
        }
    }

    // Takes the value in the parameter's own units, such as 30 for the drive or 4 for the model
    // index, and converts it to the 0 to 1 form that hosts send.
    void setParameter (const char* id, float realValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    // Builds the release event that ends a click. Press and release have the same time and nearly
    // the same place, so the dragged flag passed last is what tells a drag from a click.
    void click (bool dragged = false, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 20.0f }, buttons,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &visualizer,
                                  &visualizer, now, { 10.0f, 10.0f }, now, 1, dragged);
        visualizer.mouseUp (e);
    }

    // Clicks until the wanted mode comes round, in the order Curve, Spectrum, Scope. The mode must
    // be one of these or the loop never ends. If any click was needed the cells are empty
    // afterwards; if the mode was already right they are left as they are.
    void switchTo (int mode)
    {
        while (visualizer.getMode() != mode)
            click();
    }

    // Adds 1 for each cell that is both lit and of this kind; the level is tested too, so a dark
    // cell does not count whatever its kind.
    int litCells (std::uint8_t kind) const
    {
        int count = 0;

        for (int c = 0; c < visualizer.getColumns(); ++c)
            for (int r = 0; r < PixelVisualizer::rows; ++r)
                count += visualizer.getCellLevel (c, r) > 0.0f && visualizer.getCellKind (c, r) == kind;

        return count;
    }

    // The visualizer holds on to the processor, so it is declared after it and destroyed before
    // it.
    int position = 0;
    TolvaAudioProcessor processor;
    PixelVisualizer visualizer { processor };
};

// The phase is computed in double from the sample number. It is based on the 48 kHz constant,
// whatever rate the Rig was given. The values are captured by copy, so the returned function can
// outlive this call.
std::function<float (int)> sine (double frequency, float amplitude)
{
    return [=] (int n) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate); };
}

const std::function<float (int)> silence = [] (int) { return 0.0f; };

// Two tones and a little deterministic noise: something for every mode to show.
const std::function<float (int)> busy = [] (int n)
{
    const double t = n / sampleRate;
    // The noise depends on n alone, so each run sees the same signal. Unsigned arithmetic wraps by
    // definition; 15 bits of the result are scaled to the range from -0.5 up to just below 0.5.
    // For n = 0, 12345 >> 16 is 0, the noise is -0.5 and the whole signal is -0.025.
    const auto noise = (float) ((n * 1103515245u + 12345u) >> 16 & 0x7fff) / 32768.0f - 0.5f;
    return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
         + 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 2300.0 * t) + 0.05f * noise;
};

// Paints the component as a display of the given scale would: the image has the physical size and
// the transform carries the scale. The paint also fits the grid to that size, so pitch, offsets
// and column count are only meaningful after this call.
juce::Image paintAt (PixelVisualizer& v, int width, int height, float scale)
{
    v.setSize (width, height);
    // The image starts fully transparent, so whatever the component leaves unpainted keeps an
    // alpha of 0; the rounded-corner check relies on this.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    v.paintEntireComponent (g, false);
    return image;
}

//==============================================================================
TEST (PixelVisualizer, CellWritesKeepTheBrighterValue)
{
    struct Write { int column, row; float level; std::uint8_t kind; };
    struct Case { Write first, second; float level; std::uint8_t kind; const char* what; };
    const auto T = PixelVisualizer::Trace, H = PixelVisualizer::Hot, G = PixelVisualizer::Grid;
    // Levels are limited to 1 when stored, so in the last case 1.7 becomes 1.0 and the later 0.9
    // loses to it. The comparison is "at least as bright", which lets a later write of the same
    // level take over the kind.
    const Case cases[] = {
        { { 5, 5, 0.5f, T }, { 5, 5, 0.7f, H }, 0.7f, H, "a brighter write takes the cell and its kind" },
        { { 5, 5, 0.5f, T }, { 5, 5, 0.5f, H }, 0.5f, H, "an equally bright write takes the cell too" },
        { { 5, 5, 0.5f, T }, { 5, 5, 0.3f, H }, 0.5f, T, "a dimmer write leaves the cell alone" },
        { { 5, 5, 0.5f, T }, { 5, 5, 0.0f, G }, 0.5f, T, "a level of 0 is no write" },
        { { 5, 5, 1.7f, H }, { 5, 5, 0.9f, G }, 1.0f, H, "levels above 1 are kept as 1, and still win over 0.9" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor processor;
        PixelVisualizer v (processor);
        // With the timer stopped no tick can fade or redraw cells between the writes and the
        // checks.
        v.stopTimer();
        v.plotCell (c.first.column, c.first.row, c.first.level, c.first.kind);
        v.plotCell (c.second.column, c.second.row, c.second.level, c.second.kind);
        EXPECT_FLOAT_EQ (v.getCellLevel (5, 5), c.level) << c.what;
        EXPECT_EQ (v.getCellKind (5, 5), c.kind) << c.what;
    }
}

TEST (PixelVisualizer, WritesOutsideTheGridAreIgnored)
{
    TolvaAudioProcessor processor;
    PixelVisualizer v (processor);
    v.stopTimer();

    struct Case { int column, row; const char* what; };
    // An unpainted visualizer has 128 columns and 48 rows, so 128 and 48 are the first indices
    // past the ends.
    const Case cases[] = {
        { -1, 10, "left of column 0" },   { 128, 10, "right of the last column" },
        { 10, -1, "above row 0" },        { 10, 48, "below row 47" },
    };

    for (const auto& c : cases)
        v.plotCell (c.column, c.row, 1.0f, PixelVisualizer::Hot);

    // Scans the whole grid, because a write wrapped into a neighbouring row or column would show
    // up somewhere else. ASSERT stops at the first lit cell instead of reporting up to 6144 of
    // them.
    for (int column = 0; column < v.getColumns(); ++column)
        for (int row = 0; row < PixelVisualizer::rows; ++row)
            ASSERT_EQ (v.getCellLevel (column, row), 0.0f) << column << ", " << row;
}

TEST (PixelVisualizer, SpansCoverBothEndsInEitherOrder)
{
    struct Case { int rowA, rowB, first, last; const char* what; };
    const Case cases[] = {
        { 10, 14, 10, 14, "top to bottom" },
        { 14, 10, 10, 14, "bottom to top" },
        { 7, 7, 7, 7, "a single row" },
        { -3, 2, 0, 2, "rows above the grid are dropped, the rest drawn" },
        { 45, 60, 45, 47, "rows below the grid are dropped, the rest drawn" },
    };

    for (const auto& c : cases)
    {
        TolvaAudioProcessor processor;
        PixelVisualizer v (processor);
        v.stopTimer();
        v.plotSpan (3, c.rowA, c.rowB, 0.8f, PixelVisualizer::Trace);

        // Compares two yes/no answers for each row, so both a missing cell inside the span and an
        // extra one outside it fail. For -3 to 2, rows 0, 1 and 2 must be lit and row 3 must not.
        for (int row = 0; row < PixelVisualizer::rows; ++row)
            EXPECT_EQ (v.getCellLevel (3, row) > 0.0f, row >= c.first && row <= c.last) << c.what << ", row " << row;
    }
}

TEST (PixelVisualizer, ColumnCountNeverFallsBelowSixteen)
{
    TolvaAudioProcessor processor;
    PixelVisualizer v (processor);
    v.stopTimer();
    EXPECT_EQ (v.getColumns(), 128);

    v.plotCell (5, 5, 1.0f, PixelVisualizer::Trace);
    // 10 is raised to 16. The cell plotted at column 5 would still fit in the new grid, so its
    // absence shows that the cells were cleared and not merely cut off.
    v.setColumns (10);
    EXPECT_EQ (v.getColumns(), 16);
    EXPECT_EQ (v.getCellLevel (5, 5), 0.0f) << "a new column count starts with an empty grid";
}

//==============================================================================
TEST (PixelVisualizer, GridGeometryFollowsThePhysicalSize)
{
    struct Case { int width, height; float scale; int pitch, gap, columns, offsetX, offsetY; const char* what; };
    // The pitch is the physical height over 48 rows, rounded down but at least 3: 200 / 48 gives
    // 4. The columns are the width over the pitch, 400 / 4 = 100, and the offset is half of what
    // is left over, (200 - 192) / 2 = 4. It turns negative when the grid is larger than the
    // display: (100 - 144) / 2 = -22, and 16 columns of 4 px in 30 px give (30 - 64) / 2 = -17.
    const Case cases[] = {
        { 400, 200, 1.0f, 4, 1, 100, 0, 4, "400 x 200 at scale 1: 3 px cells with 1 px gaps" },
        { 400, 200, 2.0f, 8, 2, 100, 0, 8, "the same at scale 2: twice the pixels, the same grid" },
        { 400, 100, 1.0f, 3, 1, 133, 0, -22, "100 px high: pitch 3, not 2, and the grid overhangs" },
        { 860, 248, 1.0f, 5, 1, 172, 0, 4, "the editor's visualizer at scale 1" },
        { 860, 248, 2.0f, 10, 2, 172, 0, 8, "the editor's visualizer at scale 2" },
        { 30, 200, 1.0f, 4, 1, 16, -17, 4, "too narrow for 16 columns: centred and overhanging" },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        // The geometry is worked out while painting, so this has to come before the getters below.
        const auto image = paintAt (rig.visualizer, c.width, c.height, c.scale);
        auto& v = rig.visualizer;
        EXPECT_EQ (v.getFrameImage().getWidth(), image.getWidth()) << c.what;
        EXPECT_EQ (v.getFrameImage().getHeight(), image.getHeight()) << c.what;
        EXPECT_EQ (v.getCellPitch(), c.pitch) << c.what;
        EXPECT_EQ (v.getCellGap(), c.gap) << c.what;
        EXPECT_EQ (v.getColumns(), c.columns) << c.what;
        EXPECT_EQ (v.getGridOffsetX(), c.offsetX) << c.what;
        EXPECT_EQ (v.getGridOffsetY(), c.offsetY) << c.what;
    }
}

TEST (PixelVisualizer, ScanlinesDarkenEveryThirdPhysicalRow)
{
    struct Case { float scale; int step, height; const char* what; };
    const Case cases[] = {
        { 1.0f, 3, 1, "scale 1: one row in three" },
        { 2.0f, 6, 2, "scale 2: two rows in six" },
    };

    for (const auto& c : cases)
    {
        // SCOPE without a signal lights only its dotted centre line, in the even columns, so an odd
        // column shows the background plus scanlines.
        Rig rig;
        rig.switchTo (PixelVisualizer::Scope);
        paintAt (rig.visualizer, 400, 200, c.scale);
        const juce::Image::BitmapData frame (rig.visualizer.getFrameImage(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData background (rig.visualizer.getBackgroundImage(), juce::Image::BitmapData::readOnly);

        for (int y = 0; y < frame.height; ++y)
        {
            // At scale 1 this picks rows 0, 3, 6 and so on; at scale 2 it picks 0, 1, 6, 7, 12,
            // 13.
            const bool scanline = y % c.step < c.height;
            // Column 11 is odd, so the centre line leaves it dark, and the extra pixel moves the
            // sample inside the cell's square.
            const auto x = rig.visualizer.getGridOffsetX() + 11 * rig.visualizer.getCellPitch() + 1;
            const auto f = frame.getPixelColour (x, y), b = background.getPixelColour (x, y);
            // Checks both directions: a row without a scanline must equal the background exactly,
            // and a row with one must differ from it.
            EXPECT_EQ (f == b, ! scanline) << c.what << ", row " << y;
            if (scanline)
            {
                EXPECT_LT (f.getBrightness(), b.getBrightness()) << c.what << ", row " << y;
            }
        }
    }
}

TEST (PixelVisualizer, ImagesAreRebuiltOnlyForANewSizeOrScale)
{
    Rig rig;
    auto& v = rig.visualizer;

    // The count starts from zero although the Rig has already set a size, so the images are built
    // by painting and not by resizing.
    paintAt (v, 400, 200, 1.0f);
    paintAt (v, 400, 200, 1.0f);
    EXPECT_EQ (v.getImageRebuilds(), 1) << "a second frame of the same size reuses the images";

    paintAt (v, 400, 200, 2.0f);
    EXPECT_EQ (v.getImageRebuilds(), 2) << "another display scale rebuilds even at the same logical size";
    EXPECT_EQ (v.getFrameImage().getWidth(), 800);
    EXPECT_FLOAT_EQ (v.getImageScale(), 2.0f);

    paintAt (v, 500, 200, 2.0f);
    EXPECT_EQ (v.getImageRebuilds(), 3) << "a new size rebuilds";
}

TEST (PixelVisualizer, LitCellsArePaintedAtTheirGridPosition)
{
    Rig rig;
    auto& v = rig.visualizer;
    // The first paint changes the grid from 128 to 100 columns, which empties it, so the cell has
    // to be plotted afterwards. The second paint has the same size and scale and therefore keeps
    // the cell.
    paintAt (v, 400, 200, 2.0f); // sets the grid: pitch 8, gap 2, 6 px cells
    v.plotCell (10, 20, 1.0f, PixelVisualizer::Hot);
    paintAt (v, 400, 200, 2.0f);

    const juce::Image::BitmapData frame (v.getFrameImage(), juce::Image::BitmapData::readOnly);
    // With pitch 8 and offsets 0 and 8 the cell's square starts at x = 80, y = 8 + 160 = 168.
    const int x = v.getGridOffsetX() + 10 * v.getCellPitch(), y = v.getGridOffsetY() + 20 * v.getCellPitch();
    const int inside = v.getCellPitch() - v.getCellGap();

    // A full-level cell covers its square in its own colour, except where a scanline crosses it.
    for (int dy = 0; dy < inside; ++dy)
    {
        // At scale 2 the scanlines cover two rows in six. As 168 is a multiple of 6, rows 168 and
        // 169 are skipped and 170 to 173 are compared.
        if ((y + dy) % 6 < 2)
            continue;

        for (int dx = 0; dx < inside; ++dx)
            EXPECT_EQ (frame.getPixelColour (x + dx, y + dy).getARGB(), tolva::Palette::hot.getARGB()) << dx << ", " << dy;
    }

    // Its halo reaches past the gap but is only a faint tint; the next cell's square stays unlit.
    EXPECT_NE (frame.getPixelColour (x - 1, y + 3), tolva::Palette::hot);
    // The halo extends the gap plus one pixel, so 3 px here, and x - 1 is inside it while x - 17
    // is well clear. Both pixels are on row 171, which no scanline touches, so the halo alone
    // makes the difference.
    EXPECT_GT (frame.getPixelColour (x - 1, y + 3).getRed(), frame.getPixelColour (x - 17, y + 3).getRed());
}

TEST (PixelVisualizer, CellsBlendLikeTheFrameworksFill)
{
    // A half-lit cell, its halo and the scanlines over it, against the same squares filled by a
    // juce::Graphics on a copy of the background.
    Rig rig;
    auto& v = rig.visualizer;
    // No tick runs in this test, so the cell plotted below is the only one lit and the expected
    // picture needs just that one.
    rig.switchTo (PixelVisualizer::Scope);
    paintAt (v, 400, 200, 2.0f);
    v.plotCell (11, 21, 0.5f, PixelVisualizer::Trace);
    paintAt (v, 400, 200, 2.0f);

    // Copies of a juce::Image share their pixels. Without createCopy the fills below would paint
    // into the visualizer's cached background.
    auto expected = v.getBackgroundImage().createCopy();
    {
        juce::Graphics g (expected);
        const int pitch = v.getCellPitch(), gap = v.getCellGap(), size = pitch - gap;
        const int x = v.getGridOffsetX() + 11 * pitch, y = v.getGridOffsetY() + 21 * pitch;
        // Halo, core and scanlines are blended in this order, and another order would give other
        // colours. At level 0.5 the halo has an alpha of 0.055 and the core 0.5 + 0.15 = 0.65.
        g.setColour (tolva::Palette::accentLight.withAlpha (0.5f * 0.11f));
        // The halo is a 12 px square around the 6 px core, starting 3 px before it on both axes.
        g.fillRect (x - gap - 1, y - gap - 1, size + 2 * gap + 2, size + 2 * gap + 2);
        g.setColour (tolva::Palette::accentLight.withAlpha (0.65f));
        g.fillRect (x, y, size, size);
        // Black with an alpha of 0x33, which is 51 of 255 or 20 %.
        g.setColour (juce::Colour (0x33000000));
        for (int row = 0; row < expected.getHeight(); row += 6)
            g.fillRect (0, row, expected.getWidth(), 2);
    }

    const juce::Image::BitmapData actual (v.getFrameImage(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData wanted (expected, juce::Image::BitmapData::readOnly);
    // A row through the halo only (and a scanline), and one through the cell itself.
    const int cellTop = v.getGridOffsetY() + 21 * v.getCellPitch();

    // The cell's top is at 8 + 21 x 8 = 176. Row 174 is a multiple of 6, so it has halo and
    // scanline but no core; row 179 has the core and no scanline. Exact equality is required, with
    // no tolerance for rounding.
    for (const int y : { cellTop - 2, cellTop + 3 })
        for (int x = 0; x < actual.width; ++x)
            ASSERT_EQ (actual.getPixelColour (x, y).getARGB(), wanted.getPixelColour (x, y).getARGB()) << x << ", " << y;
}

TEST (PixelVisualizer, RightCaptionNamesTheModelAndDrive)
{
    Rig rig;
    rig.setParameter ("model", 4.0f);
    rig.setParameter ("drive", 30.0f);
    // The expected text comes from the parameter itself, so the caption must follow its
    // formatting, whatever that is. The check for empty text below keeps the comparison from
    // passing on a missing value.
    const auto driveText = rig.processor.apvts.getParameter ("drive")->getCurrentValueAsText();
    EXPECT_EQ (rig.visualizer.rightCaptionText(), "FRY   DRIVE " + driveText);
    EXPECT_FALSE (driveText.isEmpty());
}

// A host can hand the framework values it lets through: a NaN as a normalised value reaches the raw
// value unchanged, and nothing stops a raw value outside the range. The visualizer reads the parameters
// as the audio thread does, so it draws and names what the chain runs on: the default in place of a
// value that is not a finite number, the range's end in place of one beyond it.
TEST (PixelVisualizer, ShowsWhatTheChainRunsOnWhateverAHostPushed)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // "normalised" chooses the way in: through the parameter as a host's 0 to 1 value, or straight
    // into the raw value in real units. "runsOn" is in real units.
    struct Case { const char* id; float pushed; bool normalised; float runsOn; const char* what; };
    const Case cases[] = {
        { "drive", nan, true, 12.0f, "a NaN drive from the host: the default drive" },
        { "heat", nan, true, 40.0f, "a NaN heat: the default heat" },
        { "bias", nan, true, 0.0f, "a NaN bias: no bias" },
        { "model", nan, true, 0.0f, "a NaN model: Tube, not whatever (int) NaN gives" },
        { "drive", inf, false, 12.0f, "an infinite drive is no setting: the default" },
        { "heat", -inf, false, 40.0f, "minus infinity is no setting either" },
        { "drive", 1.0e30f, false, 48.0f, "a huge drive: the top of the range" },
        { "drive", -500.0f, false, 0.0f, "a drive below the range: its bottom" },
        { "heat", 250.0f, false, 100.0f, "heat beyond 100 %" },
        { "bias", -1.0e9f, false, -100.0f, "bias far below the range" },
        { "model", 7.0f, false, 4.0f, "a model index past the list: the last model" },
        { "model", -3.0f, false, 0.0f, "a negative model index: the first model" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two rigs are run side by side, one with the odd value and one with the value it should
        // count as, and their pictures are compared.
        Rig pushed, expected;

        // Both start from settings that are not the defaults, so falling back to a default can be
        // told apart from merely keeping the previous value.
        for (auto* rig : { &pushed, &expected })
        {
            rig->setParameter ("model", 1.0f);
            rig->setParameter ("drive", 20.0f);
            rig->setParameter ("heat", 60.0f);
            rig->setParameter ("bias", 30.0f);
        }

        // The raw store goes around the parameter and its range conversion, which is how a value
        // such as 1e30 or infinity gets in unchanged.
        if (c.normalised)
            pushed.processor.apvts.getParameter (c.id)->setValueNotifyingHost (c.pushed);
        else
            pushed.processor.apvts.getRawParameterValue (c.id)->store (c.pushed);

        expected.setParameter (c.id, c.runsOn);

        // Both rigs play the same samples from position 0 and tick equally often, so any
        // difference between the grids comes from the settings.
        for (auto* rig : { &pushed, &expected })
            rig->playAndTick (sine (200.0, 0.5f), 4); // the curve, the live dots and the drive markers

        EXPECT_EQ (pushed.visualizer.rightCaptionText(), expected.visualizer.rightCaptionText());
        int differences = 0;

        for (int column = 0; column < pushed.visualizer.getColumns(); ++column)
            for (int row = 0; row < PixelVisualizer::rows; ++row)
                differences += pushed.visualizer.getCellLevel (column, row) != expected.visualizer.getCellLevel (column, row)
                            || pushed.visualizer.getCellKind (column, row) != expected.visualizer.getCellKind (column, row);

        EXPECT_EQ (differences, 0) << "cells that differ from the picture of the value the chain runs on";
    }
}

//==============================================================================
TEST (PixelVisualizer, DrainsTheWholeBacklogInOneTick)
{
    Rig rig;
    // The input is the sample number and the output its negative, so a ring entry tells which
    // sample it holds. The FIFO keeps one slot free, so numbers 0 to 32766 get in and the rest of
    // the 40000 are dropped.
    rig.pushDisplay ([] (int n) { return (float) n; }, [] (int n) { return -(float) n; }, 40000);
    ASSERT_EQ (rig.processor.displayFifo.getNumReady(), 32767) << "the FIFO keeps its first 32767 samples";

    rig.tick();
    EXPECT_EQ (rig.processor.displayFifo.getNumReady(), 0);
    EXPECT_EQ (rig.visualizer.getInputSample (0), 32766.0f) << "the newest queued sample is the ring's newest";
    EXPECT_EQ (rig.visualizer.getOutputSample (0), -32766.0f) << "the output ring keeps the same instants";
    // The index is an age counted back from the newest sample: 0 gives 32766 and 8191 gives 24575.
    // A float holds whole numbers of this size exactly.
    EXPECT_EQ (rig.visualizer.getInputSample (8191), 32766.0f - 8191.0f);
}

TEST (PixelVisualizer, RealProcessorFeedsTheDisplay)
{
    Rig rig;
    // Cleared first, so that the peak read afterwards can only come from the signal played here.
    rig.processor.saturationInputPeak.store (0.0f);
    rig.playAndTick (sine (440.0, 0.5f), 5);
    EXPECT_FLOAT_EQ (rig.visualizer.getActivity(), 1.0f) << "five ticks of signal raise the activity to its top";
    EXPECT_GT (rig.visualizer.getDrivePeak(), 0.0f) << "the saturation peak is taken each tick";
    // Zero after the last tick shows that reading the peak also resets it, so the next tick sees
    // only what arrived since.
    EXPECT_EQ (rig.processor.saturationInputPeak.load(), 0.0f) << "and taken by exchange";
}

TEST (PixelVisualizer, ActivityFadesToZeroOnTheNinetyFifthQuietTick)
{
    Rig rig;
    rig.playAndTick (sine (440.0, 0.5f), 5);
    ASSERT_FLOAT_EQ (rig.visualizer.getActivity(), 1.0f);

    // Stop the host: no more blocks, and whatever the delay lines still held is gone already.
    rig.tick();
    // The tick above is already the first quiet one, so counting starts at 1. The limit of 200
    // ends the loop if the activity never reaches zero.
    int quietTicks = 1;
    while (rig.visualizer.getActivity() > 0.0f && quietTicks < 200)
        rig.tick(), ++quietTicks;

    EXPECT_EQ (quietTicks, 95);
}

TEST (PixelVisualizer, QuietDisplayStopsRepaintingUntilSomethingChanges)
{
    Rig rig;
    auto& v = rig.visualizer;

    rig.tick();
    EXPECT_EQ (v.getRepaintRequests(), 1) << "the first tick repaints: the parameters are new";

    // No audio and no parameter change happens here, so these ticks use up the whole allowance of
    // repaints for an idle display.
    rig.tick (PixelVisualizer::idleRepaintTicks);
    EXPECT_EQ (v.getRepaintRequests(), 1 + PixelVisualizer::idleRepaintTicks) << "44 more repaints while cells fade";

    rig.tick (100);
    EXPECT_EQ (v.getRepaintRequests(), 1 + PixelVisualizer::idleRepaintTicks) << "then nothing";
    // The idle count goes on after the repaints have stopped: 44 + 100 = 144.
    EXPECT_EQ (v.getIdleTicks(), 144);

    struct Case { const char* id; float value; const char* what; };
    // The cases share one rig and add up: the bias changes while the model is still at index 4
    // from the case before.
    const Case cases[] = {
        { "model", 4.0f, "the model" },
        { "bias", 0.01f, "the smallest bias step, with the largest model index" },
        { "heat", 41.0f, "heat" },
        { "drive", 12.5f, "drive" },
    };

    for (const auto& c : cases)
    {
        const int before = v.getRepaintRequests();
        rig.setParameter (c.id, c.value);
        rig.tick();
        EXPECT_EQ (v.getRepaintRequests(), before + 1) << c.what << " wakes the display";
        EXPECT_EQ (v.getIdleTicks(), 0) << c.what;

        // 200 ticks are far more than the 44 that still repaint, so the display is quiet again
        // when the next case starts.
        rig.tick (200);
        // The waking tick repaints once and the 44 idle ticks after it once each, so 45 in all.
        EXPECT_EQ (v.getRepaintRequests(), before + 1 + PixelVisualizer::idleRepaintTicks) << c.what << ": then quiet again";
    }

    const int beforeSignal = v.getRepaintRequests();
    rig.playAndTick (sine (440.0, 0.5f), 3);
    EXPECT_EQ (v.getRepaintRequests(), beforeSignal + 3) << "a signal repaints every tick";
}

// What the band settings change on the display wakes a quiet one: with bands, the handles and the
// selected band's curve; with one band nothing of them shows, so nothing wakes.
TEST (PixelVisualizer, BandChangesThatShowWakeAQuietDisplay)
{
    Rig rig;
    auto& v = rig.visualizer;
    auto& bands = rig.processor.bandParameters;
    // Takes real units, as Rig::setParameter does, but looks the parameter up among the band
    // parameters.
    const auto setBand = [&] (const char* id, float value) { bands.find (id)->setValueNotifyingHost (bands.find (id)->convertTo0to1 (value)); };

    struct Case { std::function<void()> change; bool wakes; const char* what; };
    // The order matters, because each change stays in force for the next cases. The first one
    // needs a single band, the second sets the count to two by its index 1, and selecting band 1,
    // counted from zero, is what makes the band2 settings visible.
    const Case cases[] = {
        { [&] { setBand ("band2Drive", 6.0f); }, false, "a band's drive with one band" },
        { [&] { setBand ("bands", 1.0f); }, true, "two bands" },
        { [&] { setBand ("crossover1", 500.0f); }, true, "a crossover" },
        { [&] { setBand ("crossover2", 9000.0f); }, false, "the upper crossover, which two bands do not use" },
        { [&] { v.setSelectedBand (1); }, true, "another band selected" },
        { [&] { setBand ("band2Model", 3.0f); }, true, "the selected band's model" },
        { [&] { setBand ("band2Drive", -3.0f); }, true, "its drive" },
        { [&] { setBand ("band2Saturate", 0.0f); }, true, "its switch" },
        { [&] { setBand ("band1Mix", 20.0f); }, false, "a band's mix, which the display does not draw" },
    };

    for (const auto& c : cases)
    {
        // Lets the display run past its 44 idle repaints, so that a further repaint can only be
        // due to the change that follows.
        rig.tick (200);
        const int before = v.getRepaintRequests();
        c.change();
        rig.tick();
        EXPECT_EQ (v.getRepaintRequests(), before + (c.wakes ? 1 : 0)) << c.what;
    }
}

TEST (PixelVisualizer, FadingCellsKeepANonCurveModeAwake)
{
    Rig rig;
    auto& v = rig.visualizer;
    rig.switchTo (PixelVisualizer::Scope);
    rig.playAndTick (sine (440.0, 0.5f), 5);

    // After the signal stops the trace keeps fading while activity falls; only once every non-grid
    // cell is dark do the 44 idle ticks start.
    int ticks = 0;
    // Stops at the first tick counted as idle, or after 300 ticks if none ever is.
    while (v.getIdleTicks() == 0 && ticks < 300)
        rig.tick(), ++ticks;

    EXPECT_EQ (v.getActivity(), 0.0f);
    EXPECT_EQ (rig.litCells (PixelVisualizer::Trace) + rig.litCells (PixelVisualizer::Secondary), 0);

    const int before = v.getRepaintRequests();
    rig.tick (100);
    // One of the 44 idle repaints was already spent on the tick that ended the loop, so 43 are
    // left.
    EXPECT_EQ (v.getRepaintRequests(), before + PixelVisualizer::idleRepaintTicks - 1);
}

TEST (PixelVisualizer, TicksAllocateNothing)
{
    for (const int mode : { 0, 1, 2 })
    {
        Rig rig;
        rig.switchTo (mode);
        // Painting builds the images and changes the column count, which would allocate, so it is
        // done before the guard starts counting.
        paintAt (rig.visualizer, 860, 248, 2.0f); // the grid has its final size
        rig.play (busy, 8 * samplesPerTick);

        // Counts allocations and locks from here to the end of the scope. Creating the rig and
        // playing audio stay outside it, and inside it pushDisplay writes into arrays that exist
        // already.
        tolva::test::AudioThreadGuard guard;
        for (int i = 0; i < 8; ++i)
        {
            rig.pushDisplay (busy, busy, samplesPerTick);
            rig.tick();
        }
        // Covers the fading and idle paths as well, which the eight busy ticks do not reach.
        rig.tick (100); // the signal stops and the display goes idle

        EXPECT_EQ (guard.allocations(), 0u) << rig.visualizer.modeName();
        EXPECT_EQ (guard.locks(), 0u) << rig.visualizer.modeName();
    }
}

//==============================================================================
TEST (PixelVisualizer, ClickCyclesTheModesAndDragDoesNot)
{
    Rig rig;
    auto& v = rig.visualizer;
    // 60 ticks take the display past its 44 idle repaints, with the curve still in its cells, so a
    // click has something both to wake and to clear.
    rig.tick (60);
    ASSERT_GT (v.getIdleTicks(), 0);
    ASSERT_GT (rig.litCells (PixelVisualizer::Trace), 0) << "the curve is drawn";

    rig.click (true);
    EXPECT_EQ (v.getMode(), PixelVisualizer::Curve) << "the end of a drag is no click";
    EXPECT_GT (rig.litCells (PixelVisualizer::Trace), 0);

    struct Case { juce::ModifierKeys buttons; int mode; const char* name; };
    // One rig runs through the cases, so each click starts from the mode the last one left: three
    // clicks go round the cycle once, with a different button each time.
    const Case cases[] = {
        { juce::ModifierKeys::leftButtonModifier, PixelVisualizer::Spectrum, "SPECTRUM" },
        { juce::ModifierKeys::rightButtonModifier, PixelVisualizer::Scope, "SCOPE" },
        { juce::ModifierKeys::middleButtonModifier, PixelVisualizer::Curve, "CURVE" },
    };

    for (const auto& c : cases)
    {
        const int before = v.getRepaintRequests();
        rig.click (false, c.buttons);
        EXPECT_EQ (v.getMode(), c.mode) << c.name;
        EXPECT_EQ (v.modeName(), c.name);
        EXPECT_EQ (v.getIdleTicks(), 0) << c.name;
        EXPECT_EQ (v.getRepaintRequests(), before + 1) << c.name;
        // No tick has run since the click, so the new mode has drawn nothing yet and even the grid
        // cells must be dark.
        EXPECT_EQ (rig.litCells (PixelVisualizer::Trace) + rig.litCells (PixelVisualizer::Grid), 0)
            << "a click clears every cell: " << c.name;
    }
}

//==============================================================================
TEST (PixelVisualizer, CurveWithoutAudioShowsAxesAndCurveOnly)
{
    Rig rig;
    rig.tick (3);
    auto& v = rig.visualizer;

    EXPECT_EQ (rig.litCells (PixelVisualizer::Bright), 0) << "no live dots";
    EXPECT_EQ (rig.litCells (PixelVisualizer::Hot), 0) << "no drive markers";
    // Two columns may lack a curve cell of their own.
    EXPECT_GE (rig.litCells (PixelVisualizer::Trace), v.getColumns() - 2) << "a curve cell in (nearly) every column";
    EXPECT_EQ (v.getCellKind (0, 24), PixelVisualizer::Grid) << "the zero line starts at the left edge";

    for (int c = 0; c < v.getColumns(); ++c)
    {
        for (int r = 0; r < PixelVisualizer::rows; ++r)
        {
            if (v.getCellKind (c, r) == PixelVisualizer::Trace && v.getCellLevel (c, r) > 0.0f)
            {
                // Without a signal the curve is drawn at one fixed level, so anything else would
                // mean that activity was added to it.
                ASSERT_FLOAT_EQ (v.getCellLevel (c, r), 0.55f) << "the resting curve's level";
            }
        }
    }
}

TEST (PixelVisualizer, CurveRunsThroughTheCentreWhateverTheBias)
{
    struct Case { int model; float bias; const char* what; };
    const Case cases[] = {
        { 0, 0.0f, "Tube at rest" },
        { 0, 80.0f, "Tube pushed up by bias" },
        { 2, -60.0f, "Transistor pushed down by bias" },
        { 4, 50.0f, "Fry, biased" },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.setParameter ("model", (float) c.model);
        rig.setParameter ("bias", c.bias);
        // A dimmer write cannot take a cell. At the centre the curve competes with the axes, and
        // the signal raises its level enough for the Trace kind to win there.
        rig.playAndTick (sine (200.0, 0.5f), 3); // with a signal the curve outshines the axes

        // The centre column is 64 of 128; its curve cell sits on the centre row.
        EXPECT_EQ (rig.visualizer.getCellKind (64, 24), PixelVisualizer::Trace) << c.what;
    }
}

TEST (PixelVisualizer, CurveShowsTheLiveSignalAndDriveMarkers)
{
    Rig rig;
    rig.playAndTick (sine (200.0, 0.5f), 5);
    EXPECT_GT (rig.litCells (PixelVisualizer::Bright), 0) << "live dots ride on the curve";
    // Two separate markers would fill 8 cells; asking for 4 leaves room for markers that overlap
    // or lose cells to something brighter.
    EXPECT_GE (rig.litCells (PixelVisualizer::Hot), 4) << "two 2 x 2 drive markers";
}

//==============================================================================
TEST (PixelVisualizer, SpectrumOfASineLightsItsFrequencyColumn)
{
    // 1007.8 Hz sits exactly on bin 43 of 2048 at 48 kHz, so a full-scale sine reads 0 dB.
    const double frequency = 43.0 * sampleRate / 2048.0;
    Rig rig;
    rig.switchTo (PixelVisualizer::Spectrum);
    rig.setParameter ("bypass", 1.0f); // the output is then the dry sine itself
    // Eight ticks bring 8 x 768 = 6144 samples, three times the 2048 that the bins span.
    rig.playAndTick (sine (frequency, 1.0f), 8);

    auto& v = rig.visualizer;
    const int columns = v.getColumns();
    const float ratio = 20000.0f / 30.0f;
    // The columns divide 30 Hz to 20 kHz evenly on a log scale: ln(33.6) / ln(666.7) = 0.54, and
    // 0.54 x 128 gives column 69.
    const int expected = (int) (std::log (frequency / 30.0) / std::log (ratio) * columns);

    int tallest = 0;
    for (int c = 1; c < columns; ++c)
        if (v.getBarLevel (c) > v.getBarLevel (tallest))
            tallest = c;

    EXPECT_NEAR (tallest, expected, 1) << "the bar of the sine's frequency is the tallest";
    EXPECT_NEAR (v.getBarLevel (tallest), 48.0f, 0.1f) << "a full-scale sine fills the height";
    EXPECT_EQ (v.getCellKind (tallest, 1), PixelVisualizer::Hot) << "the top of a full bar is hot";
    EXPECT_EQ (v.getCellKind (tallest, 0), PixelVisualizer::Bright) << "with the peak cap on it";
    // Column 69 / 2 = 34 stands for roughly 170 Hz, and 24 rows are half the height.
    EXPECT_LT (v.getBarLevel (expected / 2), 24.0f) << "far below the sine the spectrum is low";
    EXPECT_EQ (v.getCellKind (juce::roundToInt (std::log (100.0 / 30.0) / std::log (ratio) * columns), 0),
               PixelVisualizer::Grid) << "the 100 Hz decade line is dotted from the top row";
}

TEST (PixelVisualizer, DecadeLinesSitAtTheirFrequencies)
{
    // 30 Hz at the left edge, the top frequency (half the rate, at most 20 kHz) at the right.
    struct Case { double rate; int column100, column1k, column10k; const char* what; };
    // The column is log(f / 30) / log(top / 30) x 128, rounded to the nearest. At 48 kHz, 100 Hz
    // gives 0.185 x 128 = 23.7, so 24. At 22.05 kHz the top is 11025 Hz and 10 kHz gives 125.9, so
    // 126, two short of the end.
    const Case cases[] = {
        { 48000.0, 24, 69, 114, "48 kHz: up to 20 kHz; 1 kHz a little past the middle" },
        { 22050.0, 26, 76, 126, "22.05 kHz: up to 11025 Hz, and 10 kHz still inside" },
    };

    for (const auto& c : cases)
    {
        Rig rig (c.rate);
        rig.switchTo (PixelVisualizer::Spectrum);
        rig.tick();

        for (const int column : { c.column100, c.column1k, c.column10k })
        {
            EXPECT_EQ (rig.visualizer.getCellKind (column, 0), PixelVisualizer::Grid) << c.what << ", column " << column;
            EXPECT_EQ (rig.visualizer.getCellKind (column, 45), PixelVisualizer::Grid) << c.what << ", column " << column;
            // Rows 0 and 45 are multiples of 3 and carry dots, while row 1 lies between two dots
            // and stays dark.
            EXPECT_EQ (rig.visualizer.getCellLevel (column, 1), 0.0f) << c.what << ": dotted every third row";
        }

        // One row in three makes 48 / 3 = 16 dots for each of the three lines.
        EXPECT_EQ (rig.litCells (PixelVisualizer::Grid), 3 * 16) << c.what << ": three lines, nothing else";
    }
}

// Each guide line is labelled just below the caption row, on the side of the line with room, and
// the labels lie under the cells: a bar or peak that reaches them is drawn over them in full.
TEST (PixelVisualizer, SpectrumGuideLabelsSitBesideTheirLinesUnderTheCells)
{
    enum Side { right, left };
    struct Case { double rate; float scale; Side tenK; const char* what; };
    const Case cases[] = {
        { 48000.0, 1.0f, right, "48 kHz at scale 1" },
        { 48000.0, 2.0f, right, "48 kHz at scale 2" },
        { 22050.0, 1.0f, left, "22.05 kHz: the 10 kHz line is near the right edge, so its label goes left" },
    };

    for (const auto& c : cases)
    {
        Rig rig (c.rate);
        auto& v = rig.visualizer;
        rig.switchTo (PixelVisualizer::Spectrum);
        rig.tick();
        // The label bounds depend on the painted size and scale, so they are read only after this.
        paintAt (v, 860, 248, c.scale);

        for (int i = 0; i < 3; ++i)
        {
            const auto label = v.getGuideLabelBounds (i);
            ASSERT_FALSE (label.isEmpty()) << c.what << ", " << PixelVisualizer::guideLabels[i];
            EXPECT_GE (label.getY(), 31.0f) << c.what << ": below the caption boxes";
            EXPECT_GE (label.getX(), 0.0f) << c.what;
            EXPECT_LE (label.getRight(), 860.0f) << c.what;

            const auto column = v.getGuideColumn (PixelVisualizer::guideFrequencies[i]);
            // Grid offsets and pitch are in physical pixels and the label bounds in logical ones,
            // so the line's edges are divided by the scale before the two are compared.
            const auto lineLeft = (float) (v.getGridOffsetX() + column * v.getCellPitch()) / c.scale;
            const auto lineRight = lineLeft + (float) (v.getCellPitch() - v.getCellGap()) / c.scale;
            // Of the three labels only the last, at 10 kHz, ever changes sides.
            const auto side = i == 2 ? c.tenK : right;
            if (side == right)
                EXPECT_NEAR (label.getX(), lineRight + 2.0f, 0.01f) << c.what << ", " << PixelVisualizer::guideLabels[i];
            else
                EXPECT_NEAR (label.getRight(), lineLeft - 2.0f, 0.01f) << c.what << ", " << PixelVisualizer::guideLabels[i];

            // Its text shows: pixels inside the label stand out from the cached background.
            const auto physical = (label * c.scale).getSmallestIntegerContainer();
            const juce::Image::BitmapData frame (v.getFrameImage(), juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData background (v.getBackgroundImage(), juce::Image::BitmapData::readOnly);
            int ink = 0;
            // Counts pixels clearly redder than the background; the margin of 24 keeps faint
            // differences from passing as text. Scanlines only darken, so they add nothing to the
            // count.
            for (int y = physical.getY(); y < physical.getBottom(); ++y)
                for (int x = physical.getX(); x < physical.getRight(); ++x)
                    ink += frame.getPixelColour (x, y).getRed() > background.getPixelColour (x, y).getRed() + 24;
            EXPECT_GT (ink, 4) << c.what << ", " << PixelVisualizer::guideLabels[i];
        }
    }

    // Every cell lit at full level: the frame with labels matches one without them (SCOPE draws
    // none) on every cell core, so no label shows through anything a bar lights.
    Rig rig;
    auto& v = rig.visualizer;
    // The first paint fits the grid, which can empty it, so the cells are plotted afterwards and
    // then painted. The result is copied because the next paint draws into the same frame image.
    const auto allLit = [&] (int mode)
    {
        rig.switchTo (mode);
        paintAt (v, 860, 248, 1.0f);
        for (int column = 0; column < v.getColumns(); ++column)
            for (int row = 0; row < PixelVisualizer::rows; ++row)
                v.plotCell (column, row, 1.0f, PixelVisualizer::Bright);
        paintAt (v, 860, 248, 1.0f);
        return v.getFrameImage().createCopy();
    };
    const auto labelled = allLit (PixelVisualizer::Spectrum);
    std::array<juce::Rectangle<float>, 3> labels;
    // Read while the display is still in Spectrum mode, because the bounds are empty in the
    // others.
    for (int i = 0; i < 3; ++i)
        labels[(size_t) i] = v.getGuideLabelBounds (i);
    const auto plain = allLit (PixelVisualizer::Scope);
    EXPECT_TRUE (v.getGuideLabelBounds (0).isEmpty()) << "no labels outside SPECTRUM";

    const int pitch = v.getCellPitch(), size = pitch - v.getCellGap();
    int checked = 0;
    for (const auto& label : labels)
        for (int y = (int) label.getY(); y < (int) label.getBottom(); ++y)
            for (int x = (int) label.getX(); x < (int) label.getRight(); ++x)
                if ((x - v.getGridOffsetX()) % pitch < size && (y - v.getGridOffsetY()) % pitch < size)
                {
                    ++checked;
                    ASSERT_EQ (labelled.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;
                }
    // Makes sure that the loops really compared something, since empty label bounds would let them
    // pass without a single check.
    EXPECT_GT (checked, 100);
}

TEST (PixelVisualizer, SpectrumBarHeightFollowsTheLevelInDecibels)
{
    struct Case { float dB, rows; const char* what; };
    // The height runs linearly from 0 dB at 48 rows to -84 dB at none: -42 dB gives 48 x (1 - 42 /
    // 84) = 24 rows, and -90 dB would fall below zero and is held at 0.
    const Case cases[] = {
        { 0.0f, 48.0f, "0 dB fills all 48 rows" },
        { -42.0f, 24.0f, "-42 dB fills half" },
        { -90.0f, 0.0f, "-84 dB or less shows no bar" },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.switchTo (PixelVisualizer::Spectrum);
        const auto loudInput = sine (300.0, 0.5f); // keeps the activity up whatever the output
        // With the floor at -200 dB, the -90 dB case gives a small real gain of about 0.00003
        // instead of exactly 0.
        const auto output = sine (43.0 * sampleRate / 2048.0, juce::Decibels::decibelsToGain (c.dB, -200.0f));

        for (int i = 0; i < 8; ++i)
        {
            // Queued directly, because input and output need levels that are independent of each
            // other.
            rig.pushDisplay (loudInput, output, samplesPerTick);
            rig.tick();
        }

        float tallest = 0.0f;
        for (int col = 0; col < rig.visualizer.getColumns(); ++col)
            tallest = juce::jmax (tallest, rig.visualizer.getBarLevel (col));

        EXPECT_NEAR (tallest, c.rows, 0.1f) << c.what;
    }
}

TEST (PixelVisualizer, SpectrumBarsFallAfterTheSignalStops)
{
    Rig rig;
    rig.switchTo (PixelVisualizer::Spectrum);
    rig.playAndTick (busy, 8);
    ASSERT_GT (rig.litCells (PixelVisualizer::Trace), 0);

    rig.tick (200);
    EXPECT_EQ (rig.litCells (PixelVisualizer::Trace) + rig.litCells (PixelVisualizer::Hot)
                   + rig.litCells (PixelVisualizer::Bright), 0) << "bars and caps are gone";
    EXPECT_GT (rig.litCells (PixelVisualizer::Grid), 0) << "the decade lines stay";
}

//==============================================================================
TEST (PixelVisualizer, ScopeTriggersAtTheSamePhaseOfASteadySine)
{
    Rig rig;
    rig.switchTo (PixelVisualizer::Scope);
    auto& v = rig.visualizer;
    // The scope shows four samples per column, so 512 for the 128 columns.
    const int n = 4 * v.getColumns();
    const float amplitude = 0.5f;
    // The steepest change of the sine between two samples, 0.5 x 2 pi x 440 / 48000 = 0.029. The
    // trigger sits on a whole sample, so two windows can be up to one sample apart in phase and
    // differ by this much.
    const float step = amplitude * juce::MathConstants<float>::twoPi * 440.0f / (float) sampleRate;

    std::vector<float> firstWindow;

    for (int t = 0; t < 12; ++t)
    {
        rig.play (sine (440.0, amplitude), samplesPerTick + 37 * t); // ticks that end at any phase
        rig.tick();

        if (t < 2)
            continue; // let the dry path fill

        // The trigger is an age in samples and marks the window's oldest sample. It must be at
        // least n, so that a full window lies after it, and is searched for within the 2048 ages
        // from there.
        const int k = v.getScopeTriggerAge();
        ASSERT_GE (k, n);
        ASSERT_LT (k, n + 2048);
        // k + 1 is the older sample: below zero there and at or above zero at k means a rising
        // crossing.
        EXPECT_LT (v.getInputSample (k + 1), 0.0f);
        EXPECT_GE (v.getInputSample (k), 0.0f);

        std::vector<float> shown;
        // Goes from the oldest sample to the newest, the order in which the trace runs from left
        // to right.
        for (int age = k; age > k - n; --age)
            shown.push_back (v.getInputSample (age));

        if (firstWindow.empty())
            firstWindow = shown;
        else
            for (size_t i = 0; i < shown.size(); i += 17)
                ASSERT_NEAR (shown[i], firstWindow[i], step) << "tick " << t << ", sample " << i;
    }
}

TEST (PixelVisualizer, ScopeWithoutRisingCrossingShowsTheLastWindow)
{
    struct Case { float level; float gain; const char* what; };
    // The gain aims at a peak of 0.9 and is limited to 8. A level of 0.05 would ask for 0.9 / 0.05
    // = 18 and gets 8; a level of 0.6 gets 0.9 / 0.6 = 1.5.
    const Case cases[] = {
        { 0.0f, 8.0f, "silence: no crossing, and nothing to scale, so the gain tops out" },
        { 0.05f, 8.0f, "a small DC: no crossing; below 0.9 / 8 the gain settles at 8" },
        { 0.6f, 1.5f, "a DC of 0.6: scaled to 0.9" },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.switchTo (PixelVisualizer::Scope);
        const auto dc = [&] (int) { return c.level; };

        // The gain moves towards its target over many ticks; after 60 it must be within 0.001 of
        // it.
        for (int i = 0; i < 60; ++i)
        {
            rig.pushDisplay (dc, dc, samplesPerTick);
            rig.tick();
        }

        // With no crossing to lock on to, the window starts at the smallest age that still fills
        // it, 4 x 128 = 512, and so shows the newest samples.
        EXPECT_EQ (rig.visualizer.getScopeTriggerAge(), 4 * rig.visualizer.getColumns()) << c.what;
        EXPECT_NEAR (rig.visualizer.getScopeGain(), c.gain, 1e-3f) << c.what;
    }
}

//==============================================================================
// Paints every mode at both scales with a busy signal. With TOLVA_VISUALIZER_PNG_DIR set, the
// frames are written there as PNG files to look at.
TEST (PixelVisualizer, PaintsEveryModeAtBothScales)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVA_VISUALIZER_PNG_DIR", {});

    for (const int mode : { 0, 1, 2 })
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            Rig rig;
            rig.switchTo (mode);
            rig.setParameter ("model", 3.0f);
            rig.playAndTick (busy, 12);
            const auto image = paintAt (rig.visualizer, 860, 248, scale);

            // Lit cells make some pixels much brighter than the dark screen.
            int bright = 0;
            // Sampling every second pixel on both axes keeps this quick and still meets every lit
            // cell, whose square is at least 4 px wide here.
            for (int y = 0; y < image.getHeight(); y += 2)
                for (int x = 0; x < image.getWidth(); x += 2)
                    bright += image.getPixelAt (x, y).getBrightness() > 0.6f;

            EXPECT_GT (bright, 50) << rig.visualizer.modeName() << " at scale " << scale;
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the rounded corner is clipped";

            if (dir.isNotEmpty())
            {
                juce::File file (juce::File (dir).getChildFile (rig.visualizer.modeName().toLowerCase() + "-x"
                                                                 + juce::String ((int) scale) + ".png"));
                // A FileOutputStream continues at the end of an existing file, so an older picture
                // has to be removed before the new one is written.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
        }
    }
}

//==============================================================================
// The frame is drawn one band of rows at a time, rows no cell reaches are copied only where the last
// frame drew something, and a halo under an opaque core is left out: all that must give, to the last
// bit, the picture the framework's own fills give when every halo, core and scanline is filled in turn
// over the cached background.

namespace
{
/** The frame as the framework's fills draw it from the visualizer's own cells and geometry. */
juce::Image framesOwnFills (PixelVisualizer& v)
{
    // A deep copy, so the fills do not reach the visualizer's own cached image.
    auto expected = v.getBackgroundImage().createCopy();
    const auto scale = v.getImageScale();

    if (v.getMode() == PixelVisualizer::Spectrum)
    {
        // The guide labels, as the display draws them under the cells.
        juce::Graphics g (expected);
        // Label bounds are in logical units, so this block draws through a scale. The cells below
        // are in physical pixels and get a new Graphics without one.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setFont (tolva::makeFont (9.0f, 0.32f));
        g.setColour (tolva::Palette::textDim.withAlpha (0.6f));

        for (int i = 0; i < 3; ++i)
        {
            const auto label = v.getGuideLabelBounds (i);
            if (label.isEmpty())
                continue;

            const auto column = v.getGuideColumn (PixelVisualizer::guideFrequencies[i]);
            const auto lineLeft = (float) (v.getGridOffsetX() + column * v.getCellPitch()) / scale;
            // A label left of its line is aligned to its right edge and the others to their left,
            // so the text always sits next to the line.
            g.drawText (PixelVisualizer::guideLabels[i], label,
                        label.getX() < lineLeft ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
        }
    }

    juce::Graphics g (expected);
    const int pitch = v.getCellPitch(), gap = v.getCellGap(), size = pitch - gap;
    const auto cellX = [&] (int column) { return v.getGridOffsetX() + column * pitch; };
    const auto cellY = [&] (int row) { return v.getGridOffsetY() + row * pitch; };

    // All halos are filled before any core. Otherwise the halo of a later cell would tint a core
    // already drawn next to it. Grid cells and cells at 0.35 or below have no halo.
    for (int row = 0; row < PixelVisualizer::rows; ++row)
        for (int column = 0; column < v.getColumns(); ++column)
            if (const auto level = v.getCellLevel (column, row); level > 0.35f && v.getCellKind (column, row) != PixelVisualizer::Grid)
            {
                g.setColour (PixelVisualizer::kindColour (v.getCellKind (column, row)).withAlpha (level * 0.11f));
                g.fillRect (cellX (column) - gap - 1, cellY (row) - gap - 1, size + 2 * gap + 2, size + 2 * gap + 2);
            }

    for (int row = 0; row < PixelVisualizer::rows; ++row)
        for (int column = 0; column < v.getColumns(); ++column)
            if (const auto level = v.getCellLevel (column, row); level > 0.0f)
            {
                // A core is drawn 0.15 stronger than its level, up to fully opaque: 0.55 gives
                // 0.7, and from 0.85 upwards nothing shows through.
                g.setColour (PixelVisualizer::kindColour (v.getCellKind (column, row)).withAlpha (juce::jmin (level + 0.15f, 1.0f)));
                g.fillRect (cellX (column), cellY (row), size, size);
            }

    // Scanline spacing and thickness are rounded separately to whole pixels and kept to at least 3
    // and 1: scale 1.25 gives one row in 4, scale 2 two rows in 6.
    const int step = juce::jmax (3, juce::roundToInt (3.0f * scale)), lineHeight = juce::jmax (1, juce::roundToInt (scale));
    g.setColour (juce::Colour (0x33000000));
    for (int y = 0; y < expected.getHeight(); y += step)
        g.fillRect (0, y, expected.getWidth(), lineHeight);

    return expected;
}

/** The first pixel where two images of one size differ, or none. */
std::optional<juce::Point<int>> firstDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    // Compares whole rows of bytes first and looks at single pixels only in a row that differs,
    // which keeps equal frames quick. Both images must have the same size and pixel format, since
    // the length is taken from the first alone.
    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (pa.width * pa.pixelStride)) != 0)
            for (int x = 0; x < pa.width; ++x)
                if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                    return juce::Point<int> (x, y);

    return {};
}

/** Lets the frame be drawn 32 bytes at a time again when it goes. */
struct WideVectorsAgain
{
    // The setting is static and would outlast the test. Restoring it in a destructor also covers a
    // test that is left early.
    ~WideVectorsAgain() { PixelVisualizer::allowWideVectors (true); }
};
}

TEST (PixelVisualizer, FramesAreTheFrameworksOwnFillsToTheLastBit)
{
    WideVectorsAgain wideAgain;

    struct Case { int mode; float scale; double rate; int width, height; const char* what; };
    // The last case keeps the smallest pitch of 3, so 48 rows need 144 px of a 30 px height and
    // most of them fall outside the image, which tries the clipping of cells and halos.
    const Case cases[] = {
        { PixelVisualizer::Curve, 1.0f, 48000.0, 860, 248, "CURVE at scale 1" },
        { PixelVisualizer::Curve, 2.0f, 48000.0, 860, 248, "CURVE at scale 2" },
        { PixelVisualizer::Spectrum, 1.0f, 48000.0, 860, 248, "SPECTRUM at scale 1, with its labels" },
        { PixelVisualizer::Spectrum, 1.5f, 48000.0, 860, 248, "SPECTRUM at scale 1.5" },
        { PixelVisualizer::Spectrum, 2.0f, 22050.0, 860, 248, "SPECTRUM at scale 2 and 22.05 kHz, the 10 kHz label on the left" },
        { PixelVisualizer::Scope, 1.25f, 48000.0, 860, 248, "SCOPE at scale 1.25" },
        { PixelVisualizer::Scope, 2.0f, 48000.0, 860, 248, "SCOPE at scale 2" },
        { PixelVisualizer::Scope, 1.0f, 48000.0, 200, 30, "a display so small that the grid overhangs on every side" },
    };

    // Both drawing widths must give the same pictures, so each case runs once with either.
    for (const auto wide : { true, false })
    {
        PixelVisualizer::allowWideVectors (wide);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (wide ? ", 32 bytes at a time" : ", 16 bytes at a time"));
            // A new rig for each case, so that its first frame does not build on what another case
            // painted.
            Rig rig (c.rate);
            rig.switchTo (c.mode);
            rig.setParameter ("drive", 30.0f);

            // Frames while the signal plays, then while it fades (cells go dark, rows fall quiet), then
            // after the display moves to the next mode and back, each painted over the last.
            const auto paintAndCompare = [&] (const char* when)
            {
                paintAt (rig.visualizer, c.width, c.height, c.scale);
                // The expected picture is made from the cells as they are now, so no tick may come
                // between the paint and this comparison.
                const auto difference = firstDifference (rig.visualizer.getFrameImage(), framesOwnFills (rig.visualizer));
                EXPECT_FALSE (difference.has_value()) << when << ": first at " << (difference ? difference->toString() : juce::String());
            };

            for (int frame = 0; frame < 4; ++frame)
            {
                rig.playAndTick (busy, 3);
                paintAndCompare ("playing");
            }

            // Silence is played rather than playback stopped, so the processor goes on feeding the
            // display while the cells fade.
            for (int frame = 0; frame < 4; ++frame)
            {
                rig.playAndTick (silence, 4);
                paintAndCompare ("fading");
            }

            rig.playAndTick (busy, 3);
            paintAndCompare ("playing again");
            // The click empties the cells, but the frame image still holds the old mode's picture,
            // so rows that have just gone dark must be restored from the background.
            rig.click();
            rig.playAndTick (busy, 2);
            paintAndCompare ("in the next mode");
            rig.switchTo (c.mode);
            rig.playAndTick (busy, 2);
            paintAndCompare ("back in its mode");
        }
    }
}
}

