// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/StandaloneWindow.h"

namespace tolva
{
namespace
{
juce::AudioProcessorEditor* findEditor (juce::Component& component)
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&component))
        return editor;

    for (auto* child : component.getChildren())
        if (auto* editor = findEditor (*child))
            return editor;

    return nullptr;
}
}

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title, background, settings, false)
{
    // The framework's window made its content before this class existed.
    leaveKeysToTheEditor (*this);
}

juce::AudioProcessorEditor* StandaloneWindow::getEditor()
{
    return findEditor (*this);
}

void StandaloneWindow::leaveKeysToTheEditor (juce::Component& component)
{
    if (&component != this)
    {
        // The editor keeps its own rules: its fields and dialogs take the keys while they are open.
        if (dynamic_cast<juce::AudioProcessorEditor*> (&component) != nullptr)
            return;

        component.setWantsKeyboardFocus (false);
        component.setMouseClickGrabsKeyboardFocus (false);
    }

    for (auto* child : component.getChildren())
        leaveKeysToTheEditor (*child);
}

void StandaloneWindow::childrenChanged()
{
    juce::StandaloneFilterWindow::childrenChanged();
    leaveKeysToTheEditor (*this);
}

void StandaloneWindow::focusGained (FocusChangeType cause)
{
    juce::StandaloneFilterWindow::focusGained (cause);

    // When the window comes back from a menu, the framework gives the keys to what had them when the
    // menu took them, which is the window: an open dialog's field, which took them in between, would
    // lose them.
    if (auto* editor = getEditor())
        if (auto* wanting = juce::KeyboardFocusTraverser().getDefaultComponent (editor))
            wanting->grabKeyboardFocus();
}
} // namespace tolva
