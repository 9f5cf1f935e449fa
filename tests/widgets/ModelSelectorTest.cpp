// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ModelSelector.h"

#include "editor/Palette.h"
#include "processor/BandParameters.h"
#include "processor/TolvaAudioProcessor.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using tolva::ModelSelector;
using namespace tolva::test;

namespace
{
/** The selector as the main view lays it out: 620 x 32, five cells of (620 - 32) / 5 = 117.6 px. */
struct SelectorOnProcessor
{
    // The bounds must be set before a click or a paint, since the cell positions used below assume
    // this 620 x 32 size.
    SelectorOnProcessor() { selector.setBounds (0, 0, 620, 32); }

    // setValueNotifyingHost takes a value from 0 to 1, so the index goes through the parameter's
    // own range first; model() makes the reverse trip and rounds back to a whole index.
    void setModel (int index) { parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) index)); }
    int model() const { return juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue())); }
    // Calls the handler directly, with no window or real mouse. The default y of 16 is the middle
    // of the 32 px height.
    void click (float x, float y = 16.0f) { selector.mouseDown (mouseAt (selector, { x, y })); }

    // Members are built in this order and destroyed in reverse: the parameter belongs to the
    // processor and the selector works on the parameter, so the selector has to come last.
    TolvaAudioProcessor processor;
    juce::RangedAudioParameter& parameter { *processor.apvts.getParameter ("model") };
    ModelSelector selector { parameter };
};

constexpr float cellWidth = (620.0f - 32.0f) / 5.0f;

// Cells repeat every 117.6 + 8 = 125.6 px, so cell 2 starts at 251.2 and its centre is at 251.2 +
// 58.8 = 310.
float cellCentre (int i)
{
    return (float) i * (cellWidth + 8.0f) + cellWidth * 0.5f;
}
}

TEST (ModelSelector, ClickOnACellSelectsItsModel)
{
    struct Case { float x; int expected; const char* what; };
    const Case cases[] = {
        { cellCentre (2), 2, "the middle of \"Transistor\"" },
        { 0.0f, 0, "the first cell's left edge (already selected: stays)" },
        { 4.0f * (cellWidth + 8.0f), 4, "the last cell's left edge" },
        { 619.9f, 4, "the last cell's right end" },
        { cellWidth - 0.01f, 0, "just inside the first cell's right edge" },
    };

    for (const auto& c : cases)
    {
        SelectorOnProcessor s;
        // Moving to 3 and back to 0 puts the parameter through real changes before the click, and
        // the cases that expect 0 then show that the click left it there.
        s.setModel (3);
        s.setModel (0);
        s.click (c.x);
        EXPECT_EQ (s.model(), c.expected) << c.what;
        EXPECT_EQ (s.selector.getSelectedIndex(), c.expected) << c.what << ": the selection follows the parameter";
    }
}

TEST (ModelSelector, ClickSendsOneCompleteGesture)
{
    SelectorOnProcessor s;
    ParameterSpy spy (s.parameter);
    s.click (cellCentre (3), 16.0f);
    EXPECT_EQ (s.model(), 3);
    EXPECT_EQ (spy.gestureBegins, 1);
    EXPECT_EQ (spy.gestureEnds, 1);
    EXPECT_EQ (spy.valueChanges, 1);

    // Any button selects.
    s.selector.mouseDown (mouseAt (s.selector, { cellCentre (1), 16.0f }, rightButton()));
    EXPECT_EQ (s.model(), 1);
}

TEST (ModelSelector, ClicksThatSendNothing)
{
    struct Case { float x, y; const char* what; };
    // A cell owns its left edge but not its right one: x = 117.6 is already gap. The third cell
    // starts at 251.2, so 2 x 117.6 + 8 + 7.9 = 251.1 still misses it.
    const Case cases[] = {
        { cellWidth + 4.0f, 16.0f, "the 8 px gap between the first two cells" },
        { cellWidth, 16.0f, "the gap's first pixel" },
        { 2.0f * cellWidth + 8.0f + 7.9f, 16.0f, "just before the third cell" },
        { cellCentre (0), 16.0f, "the selected cell" },
        { cellCentre (2), 32.0f, "below the cells" },
    };

    for (const auto& c : cases)
    {
        SelectorOnProcessor s;
        ParameterSpy spy (s.parameter);
        s.click (c.x, c.y);
        EXPECT_EQ (spy.gestureBegins + spy.gestureEnds + spy.valueChanges, 0) << c.what;
        EXPECT_EQ (s.model(), 0) << c.what;
    }
}

