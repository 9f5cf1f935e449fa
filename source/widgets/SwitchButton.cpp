// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SwitchButton.h"

#include "widgets/HostParameterMenu.h"

namespace tolva
{
SwitchButton::SwitchButton (const juce::String& buttonText, const juce::AudioProcessorParameter& switchParameter)
    : juce::ToggleButton (buttonText),
      parameter (switchParameter)
{
}

SwitchButton::~SwitchButton() = default;

void SwitchButton::mouseDown (const juce::MouseEvent& e)
{
    pressShowedMenu = e.mods.isPopupMenu() && HostParameterMenu::showHostEntries (*this, parameter, e);

    if (! pressShowedMenu)
        juce::ToggleButton::mouseDown (e);
}

void SwitchButton::mouseDrag (const juce::MouseEvent& e)
{
    // A drag would press the button again, and its release would toggle it.
    if (! pressShowedMenu)
        juce::ToggleButton::mouseDrag (e);
}

void SwitchButton::mouseUp (const juce::MouseEvent& e)
{
    if (! pressShowedMenu)
        juce::ToggleButton::mouseUp (e);

    pressShowedMenu = false;
}
}
