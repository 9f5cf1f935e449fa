// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** The rotary control of a continuous parameter: its label on top, a dial, its value text below.
    Dragged vertically (220 px for the whole range, 1400 px with Shift), turned by the wheel,
    reset by a double-click. Bound through a ParameterAttachment, so automation and presets move
    it and its edits reach the host as gestures. Its tooltip is whatever its owner sets. */
class Knob : public juce::Component,
             public juce::SettableTooltipClient
{
public:
    /** Every size-dependent choice tests against zero: non-zero means Small. */
    enum class Size : int
    {
        Large = 0,
        Small = 1
    };

    Knob (juce::RangedAudioParameter& parameter, juce::String label, Size size);
    ~Knob() override;

    /** The dial's diameter: 92 Large, 58 Small. */
    static int getDialDiameter (Size size) noexcept;

    /** The height the layout gives a knob: the diameter plus 44 px for the label and value strips. */
    static int getNaturalHeight (Size size) noexcept;

    /** The dial's square box: centred horizontally, 22 px below the top. */
    juce::Rectangle<float> getDialBounds() const noexcept;

    /** The parameter's value as the dial shows it, normalised to 0..1. */
    float getValue() const noexcept { return value; }

    /** True when the parameter's range runs from below zero to above it: the arc starts at the value 0. */
    bool isBipolar() const noexcept { return bipolar; }

    /** Where the value arc starts, normalised: the position of the value 0 on a bipolar knob
        (0.5 for Tone and Bias, 2/3 for Output), else 0. */
    float getArcOrigin() const noexcept { return arcOrigin; }

    /** True between a left-button press and its release. */
    bool isDragging() const noexcept { return dragging; }

    /** Takes the mouse only within the dial's column (its box ± 8 px horizontally), so that a
        neighbouring knob whose bounds overlap this one keeps every click on its own dial. */
    bool hitTest (int x, int y) override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    void setNormalisedValue (float v, bool partOfGesture);

    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    juce::String label;
    Size size;
    bool bipolar = false;
    float arcOrigin = 0.0f;
    float value = 0.0f;
    float dragValue = 0.0f;
    float lastDragY = 0.0f;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
}