TEST (ModelSelector, HoverFollowsTheMouseAndClearsInGaps)
{
    SelectorOnProcessor s;
    EXPECT_EQ (s.selector.getHoveredIndex(), -1);
    s.selector.mouseMove (mouseAt (s.selector, { cellCentre (4), 10.0f }));
    EXPECT_EQ (s.selector.getHoveredIndex(), 4);
    // The third cell ends at 368.8 and the fourth starts at 376.8, so this x of 371.8 falls
    // between them.
    s.selector.mouseMove (mouseAt (s.selector, { 3.0f * cellWidth + 2.0f * 8.0f + 3.0f, 10.0f }));
    EXPECT_EQ (s.selector.getHoveredIndex(), -1) << "moving into a gap clears the hover";
    s.selector.mouseMove (mouseAt (s.selector, { cellCentre (1), 10.0f }));
    s.selector.mouseExit (mouseAt (s.selector, { 700.0f, 10.0f }));
    EXPECT_EQ (s.selector.getHoveredIndex(), -1) << "leaving clears the hover";
}

TEST (ModelSelector, SelectedCellIsLit)
{
    SelectorOnProcessor s;
    s.setModel (2);
    const auto image = paintComponent (s.selector, 1.0f, tolva::Palette::background);

    // Each LED is 9 x 9 around (cell x + 15.5, 16); its lower half shows the plain LED colour.
    for (int i = 0; i < 5; ++i)
    {
        // For cell 2 this is 251.2 + 15.5 = 266.7, rounded to column 267. Row 18 is below the
        // light's centre at 16 but still inside its 9 px height.
        const auto x = juce::roundToInt ((float) i * (cellWidth + 8.0f) + 15.5f);
        const auto led = image.getPixelAt (x, 18);
        const auto expected = i == 2 ? tolva::Palette::accent : tolva::Palette::ledOff;
        EXPECT_LE (colourDistance (led, expected), 1) << "cell " << i << ": " << led.toDisplayString (true);
    }

    // The cells' fills: the selected one warm, the others the surface.
    const auto bg = tolva::Palette::background;
    // Row 4 lies above the light, so only the fill covers the background there. Alpha 23 of 255 is
    // about 9 %, alpha 191 about 75 %; a difference of 1 allows for rounding in the blend.
    EXPECT_LE (colourDistance (image.getPixelAt ((int) cellCentre (2), 4),
                               bg.overlaidWith (tolva::Palette::accent.withAlpha ((juce::uint8) 23))), 1);
    EXPECT_LE (colourDistance (image.getPixelAt ((int) cellCentre (0), 4),
                               bg.overlaidWith (tolva::Palette::surface.withAlpha ((juce::uint8) 191))), 1);
    EXPECT_EQ (image.getPixelAt ((int) (cellWidth + 4.0f), 16), bg) << "nothing is drawn in a gap";
}

// The same cells for another short choice: the stereo setting's "L/R" and "M/S", with the ValueMenu.
TEST (ModelSelector, CellsForAnyChoiceWithItsValueMenu)
{
    tolva::BandParameters bands;
    auto& stereo = bands.getStereoParameter();
    ModelSelector cells (stereo, tolva::BandParameters::stereoChoices);
    cells.setBounds (0, 0, 100, 26);
    cells.offerValueMenu();
    ParameterSpy spy (stereo);

    EXPECT_EQ (cells.getTitle(), "Stereo") << "named after its setting";
    // x = 80 of 100 lies in the right half, so it hits the second of the two cells.
    cells.mouseDown (mouseAt (cells, { 80.0f, 13.0f }));
    EXPECT_EQ (stereo.getIndex(), 1) << "the second cell is M/S";
    EXPECT_EQ (cells.getSelectedIndex(), 1);
    EXPECT_EQ (spy.gestureBegins, 1);

    ASSERT_NE (cells.getValueMenu(), nullptr);
    // The typed text is matched without regard to case: "l/r" picks the choice shown as "L/R".
    EXPECT_TRUE (cells.getValueMenu()->applyTypedText ("l/r"));
    EXPECT_EQ (cells.getSelectedIndex(), 0);
    cells.getValueMenu()->chooseMenuItem (tolva::ValueMenu::resetItem);
    EXPECT_EQ (stereo.getIndex(), 0);

    // Cells this narrow show their names without the light: the text is centred in the whole cell.
    const auto image = paintComponent (cells, 1.0f, tolva::Palette::background);
    // The first cell is selected again, so its plain fill is the accent tint. Pixel (15, 13) is
    // where a wide cell's light would be centred, at half of this 26 px height.
    EXPECT_LE (colourDistance (image.getPixelAt (15, 13), tolva::Palette::background.overlaidWith (
                                                               tolva::Palette::accent.withAlpha ((juce::uint8) 23))), 1)
        << "no light where a wide cell has it";
}
