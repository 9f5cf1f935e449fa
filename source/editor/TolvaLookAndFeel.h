// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** The editor's one look-and-feel: the palette's colour table and the flat, warm drawing of the
    framework's text buttons, toggle buttons, combo boxes, popup menus and text fields. Everything
    else is the base class's. A combo box whose "tolvaFlat" property is true is drawn as bare centred
    text, for fields that their owner paints itself. */
class TolvaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TolvaLookAndFeel();
    ~TolvaLookAndFeel() override;

    /** True when the box's "tolvaFlat" property is set and true; a missing property is false. */
    static bool isFlat (const juce::ComboBox& box);

    // Buttons
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Combo boxes
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    // Text fields (a dialog's name, a knob's typed value): the field colour of the preset box, a caret
    // and a selection in the accent, outlined in the accent while it has the keys.
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    // Tooltips: the product font in bright text on the surface colour, wrapped to at most
    // maxTooltipWidth, placed beside the pointer and kept inside the window.
    static constexpr float maxTooltipWidth = 300.0f;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaLookAndFeel)
};
}
