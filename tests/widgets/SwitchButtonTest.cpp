// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SwitchButton.h"

#include "processor/BandParameters.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using tolva::SwitchButton;
using namespace tolva::test;

namespace
{
/** A band's SOLO switch bound to its setting, as the band strip binds it. */
struct BoundSwitch
{
    BoundSwitch()
    {
        button.setBounds (0, 0, 100, 18);
        button.offerValueMenu();
    }

    tolva::BandParameters bands;
    juce::RangedAudioParameter& solo { *bands.getBand (1).solo };
    SwitchButton button { "SOLO", solo };
    juce::ButtonParameterAttachment attachment { solo, button };
};
}

TEST (SwitchButton, AClickTogglesItsSettingAsOneGesture)
{
    BoundSwitch s;
    ParameterSpy spy (s.solo);

    // A click as the button makes one: its toggle with its notification (a click through a window is
    // in the on-screen tests).
    for (const auto expected : { 1.0f, 0.0f })
    {
        s.button.setToggleState (! s.button.getToggleState(), juce::sendNotificationSync);
        EXPECT_EQ (s.solo.getValue(), expected);
    }

    EXPECT_EQ (spy.gestureBegins, 2);
    EXPECT_EQ (spy.gestureEnds, 2);
}

TEST (SwitchButton, WithItsValueMenuARightClickOpensTheMenuAndNeverToggles)
{
    BoundSwitch s;
    ParameterSpy spy (s.solo);

    ASSERT_NE (s.button.getValueMenu(), nullptr);
    EXPECT_EQ (describeMenu (s.button.getValueMenu()->createMenu()), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default"));

    s.button.mouseDown (mouseAt (s.button, { 50.0f, 9.0f }, rightButton()));
    s.button.mouseDrag (mouseAt (s.button, { 52.0f, 9.0f }, rightButton()));
    s.button.mouseUp (mouseAt (s.button, { 52.0f, 9.0f }, juce::ModifierKeys()));
    EXPECT_NE (findOpenMenu(), nullptr) << "the switch's menu";
    EXPECT_EQ (spy.gestureBegins + spy.valueChanges, 0) << "the right-click toggles nothing";
    juce::PopupMenu::dismissAllActiveMenus();

    // "Type a value…" opens the field over the whole switch; what is typed sets it.
    s.button.getValueMenu()->chooseMenuItem (tolva::ValueMenu::typeValueItem);
    auto* field = s.button.getValueMenu()->getValueField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getBounds(), s.button.getLocalBounds());
    EXPECT_EQ (field->getText(), "Off");
    EXPECT_TRUE (s.button.getValueMenu()->applyTypedText ("on"));
    EXPECT_TRUE (s.button.getToggleState()) << "the switch follows";

    s.button.getValueMenu()->chooseMenuItem (tolva::ValueMenu::resetItem);
    EXPECT_FALSE (s.button.getToggleState()) << "reset to its default, off";
    EXPECT_EQ (spy.gestureBegins, 2);
}
