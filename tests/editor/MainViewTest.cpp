// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorFixture.h"
#include "processor/ChainTestSupport.h"
#include "support/ChangeCounter.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryFolder.h"

#include "editor/Palette.h"
#include "support/PictureFolder.h"
#include "widgets/WidgetTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>

using namespace tolva::test;

namespace
{
using MainView = EditorFixture;

juce::String presetName (int program)
{
    return tolva::factoryPresets[program].name;
}
}

//==============================================================================
// Layout

TEST_F (MainView, EveryControlSitsAtItsDesignBoundsInStackingOrder)
{
    struct Case { Control control; int x, y, w, h; const char* what; };
    const Case cases[] = {
        { presetBox, 394, 28, 212, 28, "preset box: the field less the two arrow columns" },
        { previousButton, 364, 28, 28, 28, "previous arrow: left end of the field" },
        { nextButton, 608, 28, 28, 28, "next arrow: right end of the field" },
        { compareAButton, 742, 28, 30, 28, "\"A\"" },
        { compareBButton, 776, 28, 30, 28, "\"B\"" },
        { bypassButton, 822, 28, 108, 28, "BYPASS" },
        { visualizer, 70, 92, 860, 248, "visualizer" },
        { modelSelector, 70, 352, 620, 32, "model row" },
        { oversamplingBox, 850, 354, 80, 28, "oversampling box" },
        { driveKnob, 74, 440, 116, 136, "Drive: large, 1/6 of SATURATION (131.67 rounds to 74 + 58)" },
        { toneKnob, 197, 440, 116, 136, "Tone: large, centre of SATURATION" },
        { heatKnob, 320, 440, 116, 136, "Heat: large, 5/6 of SATURATION" },
        { crunchKnob, 446, 457, 80, 102, "Crunch: SHAPE at 28 %" },
        { biasKnob, 517, 457, 80, 102, "Bias: SHAPE at 72 %" },
        { lowCutKnob, 609, 457, 80, 102, "Low Cut: FILTER at 28 %" },
        { highCutKnob, 680, 457, 80, 102, "High Cut: FILTER at 72 %" },
        { mixKnob, 772, 457, 80, 102, "Mix: OUTPUT at 28 %" },
        { outputKnob, 844, 457, 80, 102, "Output: OUTPUT at 72 %" },
        { autoGainButton, 860, 408, 62, 18, "AUTO: on the section-title row" },
        { inputMeter, 20, 92, 34, 528, "input meter" },
        { outputMeter, 946, 92, 34, 528, "output meter" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (control (c.control).getBounds(), juce::Rectangle<int> (c.x, c.y, c.w, c.h)) << c.what;
        EXPECT_TRUE (control (c.control).isVisible()) << c.what;
    }

    // Large and small dials share one horizontal line.
    for (const auto c : { driveKnob, heatKnob, crunchKnob, outputKnob })
    {
        auto& knob = controlAs<tolva::Knob> (c);
        EXPECT_FLOAT_EQ ((float) knob.getY() + knob.getDialBounds().getCentreY(), 508.0f) << (int) c;
    }
}

TEST_F (MainView, ControlsHaveTheirCaptionsAndTypes)
{
    EXPECT_EQ (button (compareAButton).getButtonText(), "A");
    EXPECT_EQ (button (compareBButton).getButtonText(), "B");
    EXPECT_EQ (button (bypassButton).getButtonText(), "BYPASS");
    EXPECT_EQ (button (autoGainButton).getButtonText(), "AUTO");
    EXPECT_TRUE (controlAs<tolva::ChevronButton> (previousButton).isPointingLeft());
    EXPECT_FALSE (controlAs<tolva::ChevronButton> (nextButton).isPointingLeft());
    EXPECT_TRUE ((bool) box (presetBox).getProperties()["tolvaFlat"]);
    EXPECT_FALSE ((bool) box (oversamplingBox).getProperties()["tolvaFlat"]);

    EXPECT_EQ (button (bypassButton).findColour (juce::ToggleButton::tickColourId), tolva::Palette::hot);
    EXPECT_EQ (button (autoGainButton).findColour (juce::ToggleButton::tickColourId), tolva::Palette::accent);

    ASSERT_EQ (box (presetBox).getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (box (presetBox).getItemText (i), presetName (i));
        EXPECT_EQ (box (presetBox).getItemId (i), i + 1);
    }

    ASSERT_EQ (box (oversamplingBox).getNumItems(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (box (oversamplingBox).getItemText (i), tolva::oversamplingChoices[i]);
}

// Every child of the view says what it does, as "Name: what it does.", short enough to read at a
// glance; a knob adds its gestures, and the model row and the display say what is under the mouse.
TEST_F (MainView, EveryControlHasItsTooltip)
{
    struct Case { Control control; const char* startsWith; const char* what; };
    const Case cases[] = {
        { presetBox, "Preset: ", "preset box" },
        { previousButton, "Previous preset", "previous arrow" },
        { nextButton, "Next preset", "next arrow" },
        { compareAButton, "Compare: settings A", "A" },
        { compareBButton, "Compare: settings B", "B" },
        { bypassButton, "Bypass: ", "BYPASS" },
        { visualizer, "Display: ", "the display" },
        { modelSelector, "Model: ", "the model row between its cells" },
        { oversamplingBox, "Oversampling: ", "oversampling box" },
        { driveKnob, "Drive: gain into the saturation.", "Drive" },
        { toneKnob, "Tone: ", "Tone" },
        { heatKnob, "Heat: ", "Heat" },
        { crunchKnob, "Crunch: ", "Crunch" },
        { biasKnob, "Bias: ", "Bias" },
        { lowCutKnob, "Low Cut: ", "Low Cut" },
        { highCutKnob, "High Cut: ", "High Cut" },
        { mixKnob, "Mix: ", "Mix" },
        { outputKnob, "Output: ", "Output" },
        { autoGainButton, "Auto: ", "AUTO" },
        { inputMeter, "IN: ", "input meter" },
        { outputMeter, "OUT: ", "output meter" },
        { bandsButton, "Bands: ", "the BANDS menu" },
        { bandStrip, "Bands: ", "the band strip between its columns" },
        { stereoPanel, "Stereo: ", "the stereo panel" },
    };
    ASSERT_EQ (std::size (cases), (size_t) numControls) << "one case per control";

    const auto expectWellFormed = [] (const juce::String& tip, const char* what)
    {
        EXPECT_TRUE (tip.endsWithChar ('.')) << what << ": " << tip;
        EXPECT_LE (tip.length(), 90) << what << ": " << tip;
    };

    for (const auto& c : cases)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (&control (c.control));
        ASSERT_NE (client, nullptr) << c.what;
        const auto tip = client->getTooltip();
        EXPECT_TRUE (tip.startsWith (c.startsWith)) << c.what << ": " << tip;
        expectWellFormed (tip, c.what);

        if (dynamic_cast<tolva::Knob*> (&control (c.control)) != nullptr)
        {
            EXPECT_TRUE (tip.endsWith (" Drag, Shift for fine, double-click to reset.")) << c.what << ": " << tip;
        }
    }

    // Each model cell names its own model while the mouse is over it.
    auto& models = controlAs<tolva::ModelSelector> (modelSelector);
    const auto cellWidth = (620.0f - 4.0f * 8.0f) / 5.0f;
    for (int cell = 0; cell < tolva::modelChoices.size(); ++cell)
    {
        models.mouseMove (mouseAt (models, { (float) cell * (cellWidth + 8.0f) + cellWidth * 0.5f, 16.0f }));
        const auto tip = models.getTooltip();
        EXPECT_TRUE (tip.startsWith (tolva::modelChoices[cell] + ": ")) << tip;
        expectWellFormed (tip, "model cell");
    }
    models.mouseExit (mouseAt (models, { -5.0f, 16.0f }));
    EXPECT_TRUE (models.getTooltip().startsWith ("Model: "));

    // The display's line follows its mode and names the click that changes it.
    auto& display = controlAs<tolva::PixelVisualizer> (visualizer);
    const char* const nextView[] = { "Click for the spectrum.", "Click for the scope.", "Click for the curve." };
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ (display.getMode(), i);
        EXPECT_TRUE (display.getTooltip().endsWith (nextView[i])) << display.getTooltip();
        display.mouseUp (mouseAt (display, { 100.0f, 100.0f }));
    }
}

//==============================================================================
// Programs

TEST_F (MainView, ArrowsStepAndWrapAndTheBoxShowsTheNewNameAtOnce)
{
    struct Case { int from; Control arrow; int expected; const char* what; };
    const Case cases[] = {
        { 0, previousButton, 4, "previous from the first wraps to the last" },
        { 4, nextButton, 0, "next from the last wraps to the first" },
        { 1, nextButton, 2, "next steps up by one" },
        { 3, previousButton, 2, "previous steps down by one" },
    };

    tolva::test::ChangeCounter counter;
    processor->addListener (&counter);

    for (const auto& c : cases)
    {
        processor->selectProgram (c.from);
        view->timerCallback();
        ASSERT_EQ (box (presetBox).getText(), presetName (c.from)) << c.what;
        counter.programChanges = 0;

        click (button (c.arrow));

        EXPECT_EQ (processor->currentProgram.load(), c.expected) << c.what;
        EXPECT_EQ (box (presetBox).getText(), presetName (c.expected)) << c.what << ": without waiting for the timer";
        EXPECT_EQ ((int) raw (*processor, "model"), tolva::factoryPresets[c.expected].model) << c.what;
        EXPECT_EQ (counter.programChanges, 1) << c.what << ": the host hears of the program change";
    }

    processor->removeListener (&counter);
}

TEST_F (MainView, ChoosingAProgramInTheBoxSelectsItOnce)
{
    tolva::test::ChangeCounter counter;
    processor->addListener (&counter);

    box (presetBox).setSelectedId (3, juce::sendNotificationSync); // "Deep Fry", as the menu does
    EXPECT_EQ (processor->currentProgram.load(), 2);
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), tolva::factoryPresets[2].drive);
    EXPECT_EQ (counter.programChanges, 1);

    view->timerCallback(); // the mirror shows the same id again, silently
    EXPECT_EQ (counter.programChanges, 1) << "the timer's refresh must not select the program a second time";

    box (presetBox).setSelectedId (0, juce::sendNotificationSync); // nothing selected
    EXPECT_EQ (counter.programChanges, 1);
    EXPECT_EQ (processor->currentProgram.load(), 2);

    processor->removeListener (&counter);
}

