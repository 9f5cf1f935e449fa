// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/ValueField.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tolva
{
/** The right-click menu of a control of one setting, the same on every control that has one:
    "Type a value…", "Reset to default", then the host's own entries for the parameter where the host
    gives some (HostParameterMenu, which never asks the host about a setting that is none of its
    parameters). "Type a value…" opens a value field in the control, where its owner says; what is
    typed is read as the tool's --set reads it and limited to the range, as a host limits typed values.
    Every change is one complete gesture. Message thread only. */
class ValueMenu
{
public:
    /** Menu ids of the own entries. */
    enum MenuItem : int
    {
        typeValueItem = 1,
        resetItem = 2
    };

    /** A menu for `parameter`, shown by `control`. Changes go to `setValue` (a real value, to be set as
        one complete gesture), or straight to the parameter when it is empty. */
    ValueMenu (juce::Component& control, juce::RangedAudioParameter& parameter, std::function<void (float)> setValue = {});
    ~ValueMenu();

    /** The menu as it opens now: the own entries, then the host's, if any. */
    juce::PopupMenu createMenu();

    /** What picking a menu id does: opens the value field, or resets the parameter to its default;
        0 and any other id do nothing. */
    void chooseMenuItem (int itemId);

    /** Shows createMenu() where the click `e` on the control happened. */
    void show (const juce::MouseEvent& e);

    /** Opens the field at fieldArea() in fieldFont, holding the value's text all selected; an open
        one is replaced. */
    void openValueField();

    /** Closes the open field, if any, changing nothing. */
    void closeValueField();

    /** The open value field, or nullptr. */
    ValueField* getValueField() const noexcept { return valueField.get(); }

    /** Sets the parameter from a typed text, limited to the range and to its steps; false, and nothing
        changed, when the text is no value of the parameter. */
    bool applyTypedText (const juce::String& text);

    /** Sets the parameter to its default. */
    void reset();

    /** Sets a parameter to a real value as one complete gesture; nothing when it has that value already. */
    static void setAsCompleteGesture (juce::RangedAudioParameter& parameter, float realValue);

    /** Where the field opens, in the control's coordinates; the control's bounds when empty. */
    std::function<juce::Rectangle<int>()> fieldArea;

    /** The field's font: the control's value text's. */
    juce::Font fieldFont { 12.0f };

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    void setValue (float realValue);

    juce::Component& control;
    juce::RangedAudioParameter& parameter;
    std::function<void (float)> setter;
    std::unique_ptr<ValueField> valueField;

    JUCE_DECLARE_NON_COPYABLE (ValueMenu)
};
} // namespace tolva
