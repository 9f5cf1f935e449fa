// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ChoiceBox.h"

#include "editor/Drawing.h"

namespace tolva
{
namespace
{
    // The entries as the box's items: item id = the entry's index + 1, as the attachment expects.
    juce::AudioParameterChoice& withItems (ChoiceBox& box, juce::AudioParameterChoice& parameter)
    {
        box.addItemList (parameter.choices, 1);
        return parameter;
    }
}

ChoiceBox::ChoiceBox (juce::AudioParameterChoice& parameter)
    : valueMenu (*this, parameter),
      attachment (withItems (*this, parameter), *this)
{
    valueMenu.fieldFont = makeFont (11.5f, 0.06f); // the box's own text size
    setTitle (parameter.getName (64));
}

ChoiceBox::~ChoiceBox()
{
    valueMenu.closeValueField();
}

void ChoiceBox::mouseDown (const juce::MouseEvent& e)
{
    // The box's own presses and those on its text, which it listens to, both come here.
    if (e.mods.isPopupMenu())
    {
        valueMenu.show (e);
        return;
    }

    juce::ComboBox::mouseDown (e);
}
} // namespace tolva
