// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ChoiceBox.h"

#include "processor/BandParameters.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using tolva::ChoiceBox;
using namespace tolva::test;

namespace
{
// A choice box bound to the Model setting of the band at index 2, with the parameters it needs, so
// a test can change either side and look at the other. The box gets its bounds here because the
// mouse test presses at a position inside it.
struct ModelBox
{
    ModelBox() { box.setBounds (0, 0, 110, 22); }

    float model() const { return (float) model_.getIndex(); }

    // The order of these members matters: the reference points into `bands`, and the box is built
    // from the reference. Destruction runs backwards, so the box goes before the parameter it
    // uses.
    tolva::BandParameters bands;
    juce::AudioParameterChoice& model_ { *bands.getBand (2).model };
    ChoiceBox box { model_ };
};
}

TEST (ChoiceBox, ListsTheEntriesAndFollowsAndSetsItsSetting)
{
    ModelBox m;
    ASSERT_EQ (m.box.getNumItems(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (m.box.getItemText (i), tolva::BandParameters::bandModelChoices[i]);
        // Ids are the index plus 1, as 0 means "nothing selected" in a JUCE combo box; so id 6
        // below sets index 5.
        EXPECT_EQ (m.box.getItemId (i), i + 1);
    }
    EXPECT_EQ (m.box.getText(), "Same") << "the default";

    m.model_.setValueNotifyingHost (m.model_.convertTo0to1 (3.0f));
    EXPECT_EQ (m.box.getText(), "Transistor") << "automation and presets move the box";

    ParameterSpy spy (m.model_);
    m.box.setSelectedId (6, juce::sendNotificationSync); // "Fry", as its list does
    EXPECT_FLOAT_EQ (m.model(), 5.0f);
    EXPECT_EQ (spy.gestureBegins, 1) << "one gesture";
    EXPECT_EQ (spy.gestureEnds, 1);
}

TEST (ChoiceBox, ARightClickOpensItsValueMenuNotItsList)
{
    ModelBox m;
    m.box.mouseDown (mouseAt (m.box, { 50.0f, 11.0f }, rightButton()));
    EXPECT_FALSE (m.box.isPopupActive()) << "not the list";
    EXPECT_NE (findOpenMenu(), nullptr) << "the menu";
    juce::PopupMenu::dismissAllActiveMenus();

    // The menu object is driven directly from here on, without a popup on screen.
    auto& menu = m.box.getValueMenu();
    EXPECT_EQ (describeMenu (menu.createMenu()), juce::String::fromUTF8 ("Type a value\xe2\x80\xa6, Reset to default"));
    EXPECT_TRUE (menu.applyTypedText ("Tape"));
    EXPECT_EQ (m.box.getText(), "Tape");
    menu.chooseMenuItem (tolva::ValueMenu::resetItem);
    EXPECT_EQ (m.box.getText(), "Same");
}
