// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolva
{
/** Keeps the keyboard with a control that takes the keys while it is open (a dialog, a typed value):
    should anything else in the same window take them meanwhile, as the standalone's window does
    when it hands the focus back to what had it before a menu opened, `takeKeys` takes them back.
    Keys that went to another window (the host's own) or to nobody (the window lost them) are left
    where they are. Message thread. */
class KeyboardKeeper : private juce::FocusChangeListener
{
public:
    KeyboardKeeper (juce::Component& holder, std::function<void()> takeKeys);
    ~KeyboardKeeper() override;

    /** Starts keeping the keys; the holder takes them itself. */
    void start();

    /** Stops keeping them; safe to call twice. */
    void stop();

    /** Whether `focused` is some other component of the holder's window, whose keys would be taken back. */
    bool isElsewhereInTheWindow (const juce::Component* focused) const;

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& holder;
    std::function<void()> takeKeys;
    bool keeping = false;

    JUCE_DECLARE_NON_COPYABLE (KeyboardKeeper)
};
} // namespace tolva
