// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/ValueMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolva
{
/** The rotary control of a continuous parameter: its label on top, a dial, its value text below.
    Dragged vertically (220 px for the whole range, 1400 px with Shift), turned by the wheel,
    reset by a double-click. A click on the value text opens a field in its place to type a value
    into, read as the tool's --set reads it and limited to the range, as a host limits typed values.
    A right-click opens its ValueMenu: "Type a value…", "Reset to default" and the host's own entries
    for the parameter. Bound through a ParameterAttachment, so automation and presets move it and its
    edits reach the host as gestures. Its tooltip is whatever its owner sets. */
class Knob : public juce::Component,
             public juce::SettableTooltipClient
{
public:
    /** Large and Small for the main panel; Compact for the band strip, with a smaller dial and
        smaller texts packed closer to it. */
    enum class Size : int
    {
        Large = 0,
        Small = 1,
        Compact = 2
    };

    Knob (juce::RangedAudioParameter& parameter, juce::String label, Size size);
    ~Knob() override;

    /** The dial's diameter: 92 Large, 58 Small, 36 Compact. */
    static int getDialDiameter (Size size) noexcept;

    /** The height the layout gives a knob: the diameter plus 44 px for the label and value strips
        (Compact: plus 34). */
    static int getNaturalHeight (Size size) noexcept;

    /** The dial's square box: centred horizontally, 22 px below the top (Compact: 14 px). */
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

    /** The strip the value text is drawn in, at the bottom (16 px high, Compact 14); a click there opens
        the value field. */
    juce::Rectangle<float> getValueTextBounds() const noexcept;

    /** Menu ids of the knob's own entries. */
    enum MenuItem : int
    {
        typeValueItem = ValueMenu::typeValueItem,
        resetItem = ValueMenu::resetItem
    };

    /** The right-click menu as it opens now: the knob's own entries, then the host's, if any. */
    juce::PopupMenu createMenu();

    /** What picking a menu id does: opens the value field, or resets the parameter to its default
        as one gesture; 0 and any other id do nothing. */
    void chooseMenuItem (int itemId);

    /** Opens the field over the value text, holding the value's text all selected. */
    void openValueField();

    /** The open value field, or nullptr. */
    ValueField* getValueField() const noexcept { return valueMenu.getValueField(); }

    /** Its right-click menu. */
    ValueMenu* getValueMenu() noexcept { return &valueMenu; }

    /** Sets the parameter from a typed text as one gesture, limited to the range and to its steps;
        false, and nothing changed, when the text is no value of the parameter. */
    bool applyTypedText (const juce::String& text);

    /** The text cursor over the value text, the up-down cursor elsewhere. */
    juce::MouseCursor getMouseCursor() override;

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
    juce::Font valueFont() const;
    juce::Rectangle<int> valueFieldArea() const;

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
    bool pressedOnValueText = false;
    ValueMenu valueMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
}
