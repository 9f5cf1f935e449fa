// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** A toggle button for a switch parameter (BYPASS, AUTO). A right-click shows the host's own entries
    for the parameter where the host gives some, and then does not toggle; otherwise it is a plain
    toggle button, bound to its parameter by its owner. */
class SwitchButton : public juce::ToggleButton
{
public:
    SwitchButton (const juce::String& buttonText, const juce::AudioProcessorParameter& parameter);
    ~SwitchButton() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    const juce::AudioProcessorParameter& parameter;
    bool pressShowedMenu = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};
}
