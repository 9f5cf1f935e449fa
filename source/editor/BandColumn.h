// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/BandParameters.h"
#include "widgets/ChoiceBox.h"
#include "widgets/Knob.h"
#include "widgets/SwitchButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolva
{
/** One band's controls in the band strip: its name and frequency range on top, a compact Drive
    (the offset added to Drive) and Mix knob, its Model box ("Same" and the five models), and its
    SATURATE and SOLO switches. Every control takes the mouse, a typed value and the ValueMenu. The
    selected band is lit as the selected model is; a press anywhere in the column selects it. While
    SATURATE is off the band passes clean, and its knobs and box are dimmed. */
class BandColumn : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    BandColumn (BandParameters& bands, int index);
    ~BandColumn() override;

    int getIndex() const noexcept { return index; }

    /** Shows the column as the selected band's, or not. */
    void setSelected (bool selected);
    bool isSelected() const noexcept { return selected; }

    /** Called when a press anywhere in the column, its controls included, asks to select it. */
    std::function<void()> onSelect;

    /** The name ("LOW", "MID", "HIGH") and range as they are drawn now. */
    juce::String getName() const;
    juce::String getRangeText() const;

    /** Makes the name and range follow the band count and the crossovers, and the dimming the switch. */
    void refresh();

    Knob driveKnob, mixKnob;
    ChoiceBox modelBox;
    SwitchButton saturateButton, soloButton;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** Hears every press in the column, on its controls too. */
    struct PressWatcher : juce::MouseListener
    {
        explicit PressWatcher (BandColumn& c) : column (c) {}
        void mouseDown (const juce::MouseEvent&) override;
        BandColumn& column;
    };

    BandParameters& bands;
    const int index;
    bool selected = false;
    juce::String shownName, shownRange;
    PressWatcher pressWatcher { *this };
    juce::ButtonParameterAttachment saturateAttachment, soloAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandColumn)
};
} // namespace tolva
