// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/ValueMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolva
{
/** A row of equal cells, one per entry of a choice, separated by 8 px gaps: the saturation models of
    "model", or any other short list ("L/R", "M/S"). The selected entry's cell is lit, the hovered one
    outlined brighter; a click on another cell sets the parameter as one complete gesture, and the
    selection follows the parameter only. A right-click shows the host's own entries for the parameter
    where the host gives some, and selects nothing; once offerValueMenu() was called it shows the
    ValueMenu instead. A cell narrower than 64 px shows its name without the light. Each cell can have
    a tooltip of its own; between cells the selector's own tooltip shows. */
class ModelSelector : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    /** Cells for the entries `names`, in the order of the parameter's values (the models by default). */
    explicit ModelSelector (juce::RangedAudioParameter& parameter, const juce::StringArray& names = {});
    ~ModelSelector() override;

    /** Gives the right-click the ValueMenu, its field over the whole row. */
    void offerValueMenu();

    /** The ValueMenu, or nullptr until offerValueMenu() gives one. */
    ValueMenu* getValueMenu() const noexcept { return valueMenu.get(); }

    /** The model shown as selected (the parameter's value, rounded). */
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** The cell under the mouse, -1 for none. */
    int getHoveredIndex() const noexcept { return hoveredIndex; }

    /** One tooltip per cell, in the order of the models; a missing or empty one falls back to the
        selector's own tooltip. */
    void setCellTooltips (const juce::StringArray& tooltips);

    /** The tooltip of the cell under the mouse, else the selector's own. */
    juce::String getTooltip() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int indexAt (juce::Point<float> position) const;
    juce::Rectangle<float> getCellBounds (int index) const;

    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    juce::StringArray names;
    juce::StringArray cellTooltips;
    std::unique_ptr<ValueMenu> valueMenu;
    int selectedIndex = 0;
    int hoveredIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelSelector)
};
}