TEST_F (MainView, AProgramChangeByTheHostShowsAtTheNextTick)
{
    EXPECT_EQ (box (presetBox).getText(), "Default") << "a fresh view: the defaults are loaded, not a program";

    processor->setCurrentProgram (4);
    view->timerCallback();
    EXPECT_EQ (box (presetBox).getText(), "Bit Burn");

    // A view opened later reads the program at once.
    std::unique_ptr<juce::AudioProcessorEditor> second (processor->createEditor());
    tolva::MainView* secondView = nullptr;
    for (auto* child : second->getChildren())
        if (auto* found = dynamic_cast<tolva::MainView*> (child))
            secondView = found;
    ASSERT_NE (secondView, nullptr);
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (secondView->getChildComponent (presetBox))->getText(), "Bit Burn");
}

// The box names only what is loaded: the defaults as "Default", an edited program with " *". While
// it shows such a text no item is selected, so choosing a program from the menu always loads it.
TEST_F (MainView, TheBoxNamesWhatIsLoadedAndItsMenuAlwaysLoads)
{
    auto& presets = box (presetBox);
    tolva::test::ChangeCounter counter;
    processor->addListener (&counter);

    struct Step { std::function<void()> action; const char* expected; int programChanges; const char* what; };
    const Step steps[] = {
        { [] {}, "Default", 0, "a fresh instance" },
        { [&] { set (*processor, "tone", 2.0f); }, "Default *", 0, "defaults edited" },
        { [&] { click (button (nextButton)); }, "Warm Toast", 1, "next from the defaults gives the first program" },
        { [&] { set (*processor, "tone", 2.0f); }, "Warm Toast *", 1, "an edited program, marked" },
        { [&] { presets.setSelectedId (1, juce::sendNotificationSync); }, "Warm Toast", 2,
          "choosing the edited program again from the menu reloads it" },
        { [&] { presets.setSelectedId (1, juce::sendNotificationSync); }, "Warm Toast", 2,
          "choosing the program that is loaded unedited changes nothing" },
        { [&] { processor->setCurrentProgram (3); }, "Fuzz Pedal", 3, "a host program change, announced like any other" },
        { [&] { set (*processor, "bias", -20.0f); }, "Fuzz Pedal *", 3, "an edit" },
        { [&] { set (*processor, "bias", 30.0f); }, "Fuzz Pedal", 3, "edited back" },
        { [&] { click (button (compareBButton)); }, "Fuzz Pedal", 3, "B starts as a copy" },
        { [&] { presets.setSelectedId (3, juce::sendNotificationSync); }, "Deep Fry", 4, "a program on B" },
        { [&] { click (button (compareAButton)); }, "Fuzz Pedal", 5, "A brings its name back, and the host its program" },
        { [&] { click (button (compareBButton)); }, "Deep Fry", 6, "and B its own" },
    };

    for (const auto& s : steps)
    {
        s.action();
        view->timerCallback();
        EXPECT_EQ (presets.getText(), s.expected) << s.what;
        EXPECT_EQ (counter.programChanges, s.programChanges) << s.what;

        const auto isProgramName = juce::String (s.expected).endsWith (" *") == false
                                   && juce::String (s.expected) != "Default";
        EXPECT_EQ (presets.getSelectedId() != 0, isProgramName) << s.what << ": an item is selected only for a plain name";
    }

    processor->removeListener (&counter);
}

// Every program through the box: its name, marked once a value moves by one step, plain again once
// it is back; and a state saved before the box knew where settings came from.
TEST_F (MainView, TheBoxNamesEveryProgramAndItsEditsAndOldStates)
{
    auto& presets = box (presetBox);

    for (int program = 0; program < tolva::numFactoryPresets; ++program)
    {
        presets.setSelectedId (program + 1, juce::sendNotificationSync);
        view->timerCallback();
        EXPECT_EQ (presets.getText(), presetName (program));

        const auto stock = raw (*processor, "heat");
        set (*processor, "heat", stock + 0.01f);
        view->timerCallback();
        EXPECT_EQ (presets.getText(), presetName (program) + " *") << "heat one step up";

        set (*processor, "heat", stock);
        view->timerCallback();
        EXPECT_EQ (presets.getText(), presetName (program)) << "heat back";
    }

    struct Old { const char* xml; const char* expected; const char* what; };
    const Old olds[] = {
        { "<TOLVA program=\"2\"><PARAM id=\"model\" value=\"2\"/><PARAM id=\"drive\" value=\"30\"/>"
          "<PARAM id=\"tone\" value=\"-1.5\"/><PARAM id=\"heat\" value=\"70\"/><PARAM id=\"crunch\" value=\"20\"/>"
          "<PARAM id=\"bias\" value=\"10\"/><PARAM id=\"lowCut\" value=\"60\"/><PARAM id=\"highCut\" value=\"11000\"/>"
          "<PARAM id=\"mix\" value=\"100\"/><PARAM id=\"output\" value=\"-1\"/><PARAM id=\"autoGain\" value=\"1\"/>"
          "<PARAM id=\"oversampling\" value=\"2\"/></TOLVA>",
          "Deep Fry", "an old state holding Deep Fry's values" },
        { "<TOLVA program=\"0\"/>", "Default", "an old state of a new instance" },
        { "<TOLVA program=\"3\"><PARAM id=\"drive\" value=\"20\"/></TOLVA>", "Fuzz Pedal *",
          "an old state neither the defaults nor its program" },
    };
    for (const auto& o : olds)
    {
        load (*processor, blobOf (o.xml));
        view->timerCallback();
        EXPECT_EQ (presets.getText(), o.expected) << o.what;
    }
}

