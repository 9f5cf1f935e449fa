// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ValueMenu.h"

#include "processor/ParameterLayout.h"
#include "widgets/HostParameterMenu.h"

namespace tolva
{
// Offers a parameter's typing, reset and host entries for one control, and edits the value in a
// field placed over it. Menu choices and typed text both end in setValue(), which uses the given
// setter or else a complete host gesture. The control and parameter are held by reference and must
// outlive this object.
ValueMenu::ValueMenu (juce::Component& c, juce::RangedAudioParameter& p, std::function<void (float)> setValue)
    : control (c), parameter (p), setter (std::move (setValue))
{
}

ValueMenu::~ValueMenu()
{
    closeValueField();
}

juce::PopupMenu ValueMenu::createMenu()
{
    juce::PopupMenu menu;
    menu.addItem (typeValueItem, juce::String::fromUTF8 ("Type a value\xe2\x80\xa6"));
    menu.addItem (resetItem, "Reset to default");
    HostParameterMenu::appendHostEntries (menu, control, parameter);
    return menu;
}

void ValueMenu::chooseMenuItem (int itemId)
{
    if (itemId == typeValueItem)
        openValueField();
    else if (itemId == resetItem)
        reset();
}

void ValueMenu::show (const juce::MouseEvent& e)
{
    HostParameterMenu::show (createMenu(), control, e, [this] (int itemId) { chooseMenuItem (itemId); });
}

void ValueMenu::openValueField()
{
    // At most one field exists, so reopening drops the earlier one and its uncommitted text.
    closeValueField();

    valueField = std::make_unique<ValueField> (fieldFont);
    valueField->setBounds (fieldArea != nullptr ? fieldArea() : control.getLocalBounds());
    // This runs inside the field's own key handling, so the field is closed through dismiss(),
    // which delays its deletion. Text that can't be read changes nothing, yet the field still
    // closes.
    valueField->onCommit = [this] (const juce::String& typed)
    {
        applyTypedText (typed);
        closeValueField();
    };
    valueField->onCancel = [this] { closeValueField(); };
    control.addChildComponent (*valueField);
    valueField->open (parameter.getCurrentValueAsText());
    control.repaint();
}

void ValueMenu::closeValueField()
{
    if (valueField == nullptr)
        return;

    // The move leaves valueField null, so a repeated close returns early.
    ValueField::dismiss (std::move (valueField));
    control.repaint();
}

bool ValueMenu::applyTypedText (const juce::String& text)
{
    const auto typed = valueFromTypedText (parameter, text);
    if (! typed)
        return false;

    // Limited to the range and snapped to the parameter's steps, as a host's typed value is.
    const auto& range = parameter.getNormalisableRange();
    setValue (parameter.convertFrom0to1 (parameter.convertTo0to1 (juce::jlimit (range.start, range.end, *typed))));
    return true;
}

void ValueMenu::reset()
{
    // The default is stored normalised (0..1), while setValue() expects a real value.
    setValue (parameter.convertFrom0to1 (parameter.getDefaultValue()));
}

void ValueMenu::setValue (float realValue)
{
    if (setter != nullptr)
        setter (realValue);
    else
        setAsCompleteGesture (parameter, realValue);
}

void ValueMenu::setAsCompleteGesture (juce::RangedAudioParameter& p, float realValue)
{
    const auto normalised = p.convertTo0to1 (realValue);
    // An unchanged value opens no gesture, so the host gets no empty edit.
    if (normalised == p.getValue())
        return;

    // The begin and end calls bracket the change so the host can treat it as one edit.
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}
} // namespace tolva
