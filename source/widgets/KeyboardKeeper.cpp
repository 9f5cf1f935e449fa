// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/KeyboardKeeper.h"

namespace tolva
{
// Listens to the desktop's focus changes between start and stop, and calls takeKeys when the focus
// lands elsewhere in the holder's window.
KeyboardKeeper::KeyboardKeeper (juce::Component& holderComponent, std::function<void()> takeKeysBack)
    : holder (holderComponent), takeKeys (std::move (takeKeysBack))
{
}

KeyboardKeeper::~KeyboardKeeper()
{
    // The desktop would otherwise keep a pointer to a destroyed listener.
    stop();
}

void KeyboardKeeper::start()
{
    if (! keeping)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        keeping = true;
    }
}

void KeyboardKeeper::stop()
{
    if (keeping)
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        keeping = false;
    }
}

bool KeyboardKeeper::isElsewhereInTheWindow (const juce::Component* focused) const
{
    // A child of the holder, such as a text field inside it, counts as the holder's own.
    return focused != nullptr && focused != &holder && ! holder.isParentOf (focused) && holder.isShowing()
        && focused->getTopLevelComponent() == holder.getTopLevelComponent();
}

void KeyboardKeeper::globalFocusChanged (juce::Component* focused)
{
    // Once takeKeys focuses the holder or its child, the resulting notification fails this test,
    // which ends the exchange.
    if (keeping && isElsewhereInTheWindow (focused) && takeKeys != nullptr)
        takeKeys();
}
} // namespace tolva
