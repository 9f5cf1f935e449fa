// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/ValueMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolva
{
/** A toggle button for a switch parameter (BYPASS, AUTO, a band's SATURATE and SOLO). A right-click
    shows the host's own entries for the parameter where the host gives some, or, once offerValueMenu()
    was called, the ValueMenu ("Type a value…", "Reset to default", the host's entries); either way it
    then does not toggle. Otherwise it is a plain toggle button, bound to its parameter by its owner. */
class SwitchButton : public juce::ToggleButton
{
public:
    SwitchButton (const juce::String& buttonText, juce::RangedAudioParameter& parameter);
    ~SwitchButton() override;

    /** Gives the right-click the ValueMenu, its field over the whole button. */
    void offerValueMenu();

    /** The ValueMenu, or nullptr until offerValueMenu() gives one. */
    ValueMenu* getValueMenu() const noexcept { return valueMenu.get(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::RangedAudioParameter& parameter;
    std::unique_ptr<ValueMenu> valueMenu;
    bool pressShowedMenu = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};
}
