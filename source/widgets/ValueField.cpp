// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ValueField.h"

#include "editor/Palette.h"

namespace tolva
{
ValueField::ValueField (const juce::Font& font)
{
    setMultiLine (false);
    setReturnKeyStartsNewLine (false);
    setEscapeAndReturnKeysConsumed (true);
    setPopupMenuEnabled (false); // its menu would be a click outside the field
    setScrollbarsShown (false);
    setSelectAllWhenFocused (true);
    setJustification (juce::Justification::centred);
    setIndents (2, 0);
    setFont (font);

    setColour (juce::TextEditor::backgroundColourId, Palette::surface);
    setColour (juce::TextEditor::textColourId, Palette::textBright);
    setColour (juce::TextEditor::highlightColourId, Palette::accent.withAlpha (0.35f));
    setColour (juce::TextEditor::highlightedTextColourId, Palette::textBright);
    setColour (juce::TextEditor::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    setColour (juce::CaretComponent::caretColourId, Palette::accentLight);

    onReturnKey = [this] { finish (true); };
    onEscapeKey = [this] { finish (false); };
    // The keyboard gone for a moment is no answer yet: it must stay away for focusGraceMs.
    onFocusLost = [this] { waitForTheKeyboard(); };
}

ValueField::~ValueField()
{
    stopWatching();
}

void ValueField::open (const juce::String& text)
{
    setText (text, false);
    selectAll();
    setVisible (true);

    if (! watching)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (&clickWatcher);
        watching = true;
    }

    grabKeyboardFocus();

    // Opened from a menu, whose window still has the keyboard: the field takes it once its own
    // window is the active one again.
    if (! hasKeyboardFocus (true))
        waitForTheKeyboard();
}

void ValueField::waitForTheKeyboard()
{
    keyboardLostAt = juce::Time::getMillisecondCounter();
    startTimer (20);
}

void ValueField::focusGained (FocusChangeType cause)
{
    stopTimer();
    juce::TextEditor::focusGained (cause);
}

void ValueField::timerCallback()
{
    if (hasKeyboardFocus (true))
    {
        stopTimer();
        return;
    }

    // The field's own window has the keyboard and gave it to itself or another of its components:
    // a window does so when it is activated again (once a menu has closed, or the window manager
    // raises it), never for a person, whose click elsewhere closes the field. The field takes it back.
    auto* peer = getPeer();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* window = getTopLevelComponent();

    if (peer != nullptr && peer->isFocused() && focused != nullptr && (focused == window || window->isParentOf (focused)))
    {
        grabKeyboardFocus();
        return;
    }

    if (juce::Time::getMillisecondCounter() - keyboardLostAt >= (juce::uint32) focusGraceMs)
    {
        stopTimer();
        finish (false);
    }
}

void ValueField::stopWatching()
{
    if (watching)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&clickWatcher);
        watching = false;
    }
}

void ValueField::finish (bool commit)
{
    if (finished)
        return;

    finished = true;
    stopWatching();
    stopTimer();

    // The owner usually dismisses the field in this call, which clears the callbacks: they run from
    // copies, and nothing of the field is touched afterwards.
    if (commit)
    {
        if (const auto commitText = onCommit)
            commitText (getText());
    }
    else if (const auto cancel = onCancel)
    {
        cancel();
    }
}

void ValueField::ClickWatcher::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != &field && ! field.isParentOf (e.eventComponent))
        field.finish (false);
}

void ValueField::dismiss (std::unique_ptr<ValueField> field)
{
    if (field == nullptr)
        return;

    // Finished for good: a focus loss still on its way, or a click, calls nobody.
    field->finished = true;
    field->stopWatching();
    field->stopTimer();
    field->onCommit = nullptr;
    field->onCancel = nullptr;
    field->setVisible (false);
    field->giveAwayKeyboardFocus();

    if (auto* parent = field->getParentComponent())
        parent->removeChildComponent (field.get());

    juce::MessageManager::callAsync ([gone = std::shared_ptr<ValueField> (std::move (field))] {});
}
}
