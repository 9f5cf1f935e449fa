// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/KeyboardKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolva
{
/** A question or a message inside the editor, in the product's look: it covers its parent with a
    dark veil and shows a panel with a title, a few lines of text, an optional text field and one or
    two buttons. It never opens a window of its own, so it works the same in every host and needs
    no modal loop. While it is open it takes the keys: Return answers with the default button,
    Escape cancels, and a click on the veil answers nothing.

    The keys stay with it whatever else the window holds: should anything else in its window take
    them while it is open (a button of the standalone's own, a window that hands its focus back to
    what had it before a menu), the field, or the dialog, takes them back. Once answered, it gives
    them back to what had them when it took them, or to nobody, which in a host means the host.

    The owner keeps it and places it over itself; `onClose` runs once, with the answer, and may
    delete the dialog. */
class Dialog : public juce::Component
{
public:
    struct Options
    {
        juce::String title;
        juce::String message;             // may be empty; wrapped to the panel
        juce::String confirmText = "OK";  // the default button
        juce::String cancelText;          // empty: a message with one button, which Escape presses too

        bool hasTextField = false;
        juce::String text;                // the field's text when it opens, all selected

        /** Checks the field as it is typed: a failure shows its message under the field, and the
            default button does nothing until it is fixed. */
        std::function<juce::Result (const juce::String&)> check;
    };

    /** What the person answered: the default button (true) or cancel, and the field's text. */
    using Callback = std::function<void (bool confirmed, const juce::String& text)>;

    Dialog (Options options, Callback onClose);
    ~Dialog() override;

    /** Puts the keyboard into the field, or onto the dialog, and keeps it there until the answer.
        Call once it is showing. */
    void takeKeyboard();

    /** Presses the default button: answers true unless the field's check fails. */
    void confirm();

    /** Answers false (or, for a message, presses its one button). */
    void cancel();

    /** The check's verdict on the field as it is, shown under it; empty when all is well. */
    juce::String getProblem() const { return problem; }

    const juce::String& getMessage() const noexcept { return options.message; }
    juce::TextEditor& getTextField() noexcept { return field; }
    juce::TextButton& getConfirmButton() noexcept { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** The panel's bounds in the dialog. */
    juce::Rectangle<int> getPanelBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** A click on the veil or the panel takes the keys back when they went elsewhere meanwhile. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** The dialog itself handed the keys (a click on it, a window passing them on) puts them into
        its field, if it has one. */
    void focusGained (FocusChangeType cause) override;

    static constexpr int panelWidth = 400;

private:
    void answer (bool confirmed);
    void recheck();
    void grabKeys();
    void giveKeysBack();

    Options options;
    Callback onClose;
    juce::TextEditor field;
    juce::TextButton confirmButton, cancelButton;
    juce::TextLayout messageLayout; // the message, wrapped to the panel
    juce::String problem;
    bool answered = false;
    KeyboardKeeper keeper { *this, [this] { grabKeys(); } };
    juce::WeakReference<juce::Component> keysBefore; // what had the keyboard when the dialog took it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};
}
