// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Dialog.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

#include <cmath>

namespace tolva
{
namespace
{
// The panel's layout, in the design space of the view it covers.
constexpr int padding = 20;
constexpr int titleHeight = 20;
constexpr int gap = 10;
constexpr int fieldHeight = 28;
constexpr int problemHeight = 30; // room for two lines of a long reason
constexpr int buttonGap = 18;
constexpr int buttonWidth = 96;
constexpr int buttonHeight = 28;

juce::Font titleFont()
{
    return makeFont (15.0f, 0.08f);
}

juce::Font messageFont()
{
    return makeFont (12.5f, 0.04f);
}
}

Dialog::Dialog (Options dialogOptions, Callback callback)
    : options (std::move (dialogOptions)), onClose (std::move (callback))
{
    // The dialog covers its parent whole, so nothing under it takes a click while it is open.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    confirmButton.setButtonText (options.confirmText);
    confirmButton.setToggleState (true, juce::dontSendNotification); // drawn as the default button
    confirmButton.setClickingTogglesState (false);
    confirmButton.onClick = [this] { confirm(); };
    addAndMakeVisible (confirmButton);

    if (options.cancelText.isNotEmpty())
    {
        cancelButton.setButtonText (options.cancelText);
        cancelButton.onClick = [this] { cancel(); };
        addAndMakeVisible (cancelButton);
    }

    // A click on a button, or on the veil, leaves the keys with the field, or with the dialog.
    setMouseClickGrabsKeyboardFocus (false);
    for (auto* button : { &confirmButton, &cancelButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }

    if (options.hasTextField)
    {
        field.setFont (makeFont (14.0f, 0.04f));
        field.setIndents (8, 6);
        field.setSelectAllWhenFocused (true);
        field.setText (options.text, juce::dontSendNotification);
        field.setEscapeAndReturnKeysConsumed (true);
        field.onReturnKey = [this] { confirm(); };
        field.onEscapeKey = [this] { cancel(); };
        field.onTextChange = [this] { recheck(); };
        addAndMakeVisible (field);
    }

    // The message and the panel's width never change, so it is laid out once, not on every paint.
    if (options.message.isNotEmpty())
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::topLeft);
        text.append (options.message, messageFont(), Palette::textDim);
        messageLayout.createLayout (text, (float) (panelWidth - 2 * padding));
    }

    recheck();
}

Dialog::~Dialog()
{
    // Closed unanswered (the editor is going): the keys go to nobody, never to a control that is
    // being taken down with it.
    keeper.stop();
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
}

void Dialog::takeKeyboard()
{
    if (answered)
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != this && ! isParentOf (focused))
        keysBefore = focused;

    // Anything else in the window that takes the keys while the dialog is open gives them back: the
    // standalone's window hands its focus back to what had it before a menu opened, which is not the
    // dialog. A host keeps whatever keys the person gave it.
    keeper.start();
    grabKeys();
    if (options.hasTextField)
        field.selectAll();
}

void Dialog::grabKeys()
{
    if (options.hasTextField)
        field.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void Dialog::mouseDown (const juce::MouseEvent&)
{
    // Where the host took the keys meanwhile, a click on the dialog brings them back.
    if (! answered && ! hasKeyboardFocus (true))
        grabKeys();
}

void Dialog::focusGained (FocusChangeType)
{
    if (options.hasTextField && ! answered)
        field.grabKeyboardFocus();
}

void Dialog::giveKeysBack()
{
    if (! hasKeyboardFocus (true))
        return;

    if (auto* before = keysBefore.get(); before != nullptr && before->isShowing() && before->getWantsKeyboardFocus())
        before->grabKeyboardFocus();
    else
        giveAwayKeyboardFocus();
}

void Dialog::recheck()
{
    const auto result = options.hasTextField && options.check != nullptr ? options.check (field.getText())
                                                                          : juce::Result::ok();
    const auto shown = result.failed() ? result.getErrorMessage() : juce::String();

    if (shown != problem)
    {
        problem = shown;
        repaint();
    }
}

void Dialog::confirm()
{
    recheck();
    if (problem.isNotEmpty())
        return;

    answer (true);
}

void Dialog::cancel()
{
    answer (options.cancelText.isEmpty());
}

void Dialog::answer (bool confirmed)
{
    if (answered)
        return;

    answered = true;
    keeper.stop();
    giveKeysBack();

    // The callback may delete this dialog: nothing of it is touched after.
    const auto callback = onClose;
    const auto text = field.getText();
    if (callback != nullptr)
        callback (confirmed, text);
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        return confirm(), true;

    if (key == juce::KeyPress::escapeKey)
        return cancel(), true;

    // Every other key stays in the dialog while it is open.
    return true;
}

juce::Rectangle<int> Dialog::getPanelBounds() const
{
    auto height = padding + titleHeight;
    if (options.message.isNotEmpty())
        height += gap + (int) std::ceil (messageLayout.getHeight());
    if (options.hasTextField)
        height += gap + fieldHeight + problemHeight;
    height += buttonGap + buttonHeight + padding;

    return juce::Rectangle<int> (panelWidth, height).withCentre (getLocalBounds().getCentre());
}

void Dialog::resized()
{
    const auto panel = getPanelBounds().reduced (padding);
    auto buttons = panel.withTop (panel.getBottom() - buttonHeight);

    confirmButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (gap);
    cancelButton.setBounds (buttons.removeFromRight (buttonWidth));

    if (options.hasTextField)
        field.setBounds (panel.getX(), buttons.getY() - buttonGap - problemHeight - fieldHeight, panel.getWidth(), fieldHeight);
}

void Dialog::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background.withAlpha (0.72f));

    const auto panel = getPanelBounds().toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (panel.translated (0.0f, 3.0f).expanded (2.0f), 10.0f);
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (panel.reduced (0.5f), 8.0f, 1.0f);

    auto inner = panel.reduced ((float) padding);
    g.setColour (Palette::textBright);
    g.setFont (titleFont());
    g.drawText (options.title, inner.removeFromTop ((float) titleHeight), juce::Justification::centredLeft, true);

    if (options.message.isNotEmpty())
    {
        inner.removeFromTop ((float) gap);
        messageLayout.draw (g, inner.removeFromTop (std::ceil (messageLayout.getHeight())));
    }

    if (options.hasTextField && problem.isNotEmpty())
    {
        g.setColour (Palette::warn);
        g.setFont (makeFont (11.5f, 0.04f));
        g.drawFittedText (problem, field.getBounds().translated (0, fieldHeight).withHeight (problemHeight).withTrimmedTop (3),
                          juce::Justification::topLeft, 2, 1.0f);
    }
}
}