TEST_F (MainView, FromTheDefaultsTheArrowsGiveTheFirstAndTheLastProgram)
{
    click (button (previousButton));
    EXPECT_EQ (box (presetBox).getText(), presetName (4));

    // Back to the defaults, as a project saved from a new instance loads them.
    TolvaAudioProcessor fresh;
    tolva::test::load (*processor, tolva::test::save (fresh));
    view->timerCallback();
    ASSERT_EQ (box (presetBox).getText(), "Default");

    click (button (nextButton));
    EXPECT_EQ (box (presetBox).getText(), presetName (0));
}

//==============================================================================
// A/B compare

TEST_F (MainView, CompareButtonsSwitchSlotsAndShowTheLiveOne)
{
    auto& a = button (compareAButton);
    auto& b = button (compareBButton);
    EXPECT_FALSE (a.getClickingTogglesState());
    EXPECT_FALSE (b.getClickingTogglesState());

    const auto expectLit = [&] (int slot, const char* what)
    {
        EXPECT_EQ (processor->currentCompareSlot, slot) << what;
        EXPECT_EQ (a.getToggleState(), slot == 0) << what;
        EXPECT_EQ (b.getToggleState(), slot == 1) << what;
    };

    expectLit (0, "a fresh instance is on A");

    set (*processor, "drive", 30.0f);
    click (b);
    expectLit (1, "B is lit after its click");
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), 30.0f) << "B was never stored: the settings stay";

    click (b);
    expectLit (1, "a second click on B changes nothing");
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), 30.0f);

    set (*processor, "drive", 5.0f);
    click (a);
    expectLit (0, "back on A");
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), 30.0f) << "A's stored settings come back";

    click (b);
    expectLit (1, "on B again");
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), 5.0f) << "B's stored settings come back";
}

//==============================================================================
// Switches and the oversampling box

TEST_F (MainView, SwitchesAndTheOversamplingBoxFollowAndSetTheirParameters)
{
    struct Case { Control control; const char* id; const char* what; };
    const Case cases[] = {
        { bypassButton, "bypass", "BYPASS" },
        { autoGainButton, "autoGain", "AUTO" },
    };

    for (const auto& c : cases)
    {
        auto& toggle = button (c.control);
        set (*processor, c.id, 0.0f);
        ASSERT_FALSE (toggle.getToggleState()) << c.what;

        click (toggle);
        EXPECT_TRUE (toggle.getToggleState()) << c.what;
        EXPECT_EQ (raw (*processor, c.id), 1.0f) << c.what << ": a click sets the parameter";

        click (toggle);
        EXPECT_EQ (raw (*processor, c.id), 0.0f) << c.what << ": a second click clears it";

        set (*processor, c.id, 1.0f);
        EXPECT_TRUE (toggle.getToggleState()) << c.what << ": host automation moves the switch";
        set (*processor, c.id, 0.0f);
        EXPECT_FALSE (toggle.getToggleState()) << c.what;
    }

    auto& oversampling = box (oversamplingBox);
    EXPECT_EQ (oversampling.getText(), "4x") << "the parameter's default on a fresh instance";

    oversampling.setSelectedId (4, juce::sendNotificationSync); // "8x", as the menu does
    EXPECT_EQ ((int) raw (*processor, "oversampling"), 3);

    set (*processor, "oversampling", 1.0f);
    EXPECT_EQ (oversampling.getText(), "2x") << "host automation moves the box";

    processor->selectProgram (0);
    EXPECT_EQ (oversampling.getText(), tolva::oversamplingChoices[tolva::factoryPresets[0].oversampling])
        << "a program's choice shows at once";
}

//==============================================================================
// Painting

namespace
{
struct Rgb
{
    int r, g, b;
};

Rgb rgb (juce::Colour c)
{
    return { c.getRed(), c.getGreen(), c.getBlue() };
}

/** Source over destination, one 8-bit channel at a time. */
Rgb over (juce::Colour source, Rgb destination)
{
    const auto a = source.getFloatAlpha();
    const auto mix = [a] (int s, int d) { return (int) std::lround ((float) s * a + (float) d * (1.0f - a)); };
    return { mix (source.getRed(), destination.r), mix (source.getGreen(), destination.g),
             mix (source.getBlue(), destination.b) };
}

::testing::AssertionResult near (juce::Colour actual, Rgb expected, int tolerance)
{
    if (std::abs (actual.getRed() - expected.r) <= tolerance && std::abs (actual.getGreen() - expected.g) <= tolerance
        && std::abs (actual.getBlue() - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not near " << expected.r << ","
                                         << expected.g << "," << expected.b;
}

/** Text pixels stand far above every background of the view. */
bool isInk (juce::Colour c)
{
    return c.getBrightness() > 0.3f;
}

/** The horizontal extent of the text drawn in an area: first and last column with ink. */
juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area)
{
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (isInk (image.getPixelAt (x, y)))
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }

    return { first, last + 1 };
}

/** The brightest pixel of an area: on text that covers whole pixels, the text's own colour. */
juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getPerceivedBrightness() > best.getPerceivedBrightness())
                best = c;
    return best;
}
}

