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
    onFocusLost = [this]
    {
        // Told a moment after the keys went. The window that holds the field may have taken them for
        // itself (the standalone's does as it comes back from a menu) and handed them back since, or
        // the keeper takes them back: only the window losing them closes the field.
        if (! hasKeyboardFocus (false) && ! keeper.isElsewhereInTheWindow (juce::Component::getCurrentlyFocusedComponent()))
            finish (false);
    };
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
        keeper.start();
        watching = true;
    }

    grabKeyboardFocus();
}

void ValueField::stopWatching()
{
    if (watching)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&clickWatcher);
        keeper.stop();
        watching = false;
    }
}

void ValueField::finish (bool commit)
{
    if (finished)
        return;

    finished = true;
    stopWatching();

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
    field->onCommit = nullptr;
    field->onCancel = nullptr;
    field->setVisible (false);
    field->giveAwayKeyboardFocus();

    if (auto* parent = field->getParentComponent())
        parent->removeChildComponent (field.get());

    juce::MessageManager::callAsync ([gone = std::shared_ptr<ValueField> (std::move (field))] {});
}
}
