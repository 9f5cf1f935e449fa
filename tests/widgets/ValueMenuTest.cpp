// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ValueMenu.h"

#include "editor/TolvaAudioProcessorEditor.h"
#include "processor/BandParameters.h"
#include "processor/ChainTestSupport.h"
#include "processor/TolvaAudioProcessor.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using tolva::ValueMenu;
using namespace tolva::test;

namespace
{
// getValue() is the position in 0..1 that the host sees. Converting it gives the setting's own
// unit, so the tests can state 2500 for a crossover rather than a fraction of its range.
float realValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}
}

// Every kind of band and stereo setting takes a typed value as the tool's --set reads it, limited to
// its range; a text that is no value of it changes nothing; each change is one gesture.
TEST (ValueMenu, TypedValuesOfEveryKindOfSettingAreOneGestureEach)
{
    // `read` is the result applyTypedText() must return. `expected` counts only when `read` is
    // true; in a refused row the value must stay what it was, whatever `expected` says.
    struct Case { const char* id; const char* text; bool read; float expected; const char* what; };
    const Case cases[] = {
        { "band2Drive", "-6 dB", true, -6.0f, "a band's drive offset, with its unit" },
        { "band2Drive", "+40", true, 24.0f, "above the offset's range: its top" },
        { "band1Mix", "35 %", true, 35.0f, "a band's mix" },
        { "band1Model", "fry", true, 5.0f, "a band's model by its name, in any case" },
        { "band1Model", "same", true, 0.0f, "\"Same\": the Model parameter's" },
        { "band3Saturate", "off", true, 0.0f, "a band's switch, off" },
        { "band3Solo", "on", true, 1.0f, "a solo" },
        { "crossover2", "2.5k", true, 2500.0f, "a crossover in thousands" },
        { "crossover1", "10 Hz", true, 40.0f, "a crossover below the range: 40 Hz" },
        { "crossover1", "20 kHz", true, 16000.0f, "a crossover above it: 16 kHz" },
        { "focus", "-150 %", true, -100.0f, "focus beyond the side end" },
        { "stereo", "M/S", true, 1.0f, "the stereo choice" },
        { "stereo", "mid", false, 0.0f, "no entry of the choice" },
        { "band2Drive", "3 Hz", false, 0.0f, "a unit that does not fit" },
        { "band1Saturate", "maybe", false, 1.0f, "no switch word" },
        { "crossover2", "", false, 3000.0f, "nothing typed" },
    };

    for (const auto& c : cases)
    {
        // Fresh settings for each row, so every row starts from the defaults and none sees what an
        // earlier row typed.
        tolva::BandParameters bands;
        auto& parameter = *bands.find (c.id);
        juce::Component control;
        ValueMenu menu (control, parameter);
        ParameterSpy spy (parameter);
        // Taken before the text is applied: it is what a refused text must leave in place, and it
        // decides below whether a gesture is due.
        const auto before = realValue (parameter);

        EXPECT_EQ (menu.applyTypedText (c.text), c.read) << c.what;
        // The tolerance absorbs the rounding of a value that is stored as 0..1 and converted back.
        EXPECT_NEAR (realValue (parameter), c.read ? c.expected : before, 1.0e-3f) << c.what;
        // A text that is read but names the value already set must open no gesture, so a row
        // expects one only when its value really moves.
        EXPECT_EQ (spy.gestureBegins, c.read && c.expected != before ? 1 : 0) << c.what;
        EXPECT_EQ (spy.gestureEnds, spy.gestureBegins) << c.what;
    }
}

TEST (ValueMenu, TheMenuTypesAValueInItsFieldOrResets)
{
    tolva::BandParameters bands;
    auto& crossover = bands.getCrossover (0);
    // Moves the crossover off its default of 200 Hz, so that the reset at the end has something to
    // undo. It comes before the spy is made and is not counted as a gesture.
    crossover.setValueNotifyingHost (crossover.convertTo0to1 (450.0f));
    juce::Component control;
    control.setBounds (0, 0, 200, 40);
    ValueMenu menu (control, crossover);
    // The area is in the control's own coordinates, as the field becomes a child of the control.
    menu.fieldArea = [] { return juce::Rectangle<int> (20, 10, 70, 18); };
    ParameterSpy spy (crossover);

    EXPECT_EQ (describeMenu (menu.createMenu()), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default"))
        << "no editor, no host: the own entries alone";

    // 0 is what a JUCE menu returns when it is closed with nothing chosen.
    menu.chooseMenuItem (0);
    EXPECT_EQ (menu.getValueField(), nullptr) << "a dismissed menu does nothing";

    menu.chooseMenuItem (ValueMenu::typeValueItem);
    auto* field = menu.getValueField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getParentComponent(), &control);
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (20, 10, 70, 18)) << "where the control says";
    EXPECT_EQ (field->getText(), "450 Hz") << "the value as the setting writes it";
    EXPECT_EQ (spy.gestureBegins + spy.valueChanges, 0) << "opening it changes nothing";

    field->setText ("1.2 kHz", true);
    // The key goes straight to the field, as the control is in no window that could have the
    // keyboard focus.
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The field may close only once messages are served, so the test waits for it before it reads
    // the value. `field` must not be used after this.
    EXPECT_TRUE (serveMessagesUntil ([&] { return menu.getValueField() == nullptr; })) << "Return closes the field";
    EXPECT_NEAR (crossover.get(), 1200.0f, 0.01f);
    EXPECT_EQ (spy.gestureBegins, 1);

    // Counts as the second gesture, after the typed 1.2 kHz.
    menu.chooseMenuItem (ValueMenu::resetItem);
    EXPECT_FLOAT_EQ (crossover.get(), 200.0f) << "the default";
    EXPECT_EQ (spy.gestureBegins, 2);
    EXPECT_EQ (spy.gestureEnds, 2);
}

// The host is asked for its entries only for its own parameters: a band setting has none of them, and
// a VST3 host asked about it would look for a parameter it does not have.
TEST (ValueMenu, TheHostIsAskedOnlyAboutItsOwnParameters)
{
    TolvaAudioProcessor processor;
    TolvaAudioProcessorEditor editor (processor);
    FakeHostContext host;
    editor.setHostContext (&host);
    juce::Component control;
    // The menu reaches the host through the editor that holds its control. Outside an editor it
    // would show its own entries alone, and the loop below would pass without proving anything.
    editor.addAndMakeVisible (control);

    for (auto* setting : processor.bandParameters.getAll())
    {
        ValueMenu menu (control, *setting);
        EXPECT_EQ (describeMenu (menu.createMenu()), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default"))
            << setting->getParameterID();
    }
    EXPECT_TRUE (host.asked.empty()) << "never asked about a band or stereo setting";

    ValueMenu driveMenu (control, *processor.apvts.getParameter ("drive"));
    EXPECT_EQ (describeMenu (driveMenu.createMenu()),
               juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default, -, Show Automation, Learn MIDI"))
        << "a host parameter still gets the host's entries";
    // An ASSERT, as the next line reads the first element. With the list empty after the loop,
    // this one entry can only come from the drive menu.
    ASSERT_EQ (host.asked.size(), 1u);
    EXPECT_EQ (host.asked[0], processor.apvts.getParameter ("drive"));

    editor.removeChildComponent (&control);
    // The editor keeps a plain pointer to `host`, which is declared after it and so is destroyed
    // first.
    editor.setHostContext (nullptr);
}
