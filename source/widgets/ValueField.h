// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/KeyboardKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tolva
{
/** A one-line text field in the product's look, opened in place over what it edits (a knob's value):
    the given font, centred, bright text on the surface colour; the look-and-feel draws its rounded
    outline. While it is open it takes the keys, and takes them back should anything else in its
    window take them (KeyboardKeeper). Return hands its text to onCommit; Escape, a click
    anywhere else in the plug-in's windows or the window losing the keyboard call onCancel. Exactly
    one of the two is called, once, and the field is finished: its owner then takes it away with
    dismiss(), never by deleting it inside the call. Message thread only. */
class ValueField : public juce::TextEditor
{
public:
    explicit ValueField (const juce::Font& font);
    ~ValueField() override;

    /** Shows `text` all selected, so what is typed replaces it, and takes the keyboard. */
    void open (const juce::String& text);

    std::function<void (const juce::String&)> onCommit;
    std::function<void()> onCancel;

    /** Hides the field, gives the keyboard back and removes it from its parent at once; the object
        itself goes once the current event is over (the text editor may still be inside its own key
        handling). Nothing happens for a null field. */
    static void dismiss (std::unique_ptr<ValueField> field);

private:
    void finish (bool commit);
    void stopWatching();

    /** Sees every press in the plug-in's windows while the field is open. */
    struct ClickWatcher : juce::MouseListener
    {
        explicit ClickWatcher (ValueField& f) : field (f) {}
        void mouseDown (const juce::MouseEvent& e) override;
        ValueField& field;
    };

    ClickWatcher clickWatcher { *this };
    KeyboardKeeper keeper { *this, [this] { grabKeyboardFocus(); } };
    bool watching = false;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueField)
};
}