TEST_F (MainView, FlatColoursArePaintedExactlyAtScaleOne)
{
    const auto image = snapshot();
    const auto divider = tolva::Palette::divider;

    struct Case { int x, y; juce::Colour expected; const char* what; };
    const Case cases[] = {
        { 394, 32, divider, "left preset separator, first row" },
        { 394, 51, divider, "left preset separator, last row" },
        { 605, 40, divider, "right preset separator" },
        { 440, 414, divider, "SATURATION | SHAPE divider, first row" },
        { 603, 500, divider, "SHAPE | FILTER divider" },
        { 766, 603, divider, "FILTER | OUTPUT divider, last row" },
        { 37, 42, juce::Colours::black, "logo core" },
        { 44, 48, juce::Colours::black, "logo core, lower right" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (image.getPixelAt (c.x, c.y), c.expected) << c.what;

    // The lines are one pixel wide and stop where they should.
    struct Off { int x, y; const char* what; };
    const Off offs[] = {
        { 393, 40, "left of the left separator" },
        { 395, 40, "right of the left separator" },
        { 394, 31, "above the left separator" },
        { 394, 52, "below the left separator" },
        { 604, 40, "left of the right separator" },
        { 439, 500, "left of a divider" },
        { 441, 500, "right of a divider" },
        { 440, 413, "above a divider" },
        { 440, 604, "below a divider" },
    };
    for (const auto& o : offs)
        EXPECT_NE (image.getPixelAt (o.x, o.y), divider) << o.what;

    // The panel fill: surface at 0.92 over the panel's shadow over the plain background of the same
    // row. Neither point is reached by the warm glow, so the row's background is the same at both.
    const auto background = rgb (image.getPixelAt (62, 600));
    const auto expectedPanel = over (tolva::Palette::surface.withAlpha (0.92f),
                                     over (juce::Colours::black.withAlpha (0.35f), background));
    EXPECT_TRUE (near (image.getPixelAt (200, 600), expectedPanel, 1)) << "panel fill";

    // Outside the glow and above the bottom shade the background is the palette's own.
    EXPECT_EQ (image.getPixelAt (5, 80), tolva::Palette::background) << "bare background";
}

TEST_F (MainView, CaptionsHaveTheirColoursAndPlaces)
{
    const auto image = snapshot();

    struct Colour { juce::Rectangle<int> area; juce::Colour expected; const char* what; };
    const Colour colours[] = {
        { { 64, 16, 220, 30 }, tolva::Palette::textBright, "product name" },
        { { 70, 408, 282, 18 }, juce::Colour (0xffaca499), "section titles (left of the BANDS menu): textDim brightened by 0.15" },
        { { 352, 408, 62, 18 }, tolva::Palette::textDim, "the BANDS menu's text, in the AUTO switch's colour" },
    };
    for (const auto& c : colours)
        EXPECT_EQ (brightest (image, c.area), c.expected) << c.what;

    // The framework counts a text's tracking after its last glyph too, so right-justified ink ends
    // one tracking short of its box's right edge and centred ink sits half a tracking left of centre.
    // edge: -1 the left ink edge, 0 the centre of the ink, +1 the right ink edge.
    struct Place { juce::Rectangle<int> area; float expected; int edge; float tracking; const char* what; };
    const Place places[] = {
        { { 60, 16, 230, 30 }, 64.0f, -1, 28.0f * 0.42f, "\"TOLVA\" starts at its box's left" },
        { { 60, 46, 260, 14 }, 65.0f, -1, 10.0f * 0.38f, "maker line starts at x = 65" },
        { { 360, 10, 280, 14 }, 500.0f, 0, 10.0f * 0.3f, "\"PRESET\" is centred on the field" },
        { { 742, 10, 64, 14 }, 774.0f, 0, 10.0f * 0.3f, "\"A / B\" is centred over the buttons" },
        { { 700, 354, 150, 28 }, 842.0f, +1, 10.0f * 0.28f, "\"OVERSAMPLING\" ends 8 px left of its box" },
        { { 70, 408, 282, 18 }, 255.0f, 0, 11.0f * 0.34f, "\"SATURATION\" is centred on its section" },
        { { 352, 408, 64, 18 }, 413.0f, +1, 11.0f * 0.22f, "\"BANDS 1\" ends 7 px left of its arrow, as AUTO's text does" },
        { { 860, 408, 46, 18 }, 903.0f, +1, 11.0f * 0.22f, "\"AUTO\" ends 7 px left of its light" },
        { { 440, 408, 163, 18 }, 521.5f, 0, 11.0f * 0.34f, "\"SHAPE\" is centred on its section" },
        { { 603, 408, 163, 18 }, 684.5f, 0, 11.0f * 0.34f, "\"FILTER\" is centred on its section" },
        { { 766, 408, 90, 18 }, 816.0f, 0, 11.0f * 0.34f, "\"OUTPUT\" is centred left of the AUTO switch" },
    };
    for (const auto& p : places)
    {
        const auto ink = inkColumns (image, p.area);
        ASSERT_FALSE (ink.isEmpty()) << p.what;

        if (p.edge < 0)
            EXPECT_NEAR ((float) ink.getStart(), p.expected, 1.0f) << p.what;
        else if (p.edge > 0)
            EXPECT_NEAR ((float) ink.getEnd(), p.expected - p.tracking, 1.0f) << p.what;
        else
            EXPECT_NEAR ((float) (ink.getStart() + ink.getEnd()) * 0.5f, p.expected - p.tracking * 0.5f, 1.0f) << p.what;
    }
}

// Bypass lays a translucent layer of the background colour over the display and the control panel
// and nowhere else; the host's automation shows it as a click does, and every control under it
// keeps working.
TEST_F (MainView, BypassDimsTheDisplayAndThePanelAndLeavesThemUsable)
{
    const auto before = snapshot();
    set (*processor, "bypass", 1.0f);
    const auto bypassed = snapshot();

    const auto shade = tolva::Palette::background.withAlpha (tolva::MainView::bypassShadeAlpha);
    struct Case { int x, y; bool dimmed; const char* what; };
    const Case cases[] = {
        { 500, 330, true, "the display" },
        { 200, 600, true, "the panel fill" },
        { 131, 508, true, "the Drive dial" },
        { 860, 551, true, "the Output value text" },
        { 5, 80, false, "the background" },
        { 100, 368, false, "the model row" },
        { 880, 368, false, "the oversampling box" },
        { 30, 400, false, "the input meter" },
        { 480, 42, false, "the preset field" },
    };
    for (const auto& c : cases)
    {
        const auto was = before.getPixelAt (c.x, c.y);
        const auto now = bypassed.getPixelAt (c.x, c.y);
        if (c.dimmed)
            EXPECT_TRUE (near (now, over (shade, rgb (was)), 1)) << c.what;
        else
            EXPECT_EQ (now, was) << c.what;
    }

    // Under the layer the knobs, the model row and the display still take the mouse.
    auto& drive = controlAs<tolva::Knob> (driveKnob);
    EXPECT_EQ (view->getComponentAt (drive.getBounds().getCentre()), &drive);
    EXPECT_EQ (view->getComponentAt (juce::Point<int> (500, 216)), &control (visualizer));
    auto& models = controlAs<tolva::ModelSelector> (modelSelector);
    models.mouseDown (mouseAt (models, { 580.0f, 16.0f }));
    EXPECT_EQ ((int) raw (*processor, "model"), 4) << "a model chosen while bypassed";
    EXPECT_EQ (raw (*processor, "bypass"), 1.0f) << "and bypass is still on";

    // A click on the switch lifts the layer again.
    click (button (bypassButton));
    EXPECT_EQ (raw (*processor, "bypass"), 0.0f);
    set (*processor, "model", 0.0f);
    const auto after = snapshot();
    for (const auto& c : cases)
        EXPECT_EQ (after.getPixelAt (c.x, c.y), before.getPixelAt (c.x, c.y)) << c.what << ": back as before";
}

//==============================================================================
// Right-click menus, typed values and the keys

namespace
{
/** The editor on screen as a host shows it: the pointer and the keys arrive through its window, so
    clicks take (or leave) the keyboard focus exactly as they do in a host. */
struct OnScreen : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The window takes the display's keyboard focus once, as a window a person clicks into has
        // it: the framework closes a menu at once while its application has never had the focus.
        editor->toFront (true);
        runMessageLoop (50);
        peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        time = juce::Time::currentTimeMillis();
    }

    void TearDown() override
    {
        closeMenus();
        if (editor != nullptr)
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    /** A quick press and release at a point of the window (design coordinates at scale 1), far enough
        in time from the last that it is never half of a double-click; then the message loop runs for
        `thenServeMs`. A menu opens during the click itself: a test that looks for one looks at once
        (serving 0 ms), since on the display the tests share, another test's window can take the focus
        at any moment, and a menu closes when its application loses the focus. */
    void clickAt (juce::Point<float> at, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier,
                  int thenServeMs = 20)
    {
        const auto send = [&] (juce::ModifierKeys mods, int later)
        {
            time += later;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at + editorOffset, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        };
        send (juce::ModifierKeys(), 1000);
        send (juce::ModifierKeys (button), 10);
        send (juce::ModifierKeys(), 50);
        runMessageLoop (thenServeMs);
    }

    void clickOn (Control c, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier, int thenServeMs = 20)
    {
        clickAt (control (c).getBounds().toFloat().getCentre(), button, thenServeMs);
    }

    /** The centre of any component, in the window at scale 1. */
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return view->getLocalArea (&c, c.getLocalBounds().toFloat()).getCentre();
    }

    /** The centre of a knob's dial, anywhere in the view, in the window at scale 1. */
    juce::Point<float> dialOf (tolva::Knob& knob) const
    {
        return view->getLocalPoint (&knob, knob.getDialBounds().getCentre());
    }

    tolva::BandStrip& strip() const { return controlAs<tolva::BandStrip> (bandStrip); }
    tolva::StereoPanel& stereo() const { return controlAs<tolva::StereoPanel> (stereoPanel); }
    tolva::PixelVisualizer& display() const { return controlAs<tolva::PixelVisualizer> (visualizer); }

    /** A crossover handle's tag, in the window at scale 1. */
    juce::Point<float> handleTagOf (int index) const
    {
        return display().getCrossoverHandles().getTagBounds (index).getCentre() + display().getPosition().toFloat();
    }

    /** The centre of a knob's dial, or of its value text, in the window. */
    juce::Point<float> dialOf (Control c) const
    {
        auto& knob = controlAs<tolva::Knob> (c);
        return knob.getDialBounds().getCentre() + knob.getPosition().toFloat();
    }

    juce::Point<float> valueTextOf (Control c) const
    {
        auto& knob = controlAs<tolva::Knob> (c);
        return knob.getValueTextBounds().getCentre() + knob.getPosition().toFloat();
    }

    /** Closes every open menu and waits until it has left the screen and its modal state, so the
        next click reaches the editor. */
    static void closeMenus()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopUntil ([]
        {
            return findOpenMenu() == nullptr && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
        });
    }

    /** Types the text through the window, key by key. */
    void type (const juce::String& text)
    {
        for (auto character : text)
            peer->handleKeyPress (juce::KeyPress (character, 0, character));
        runMessageLoop (20);
    }

    /** Opens a knob's value field with a click and types the text into it, through the window.
        Tests run side by side on one display, and another test's window can take the keyboard at any
        moment, which closes an open field, as it should. A field that lost the keyboard before the
        test's own next step is opened again, up to five times; false when it never kept it. */
    bool openAndType (Control c, const juce::String& text)
    {
        auto& knob = controlAs<tolva::Knob> (c);

        for (int attempt = 0; attempt < 5; ++attempt)
        {
            clickAt (valueTextOf (c));
            auto* field = knob.getValueField();
            if (field != nullptr)
                type (text);

            if (field != nullptr && knob.getValueField() == field && field->getText() == text
                && juce::Component::getCurrentlyFocusedComponent() == field)
                return true;

            if (knob.getValueField() != nullptr)
                knob.getValueField()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            runMessageLoopUntil ([&] { return knob.getValueField() == nullptr; });
        }

        return false;
    }

    bool press (int keyCode)
    {
        const auto used = peer->handleKeyPress (juce::KeyPress (keyCode));
        runMessageLoop (20);
        return used;
    }

    juce::ComponentPeer* peer = nullptr;
    juce::Point<float> editorOffset; // where the editor sits in the window the peer shows
    juce::int64 time = 0;
};

