// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/ValueMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** A small box for a choice with more entries than fit as cells (a band's model: "Same" and the five
    models). A click opens its list, with the current entry ticked; picking one sets the parameter as one
    complete gesture, and the box follows the parameter, automation and presets included. A right-click
    shows the ValueMenu. Drawn by the look-and-feel as the OVERSAMPLING box is. */
class ChoiceBox : public juce::ComboBox
{
public:
    explicit ChoiceBox (juce::AudioParameterChoice& parameter);
    ~ChoiceBox() override;

    ValueMenu& getValueMenu() noexcept { return valueMenu; }

    /** A right-click shows the ValueMenu; any other press opens the list as before. */
    void mouseDown (const juce::MouseEvent& e) override;

private:
    ValueMenu valueMenu;
    juce::ComboBoxParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceBox)
};
} // namespace tolva
