// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorFixture.h"
#include "support/ChangeCounter.h"

#include "editor/Palette.h"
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
        { { 70, 408, 370, 18 }, juce::Colour (0xffaca499), "section titles: textDim brightened by 0.15" },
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
        { { 70, 408, 370, 18 }, 255.0f, 0, 11.0f * 0.34f, "\"SATURATION\" is centred on its section" },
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