/** Everything a stray key could change: every parameter, every band and stereo setting (solos too),
    the program and what the preset box names. */
struct EditorState
{
    explicit EditorState (TolvaAudioProcessor& p)
        : parameters (values (p)), program (p.currentProgram.load()), shown (p.describeLoadedPreset())
    {
        for (auto* setting : p.bandParameters.getAll())
            bandSettings.push_back (setting->getValue());
    }

    bool operator== (const EditorState& other) const
    {
        return std::equal (std::begin (parameters.v), std::end (parameters.v), std::begin (other.parameters.v))
            && bandSettings == other.bandSettings && program == other.program && shown == other.shown;
    }

    Values parameters;
    std::vector<float> bandSettings;
    int program;
    juce::String shown;
};

/** Three bands in M/S on SPECTRUM: every band and stereo control on screen. */
void showEveryBandControl (TolvaAudioProcessor& p, tolva::PixelVisualizer& display)
{
    for (const auto& [id, value] : { std::pair<const char*, float> { "bands", 2.0f }, { "stereo", 1.0f } })
        p.bandParameters.find (id)->setValueNotifyingHost (p.bandParameters.find (id)->convertTo0to1 (value));

    while (display.getMode() != tolva::PixelVisualizer::Spectrum)
        display.mouseUp (mouseAt (display, { 20.0f, 20.0f }));
}
}

// Tried in the standalone: after a click in the editor each Return stepped to the previous preset,
// because the clicked arrow, or the first control that wanted the keyboard, kept it.
TEST_F (OnScreen, AfterAClickOnAnyControlTheKeysGoToTheHost)
{
    struct Case { std::function<void()> clickIt; const char* what; };
    const Case cases[] = {
        { [this] { clickOn (previousButton); }, "the previous arrow" },
        { [this] { clickOn (nextButton); }, "the next arrow" },
        { [this] { clickOn (compareBButton); }, "the B button" },
        { [this] { clickOn (compareAButton); }, "the A button" },
        { [this] { clickOn (bypassButton); }, "the bypass switch" },
        { [this] { clickOn (autoGainButton); }, "the auto switch" },
        { [this] { clickAt ({ 200.0f, 368.0f }); }, "a model cell" },
        { [this] { clickOn (visualizer); }, "the display" },
        { [this] { clickAt (dialOf (driveKnob)); }, "a large knob" },
        { [this] { clickAt (dialOf (mixKnob)); }, "a small knob" },
        { [this] { clickOn (oversamplingBox); }, "the oversampling box, its menu closed again" },
        { [this] { clickOn (presetBox); }, "the preset box, its menu closed again" },
        { [this] { clickOn (inputMeter); }, "a meter" },
        { [this] { clickAt ({ 30.0f, 630.0f }); }, "the background" },
        { [this] { clickOn (bandsButton); }, "the BANDS menu, its menu closed again" },
        { [this] { showEveryBandControl (*processor, display()); clickAt (dialOf (strip().getColumn (1).driveKnob)); }, "a band's knob" },
        { [this] { clickAt (centreOf (strip().getColumn (2).modelBox)); }, "a band's model box, its list closed again" },
        { [this] { clickAt (centreOf (strip().getColumn (0).saturateButton)); }, "a band's SATURATE switch" },
        { [this] { clickAt (centreOf (strip().getColumn (0).soloButton)); }, "a band's SOLO switch" },
        { [this] { clickAt (centreOf (strip().getColumn (1)).withY ((float) strip().getY() + 12.0f)); }, "a band's name row" },
        { [this] { clickAt (centreOf (stereo().stereoSelector)); }, "the stereo cells" },
        { [this] { clickAt (dialOf (stereo().focusKnob)); }, "the Focus knob" },
        { [this] { clickAt (handleTagOf (1)); }, "a crossover handle" },
    };

    const int keys[] = { juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::leftKey,
                         juce::KeyPress::rightKey,  juce::KeyPress::upKey,    juce::KeyPress::downKey,
                         juce::KeyPress::tabKey,    'a',                      'z', 'M', '1' };

    for (const auto& c : cases)
    {
        c.clickIt();
        closeMenus();

        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr) << c.what << ": nothing keeps the keyboard";
        const EditorState before (*processor);

        for (const auto key : keys)
            EXPECT_FALSE (press (key)) << c.what << ": key " << juce::KeyPress (key).getTextDescription() << " is left to the host";

        EXPECT_TRUE (EditorState (*processor) == before) << c.what << ": a key changed a parameter or the program";
    }
}

TEST_F (OnScreen, ATypedValueTakesTheKeysUntilReturnOrEscape)
{
    auto& drive = controlAs<tolva::Knob> (driveKnob);
    ParameterSpy spy (*processor->apvts.getParameter ("drive"));

    // An open field takes the keys, and what is typed replaces the value shown.
    ASSERT_TRUE (openAndType (driveKnob, "30 dB"));
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return drive.getValueField() == nullptr; }));
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), 30.0f);
    EXPECT_EQ (spy.gestureBegins, 1) << "one gesture: the host records one change";
    EXPECT_EQ (spy.gestureEnds, 1);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "and then gives the keys back";
    EXPECT_FALSE (press (juce::KeyPress::returnKey)) << "the next Return is the host's";

    // Escape closes it and changes nothing; so does the next key, which is the host's again.
    ASSERT_TRUE (openAndType (driveKnob, "40"));
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return drive.getValueField() == nullptr; }));
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), 30.0f);
    EXPECT_FALSE (press (juce::KeyPress::escapeKey));
    EXPECT_EQ (spy.gestureBegins, 1);

    // "Type a value…" while a field is open replaces it; the one replaced closes nothing on its way out.
    ASSERT_TRUE (openAndType (driveKnob, "41"));
    drive.chooseMenuItem (tolva::Knob::typeValueItem);
    runMessageLoop (100);
    ASSERT_NE (drive.getValueField(), nullptr);
    EXPECT_EQ (drive.getValueField()->getText(), "30.0 dB");
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), drive.getValueField());
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), 30.0f);
}

