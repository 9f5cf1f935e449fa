#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** A row of equal cells, one per saturation model, separated by 8 px gaps. The selected model's
    cell is lit, the hovered one outlined brighter; a click on another cell sets the "model"
    parameter as one complete gesture, and the selection follows the parameter only. */
class ModelSelector : public juce::Component
{
public:
    explicit ModelSelector (juce::RangedAudioParameter& modelParameter);
    ~ModelSelector() override;

    /** The model shown as selected (the parameter's value, rounded). */
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** The cell under the mouse, -1 for none. */
    int getHoveredIndex() const noexcept { return hoveredIndex; }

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
    int selectedIndex = 0;
    int hoveredIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelSelector)
};
}
