// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SwitchButton.h"

#include "editor/Drawing.h"
#include "widgets/HostParameterMenu.h"

namespace tolva
{
// Wraps a toggle button so that a press which opened a menu never reaches the button's own mouse
// handling. The press decides once, in mouseDown(), and the drag and release follow that flag
// until mouseUp() clears it.
SwitchButton::SwitchButton (const juce::String& buttonText, juce::RangedAudioParameter& switchParameter)
    : juce::ToggleButton (buttonText),
      parameter (switchParameter)
{
}

SwitchButton::~SwitchButton()
{
    if (valueMenu != nullptr)
        valueMenu->closeValueField();
}

void SwitchButton::offerValueMenu()
{
    // A second call replaces the menu, and the old one's destructor closes its open field.
    valueMenu = std::make_unique<ValueMenu> (*this, parameter);
    valueMenu->fieldFont = makeFont (11.0f, 0.06f); // the button text's size
}

void SwitchButton::mouseDown (const juce::MouseEvent& e)
{
    pressShowedMenu = false;

    if (e.mods.isPopupMenu())
    {
        if (valueMenu != nullptr)
        {
            valueMenu->show (e);
            pressShowedMenu = true;
        }
        else
        {
            // Without a ValueMenu, a false result here lets the right-click carry on as an
            // ordinary press.
            pressShowedMenu = HostParameterMenu::showHostEntries (*this, parameter, e);
        }
    }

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