TEST_F (OnScreen, AClickElsewhereOrTheWindowLosingTheKeysCancelsAField)
{
    auto& mix = controlAs<tolva::Knob> (mixKnob);
    const auto mixBefore = raw (*processor, "mix");

    struct Case { std::function<void()> leave; const char* what; };
    const Case cases[] = {
        { [this] { clickAt ({ 30.0f, 630.0f }); }, "a click on the background" },
        { [this] { clickOn (visualizer); }, "a click on another control" },
        { [this] { peer->handleFocusLoss(); }, "the window losing the keyboard" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (openAndType (mixKnob, "20")) << c.what;

        c.leave();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return mix.getValueField() == nullptr; })) << c.what;
        EXPECT_EQ (raw (*processor, "mix"), mixBefore) << c.what;
    }
}

TEST_F (OnScreen, EveryControlOffersTheHostsEntriesOnRightClick)
{
    tolva::test::FakeHostContext host;
    editor->setHostContext (&host);

    // A knob: its own two entries, then the host's, which do what the host says.
    auto& drive = controlAs<tolva::Knob> (driveKnob);
    const auto menu = drive.createMenu();
    EXPECT_EQ (describeMenu (menu), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default, -, Show Automation, Learn MIDI"));
    ASSERT_FALSE (host.asked.empty());
    EXPECT_EQ (host.asked.back(), processor->apvts.getParameter ("drive"));
    const auto* learn = findMenuItem (menu, "Learn MIDI");
    ASSERT_NE (learn, nullptr);
    ASSERT_NE (learn->action, nullptr);
    learn->action();
    ASSERT_EQ (host.picked.size(), 1u);
    EXPECT_EQ (host.picked[0].first, processor->apvts.getParameter ("drive"));

    clickAt (dialOf (driveKnob), juce::ModifierKeys::rightButtonModifier, 0);
    EXPECT_NE (findOpenMenu(), nullptr) << "a right-click on a knob opens it";
    closeMenus();

    // The model row, the switches and the oversampling box: the host's entries, and nothing else happens.
    struct Case { std::function<void()> rightClick; const char* id; const char* what; };
    const Case cases[] = {
        { [this] { clickAt ({ 200.0f, 368.0f }, juce::ModifierKeys::rightButtonModifier, 0); }, "model", "a model cell" },
        { [this] { clickOn (bypassButton, juce::ModifierKeys::rightButtonModifier, 0); }, "bypass", "the bypass switch" },
        { [this] { clickOn (autoGainButton, juce::ModifierKeys::rightButtonModifier, 0); }, "autoGain", "the auto switch" },
        { [this] { clickOn (oversamplingBox, juce::ModifierKeys::rightButtonModifier, 0); }, "oversampling", "the oversampling box" },
    };

    for (const auto& c : cases)
    {
        const EditorState before (*processor);
        c.rightClick();

        ASSERT_FALSE (host.asked.empty()) << c.what;
        EXPECT_EQ (host.asked.back(), processor->apvts.getParameter (c.id)) << c.what;
        EXPECT_NE (findOpenMenu(), nullptr) << c.what << ": the host's entries show";
        EXPECT_FALSE (box (oversamplingBox).isPopupActive()) << c.what << ": not the box's own menu";
        EXPECT_TRUE (EditorState (*processor) == before) << c.what << ": the right-click changed a value";

        closeMenus();
    }

    // A left click on the box still opens its own menu.
    clickOn (oversamplingBox, juce::ModifierKeys::leftButtonModifier, 0);
    EXPECT_TRUE (box (oversamplingBox).isPopupActive());
    closeMenus();
    editor->setHostContext (nullptr);
}

//==============================================================================
// Dialogs and the keys

namespace
{
/** One action of the preset menu answered from the keyboard: the text typed into its field (if it
    has one) and the key that answers, with the preset files expected afterwards. */
struct KeyboardAnswer
{
    int item;
    const char* typed;
    int key;
    const char* presetsAfter;
    const char* what;
};

/** Save As, then Rename and Delete of the saved preset, each once cancelled with Escape and once
    answered with Return, as a person does it with the keyboard alone. */
const KeyboardAnswer keyboardAnswers[] = {
    { tolva::PresetBox::saveAsItemId, "Night Bus", juce::KeyPress::escapeKey, "", "Save As, Escape" },
    { tolva::PresetBox::saveAsItemId, "Night Bus", juce::KeyPress::returnKey, "Night Bus.tolvapreset", "Save As, Return" },
    { tolva::PresetBox::renameItemId, "Day Bus", juce::KeyPress::escapeKey, "Night Bus.tolvapreset", "Rename, Escape" },
    { tolva::PresetBox::renameItemId, "Day Bus", juce::KeyPress::returnKey, "Day Bus.tolvapreset", "Rename, Return" },
    { tolva::PresetBox::deleteItemId, "", juce::KeyPress::escapeKey, "Day Bus.tolvapreset", "Delete, Escape" },
    { tolva::PresetBox::deleteItemId, "", juce::KeyPress::returnKey, "", "Delete, Return" },
};

/** The editor inside a window as the standalone app holds it: the window takes the keyboard as a
    window does, and its content holds the editor and, on a banner above it, a button of the window's
    own (the app's Settings button) that would take Return and space whenever it has the keys. */
struct InAWindow : OnScreen
{
    void SetUp() override
    {
        EditorFixture::SetUp();

        window.setWantsKeyboardFocus (true);
        window.setOpaque (true);
        window.setBounds (0, 0, editor->getWidth(), editor->getHeight() + 30);
        content.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (content);
        ownButton.setBounds (editor->getWidth() - 80, 3, 75, 24);
        ownButton.onClick = [this] { ++ownButtonClicks; };
        content.addAndMakeVisible (ownButton);
        content.addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 30);
        editorOffset = { 0.0f, 30.0f };

        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        runMessageLoop (50);
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        time = juce::Time::currentTimeMillis();
    }

    void TearDown() override
    {
        closeMenus();
        window.removeFromDesktop();
        OnScreen::TearDown();
    }

    juce::Component window, content;
    juce::TextButton ownButton { "Settings..." };
    int ownButtonClicks = 0;
    TemporaryFolder dataHomeFolder;
    ScopedVariable dataHome { "XDG_DATA_HOME", dataHomeFolder.folder.getFullPathName().toRawUTF8() };
};

juce::String presetFiles()
{
    return filesBelow (tolva::PresetStore().getFolder()).joinIntoString (", ");
}
}

// A host's window: each dialog takes the keys while it is open, and afterwards they are the host's again.
TEST_F (OnScreen, ADialogTakesTheKeysAndThenLeavesThemToTheHost)
{
    TemporaryFolder dataHomeFolder;
    ScopedVariable dataHome { "XDG_DATA_HOME", dataHomeFolder.folder.getFullPathName().toRawUTF8() };
    auto& presets = controlAs<tolva::PresetBox> (presetBox);

    for (const auto& c : keyboardAnswers)
    {
        presets.chooseMenuItem (c.item);
        auto* dialog = presets.getDialog();
        ASSERT_NE (dialog, nullptr) << c.what;
        runMessageLoop (20);
        ASSERT_TRUE (dialog->hasKeyboardFocus (true)) << c.what;

        type (c.typed);
        EXPECT_TRUE (press (c.key)) << c.what << ": the dialog takes its key";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return presets.getDialog() == nullptr; })) << c.what << ": and closes";
        EXPECT_EQ (presetFiles(), c.presetsAfter) << c.what;

        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr) << c.what << ": nothing keeps the keyboard";
        EXPECT_FALSE (press (juce::KeyPress::returnKey)) << c.what << ": the next Return is the host's";
        EXPECT_FALSE (press (juce::KeyPress::spaceKey)) << c.what << ": and space";
    }
}

