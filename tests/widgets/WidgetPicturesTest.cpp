// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ChevronButton.h"
#include "editor/Palette.h"
#include "editor/TolvaLookAndFeel.h"
#include "processor/TolvaAudioProcessor.h"
#include "widgets/Knob.h"
#include "widgets/LevelMeter.h"
#include "widgets/ModelSelector.h"
#include "widgets/WidgetTestSupport.h"
#include "support/PictureFolder.h"

#include <gtest/gtest.h>

// Not a check: paints every widget at scale 1 and 2 into PNGs for a person to look at.
// Run with --gtest_also_run_disabled_tests --gtest_filter='WidgetPictures*'; the files land in
// the folder pictureFolder() names.
TEST (WidgetPictures, DISABLED_WritePngs)
{
    // The widgets are built on a real processor, put into telling states and laid out on one
    // sheet, which is then painted as a whole. Without a folder the test stops here, before
    // anything is made.
    const auto dir = tolva::test::pictureFolder();
    ASSERT_TRUE (dir.isDirectory());

    TolvaAudioProcessor processor;
    // Declared before the sheet and the widgets, so it outlives everything that draws with it.
    tolva::TolvaLookAndFeel lookAndFeel;
    juce::Component sheet;
    sheet.setLookAndFeel (&lookAndFeel);
    sheet.setBounds (0, 0, 700, 330);

    tolva::ChevronButton previous (true), next (false), hovered (false);
    tolva::Knob drive (*processor.apvts.getParameter ("drive"), "Drive", tolva::Knob::Size::Large);
    tolva::Knob crunch (*processor.apvts.getParameter ("crunch"), "Crunch", tolva::Knob::Size::Small);
    tolva::Knob bias (*processor.apvts.getParameter ("bias"), "Bias", tolva::Knob::Size::Small);
    tolva::Knob output (*processor.apvts.getParameter ("output"), "Output", tolva::Knob::Size::Small);
    tolva::ModelSelector models (*processor.apvts.getParameter ("model"));
    std::atomic<float> peaks[2] { { 1.0f }, { 0.25f } };
    tolva::LevelMeter meter (peaks, "IN");
    juce::ComboBox oversampling, preset;
    juce::TextButton compareA ("A"), compareB ("B");
    juce::ToggleButton bypass ("BYPASS"), autoGain ("AUTO");

    oversampling.addItemList ({ "1x", "2x", "4x", "8x" }, 1);
    // The ids count up from 1, so 3 selects "4x".
    oversampling.setSelectedId (3);
    preset.getProperties().set ("tolvaFlat", true);
    preset.addItem ("Warm Toast", 1);
    preset.setSelectedId (1);
    compareA.setToggleState (true, juce::dontSendNotification);
    bypass.setColour (juce::ToggleButton::tickColourId, tolva::Palette::hot);
    bypass.setToggleState (true, juce::dontSendNotification);
    // These are positions in 0..1, not values in the parameter's unit: 0.8 is 80 % along the bias
    // control. Drive is left at its default.
    processor.apvts.getParameter ("bias")->setValueNotifyingHost (0.8f);
    processor.apvts.getParameter ("output")->setValueNotifyingHost (0.3f);
    processor.apvts.getParameter ("crunch")->setValueNotifyingHost (0.35f);
    processor.apvts.getParameter ("model")->setValueNotifyingHost (0.5f);
    // The meter's timer is run by hand, nine ticks in all with the loop, since this test does not
    // wait for real timer calls.
    meter.timerCallback();
    for (int i = 0; i < 8; ++i)
        meter.timerCallback();
    // Forces the look of a button under the mouse, as no mouse is there to hover.
    hovered.setState (juce::Button::buttonOver);

    // Each area is x, y, width, height on the 700 by 330 sheet. Order matters where areas overlap,
    // as a later child is painted on top: crunch ends at x = 220 and bias starts at 211, so bias
    // covers 9 pixels of it.
    const std::pair<juce::Component*, juce::Rectangle<int>> items[] = {
        { &previous, { 10, 10, 28, 28 } },  { &preset, { 40, 10, 212, 28 } },  { &next, { 254, 10, 28, 28 } },
        { &hovered, { 290, 10, 28, 28 } },  { &compareA, { 330, 10, 30, 28 } }, { &compareB, { 364, 10, 30, 28 } },
        { &bypass, { 410, 10, 108, 28 } },  { &autoGain, { 530, 14, 62, 18 } }, { &oversampling, { 600, 10, 80, 28 } },
        { &models, { 10, 50, 620, 32 } },   { &drive, { 10, 100, 116, 136 } },  { &crunch, { 140, 117, 80, 102 } },
        { &bias, { 211, 117, 80, 102 } },   { &output, { 300, 117, 80, 102 } }, { &meter, { 640, 50, 34, 270 } },
    };
    for (const auto& [component, bounds] : items)
    {
        // The sheet does not own its children; they are locals declared after it, so they are gone
        // before it is.
        sheet.addAndMakeVisible (*component);
        component->setBounds (bounds);
    }

    for (const float scale : { 1.0f, 2.0f })
        tolva::test::writePng (tolva::test::paintComponent (sheet, scale, tolva::Palette::background),
                               dir.getChildFile ("widgets@" + juce::String ((int) scale) + "x.png"));

    // JUCE wants no component to be using a look-and-feel when that is destroyed, so the sheet
    // lets go of it first.
    sheet.setLookAndFeel (nullptr);
}