// Tried in the standalone: a click on the preset box's label asked for the keyboard, and the window
// gave it to its Settings button, so the next Return opened the audio settings.
TEST_F (InAWindow, NoClickOnTheEditorHandsTheWindowsOwnButtonTheKeys)
{
    struct Case { std::function<void()> clickIt; const char* what; };
    const Case cases[] = {
        { [this] { clickOn (presetBox); }, "the preset box, its menu closed again" },
        { [this] { clickOn (oversamplingBox); }, "the oversampling box, its menu closed again" },
        { [this] { clickOn (previousButton); }, "the previous arrow" },
        { [this] { clickOn (compareBButton); }, "the B button" },
        { [this] { clickOn (bypassButton); }, "the bypass switch" },
        { [this] { clickAt ({ 200.0f, 368.0f }); }, "a model cell" },
        { [this] { clickOn (visualizer); }, "the display" },
        { [this] { clickAt (dialOf (driveKnob)); }, "a knob" },
        { [this] { clickAt ({ 30.0f, 630.0f }); }, "the background" },
        { [this] { clickAt ({ 995.0f, 635.0f }); }, "the editor's resize corner" },
    };

    for (const auto& c : cases)
    {
        window.grabKeyboardFocus(); // as the window has the keys when the app starts
        c.clickIt();
        closeMenus();
        EXPECT_NE (juce::Component::getCurrentlyFocusedComponent(), &ownButton) << c.what;

        press (juce::KeyPress::returnKey);
        press (juce::KeyPress::spaceKey);
        EXPECT_EQ (ownButtonClicks, 0) << c.what << ": Return and space pressed the window's button";
        ownButtonClicks = 0;
    }
}

// A menu takes the display's keyboard while it is open; when it closes, the window gives the keys
// back to what had them before it opened (the window itself), after the dialog the menu opened has
// taken them. The dialog takes them back, so the keyboard alone answers it.
TEST_F (InAWindow, ADialogOpenedFromTheMenuTakesTheKeysWhateverTheWindowHolds)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);

    for (const auto& c : keyboardAnswers)
    {
        peer->handleFocusLoss(); // the menu's own window has the keyboard
        presets.chooseMenuItem (c.item);
        ASSERT_NE (presets.getDialog(), nullptr) << c.what;
        peer->handleFocusGain(); // the menu has gone, and the keyboard comes back
        runMessageLoop (50);

        type (c.typed);
        press (c.key);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return presets.getDialog() == nullptr; })) << c.what << ": answered from the keyboard";
        EXPECT_EQ (presetFiles(), c.presetsAfter) << c.what;
        EXPECT_EQ (ownButtonClicks, 0) << c.what;

        // Whatever is left open is closed, so the next case starts from the menu again.
        if (auto* open = presets.getDialog())
            open->cancel();
    }
}

// "Type a value…" from a knob's menu, in the same window: whether the window, back from the menu,
// hands the keys to what had them before (itself) or takes them itself, the field keeps them.
TEST_F (InAWindow, ATypedValueOpenedFromTheMenuKeepsTheKeys)
{
    auto& drive = controlAs<tolva::Knob> (driveKnob);

    struct Case { bool windowHadTheKeys; const char* typed; float expected; const char* what; };
    const Case cases[] = {
        { true, "41", 41.0f, "the window hands the keys back to itself, as it had them before the menu" },
        { false, "37", 37.0f, "the window takes the keys itself, as nothing had them before the menu" },
    };

    for (const auto& c : cases)
    {
        if (c.windowHadTheKeys)
            window.grabKeyboardFocus();
        else
            window.giveAwayKeyboardFocus();

        peer->handleFocusLoss(); // the menu's own window has the keyboard
        drive.chooseMenuItem (tolva::Knob::typeValueItem);
        ASSERT_NE (drive.getValueField(), nullptr) << c.what;
        peer->handleFocusGain(); // the menu has gone, and the keyboard comes back
        runMessageLoop (50);
        ASSERT_NE (drive.getValueField(), nullptr) << c.what << ": the field stays open";

        type (c.typed);
        press (juce::KeyPress::returnKey);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return drive.getValueField() == nullptr; })) << c.what;
        EXPECT_FLOAT_EQ (raw (*processor, "drive"), c.expected) << c.what;
        EXPECT_EQ (ownButtonClicks, 0) << c.what;
    }
}

// Once answered, a dialog gives the keys back to what had them when it opened, never to the window's
// first control that wants them.
TEST_F (InAWindow, ADialogGivesTheKeysBackToWhatHadThem)
{
    auto& presets = controlAs<tolva::PresetBox> (presetBox);

    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        window.grabKeyboardFocus();
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &window);

        presets.chooseMenuItem (tolva::PresetBox::saveAsItemId);
        runMessageLoop (20);
        ASSERT_NE (presets.getDialog(), nullptr);
        type ("Night Bus");
        press (key);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return presets.getDialog() == nullptr; }));

        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &window) << juce::KeyPress (key).getTextDescription();
        press (juce::KeyPress::returnKey);
        EXPECT_EQ (ownButtonClicks, 0) << juce::KeyPress (key).getTextDescription();
    }
}

// Where the host gives no entries (LV2, the standalone), a right-click does what it always did.
TEST_F (OnScreen, WithoutHostEntriesARightClickActsAsBefore)
{
    clickAt ({ 200.0f, 368.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ ((int) raw (*processor, "model"), 1) << "the model row selects with any button";
    EXPECT_EQ (findOpenMenu(), nullptr);

    clickAt (dialOf (toneKnob), juce::ModifierKeys::rightButtonModifier, 0);
    EXPECT_NE (findOpenMenu(), nullptr) << "a knob's menu has its own entries";
}

// "Type a value…" picked in the menu itself opens the field and it keeps the keys, though the menu's
// window had them and the editor's window is activated again once the menu has gone.
TEST_F (OnScreen, TypeAValuePickedInTheMenuKeepsTheKeys)
{
    auto& drive = controlAs<tolva::Knob> (driveKnob);
    bool kept = false;

    for (int attempt = 0; attempt < 5 && ! kept; ++attempt)
    {
        closeMenus();
        clickAt (dialOf (driveKnob), juce::ModifierKeys::rightButtonModifier, 0);
        auto* menu = findOpenMenu();
        if (menu == nullptr || menu->getPeer() == nullptr)
            continue;

        for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::returnKey })
        {
            menu->getPeer()->handleKeyPress (juce::KeyPress (key));
            runMessageLoop (20);
        }

        // The window manager's answer to the menu closing comes a little later.
        runMessageLoop (500);
        if (drive.getValueField() == nullptr)
            continue;

        type ("33");
        kept = drive.getValueField() != nullptr && drive.getValueField()->getText() == "33";
    }

    ASSERT_TRUE (kept) << "the field stayed open and took what was typed";
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return drive.getValueField() == nullptr; }));
    EXPECT_FLOAT_EQ (raw (*processor, "drive"), 33.0f);
}

// A window that takes the keyboard for itself while a field is open (as it does when it is activated
// again) does not close the field: it takes the keys back. A window that loses them does.
TEST_F (OnScreen, AFieldTakesTheKeysBackFromItsOwnWindow)
{
    auto& mix = controlAs<tolva::Knob> (mixKnob);
    ASSERT_TRUE (openAndType (mixKnob, "20"));

    // What the window does when it is activated and remembers no focused control of its own.
    editor->setWantsKeyboardFocus (true);
    editor->grabKeyboardFocus();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() == mix.getValueField(); }))
        << "the field has the keys again";
    runMessageLoop (500);
    ASSERT_NE (mix.getValueField(), nullptr) << "and is still open";
    EXPECT_EQ (mix.getValueField()->getText(), "20");
    editor->setWantsKeyboardFocus (false);
    mix.getValueField()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return mix.getValueField() == nullptr; }));
}

// Every band and stereo control offers the knobs' own menu on a right-click, in any host; the host is
// never asked about them, since they are none of its parameters.
TEST_F (OnScreen, BandControlsOfferTheKnobsMenuButNeverTheHosts)
{
    tolva::test::FakeHostContext host;
    editor->setHostContext (&host);
    showEveryBandControl (*processor, display());
    runMessageLoop (20);

    auto& column = strip().getColumn (1);
    struct Case { std::function<juce::Point<float>()> where; tolva::ValueMenu* menu; const char* what; };
    const Case cases[] = {
        { [&] { return dialOf (column.driveKnob); }, column.driveKnob.getValueMenu(), "a band's knob" },
        { [&] { return centreOf (column.modelBox); }, &column.modelBox.getValueMenu(), "a band's model box" },
        { [&] { return centreOf (column.saturateButton); }, column.saturateButton.getValueMenu(), "a band's SATURATE" },
        { [&] { return centreOf (column.soloButton); }, column.soloButton.getValueMenu(), "a band's SOLO" },
        { [&] { return centreOf (stereo().stereoSelector); }, stereo().stereoSelector.getValueMenu(), "the stereo cells" },
        { [&] { return dialOf (stereo().focusKnob); }, stereo().focusKnob.getValueMenu(), "the Focus knob" },
        { [&] { return handleTagOf (0); }, &display().getCrossoverHandles().getValueMenu (0), "a crossover handle" },
    };

    for (const auto& c : cases)
    {
        const EditorState before (*processor);
        clickAt (c.where(), juce::ModifierKeys::rightButtonModifier, 0);
        EXPECT_NE (findOpenMenu(), nullptr) << c.what << ": its menu shows";
        closeMenus();
        EXPECT_TRUE (EditorState (*processor) == before) << c.what << ": the right-click changed a setting";

        ASSERT_NE (c.menu, nullptr) << c.what;
        EXPECT_EQ (describeMenu (c.menu->createMenu()), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default")) << c.what;
    }

    for (const auto* asked : host.asked)
        for (const auto* setting : processor->bandParameters.getAll())
            EXPECT_NE (asked, setting) << "the host was asked about " << setting->getParameterID();

    editor->setHostContext (nullptr);
}

// A band setting's value is typed through the window as a knob's is: the field takes the keys until
// Return, and then gives them back.
TEST_F (OnScreen, ABandSettingTakesATypedValueAndAPressSelectsItsBand)
{
    showEveryBandControl (*processor, display());
    runMessageLoop (20);
    auto& crossover = processor->bandParameters.getCrossover (0);
    auto& handles = display().getCrossoverHandles();

    bool typed = false;
    for (int attempt = 0; attempt < 5 && ! typed; ++attempt)
    {
        handles.getValueMenu (0).chooseMenuItem (tolva::ValueMenu::typeValueItem);
        runMessageLoop (20);
        if (auto* field = handles.getValueField(); field != nullptr && juce::Component::getCurrentlyFocusedComponent() == field)
        {
            type ("450");
            typed = field->getText() == "450" && handles.getValueField() == field;
        }
        if (! typed)
            handles.getValueMenu (0).closeValueField();
    }
    ASSERT_TRUE (typed) << "the field kept the keys";
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return handles.getValueField() == nullptr; }));
    EXPECT_FLOAT_EQ (crossover.get(), 450.0f);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "and gives the keys back";

    // A press in a band's column, on its name or on one of its controls, selects the band.
    clickAt (centreOf (strip().getColumn (2)).withY ((float) strip().getY() + 12.0f));
    EXPECT_EQ (strip().getSelectedBand(), 2) << "a press on its name row";
    EXPECT_EQ (display().getSelectedBand(), 2);
    clickAt (dialOf (strip().getColumn (1).mixKnob));
    EXPECT_EQ (strip().getSelectedBand(), 1) << "a press on one of its knobs";

    // A drag of a handle through the window moves its crossover and leaves the display on SPECTRUM.
    const auto from = handleTagOf (1);
    const auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        time += 30;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    };
    const auto upperBefore = processor->bandParameters.getCrossover (1).get();
    send (from, juce::ModifierKeys());
    send (from, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    send (from.translated (60.0f, 0.0f), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    send (from.translated (60.0f, 0.0f), juce::ModifierKeys());
    runMessageLoop (20);
    EXPECT_GT (processor->bandParameters.getCrossover (1).get(), upperBefore * 1.3f);
    EXPECT_EQ (display().getMode(), tolva::PixelVisualizer::Spectrum);
}

// The BANDS menu opens with a click, in the editor's look, and a pick through its window sets the bands.
TEST_F (OnScreen, TheBandsMenuOpensWithAClickAndAPickSetsTheBands)
{
    clickOn (bandsButton, juce::ModifierKeys::leftButtonModifier, 0);
    auto* menu = findOpenMenu();
    ASSERT_NE (menu, nullptr) << "a click opens the menu";
    EXPECT_GE (menu->getScreenY(), control (bandsButton).getScreenBounds().getBottom() - 1) << "below the control";

    // Its third entry, "3 bands", picked with the menu's own keys.
    auto* menuPeer = menu->getPeer();
    ASSERT_NE (menuPeer, nullptr);
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
    {
        menuPeer->handleKeyPress (juce::KeyPress (key));
        runMessageLoop (20);
    }

    EXPECT_TRUE (runMessageLoopUntil ([&] { return processor->bandParameters.getNumBands() == 3; })) << "three bands";
    EXPECT_TRUE (control (bandStrip).isVisible());
    closeMenus();
}

// Writes the editor with a knob's menu open (with a host's entries) and with a value field open, each
// at scales 1 and 2 and as a close-up, for a person to look at, into the folder pictureFolder() names;
// not part of the suite.
TEST_F (OnScreen, DISABLED_WritesTheKnobMenuAndTheValueField)
{
    const auto folder = tolva::test::pictureFolder();
    ASSERT_TRUE (folder.isDirectory());
    tolva::test::FakeHostContext host;
    editor->setHostContext (&host);

    const auto write = [&] (const juce::Image& image, const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    };

    for (const auto width : { 1000, 2000 })
    {
        editor->setSize (width, width * 16 / 25);
        runMessageLoop (50);
        const auto scale = (float) width / 1000.0f;

        // The menu beside the pointer over Heat, with the editor under it.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, dialOf (heatKnob) * scale, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 1000);
        const auto editorImage = snapshot();
        clickAt (dialOf (heatKnob) * scale, juce::ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (runMessageLoopUntil ([] { return findOpenMenu() != nullptr; }));
        auto* menu = findOpenMenu();

        // The menu window is scaled as the editor is: its screen bounds are the screen's pixels, its
        // own bounds its units.
        const auto menuScale = menu->getDesktopScaleFactor();
        const auto menuArea = menu->getScreenBounds();
        const auto editorArea = editor->getScreenBounds();
        const auto area = editorArea.getUnion (menuArea);
        juce::Image withMenu (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics g (withMenu);
            g.fillAll (juce::Colours::grey);
            g.drawImageAt (editorImage, editorArea.getX() - area.getX(), editorArea.getY() - area.getY());
            g.setOrigin (menuArea.getPosition() - area.getPosition());
            g.addTransform (juce::AffineTransform::scale (menuScale));
            g.reduceClipRegion (menu->getLocalBounds());
            menu->paintEntireComponent (g, false);
        }
        write (withMenu, "tolva-knob-menu-" + juce::String (width) + ".png");
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoop (50);

        // A value field open on High Cut, something typed.
        clickAt (valueTextOf (highCutKnob) * scale);
        type ("2.5k");
        const auto withField = snapshot();
        write (withField, "tolva-value-field-" + juce::String (width) + ".png");

        const auto knobArea = (control (highCutKnob).getBounds().toFloat().expanded (20.0f) * scale).toNearestInt();
        juce::Image zoomed (juce::Image::ARGB, knobArea.getWidth() * 4, knobArea.getHeight() * 4, true);
        {
            juce::Graphics g (zoomed);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (withField.getClippedImage (knobArea), juce::AffineTransform::scale (4.0f));
        }
        write (zoomed, "tolva-value-field-closeup-" + juce::String (width) + ".png");
        press (juce::KeyPress::escapeKey);
        runMessageLoop (50);
    }

    editor->setHostContext (nullptr);
}

