// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tolva
{
/** A combo box that opens a menu of its own making where the look-and-feel puts a box's menu, sized
    by the box's label, as the framework's own box opens its item list. */
class MenuBox : public juce::ComboBox
{
public:
    /** The framework makes the box's label afresh whenever the look-and-feel changes; the new label
        takes the keyboard exactly as the box does, so a box that leaves the keys to the host keeps
        leaving them after the editor sets its look. */
    void lookAndFeelChanged() override;

protected:
    /** Opens the menu under the box, with itemToShow (0 for none) scrolled into view and highlighted.
        The box's popup is closed again before chosen gets the picked id (0 when the menu was
        dismissed); chosen is never called once the box is gone. Nothing opens while the box has no
        label yet: then this returns false. */
    bool showMenu (juce::PopupMenu menu, int itemToShow, std::function<void (int)> chosen);

    /** Whether the menu showMenu opened last is open still. */
    bool isMenuOpen() const noexcept { return menuOpen; }

    /** Puts `menu` where the open menu is, for a menu whose items have changed while it was open;
        `chosen` answers it as showMenu's does. The open menu closes first, as if dismissed but
        without an answer, and the new one opens as soon as the framework has put the keyboard back
        where it was; an item picked in the open one before then is answered as that menu's. When the
        open menu has these items already it stays, and `chosen` answers it from now on. Does
        nothing when no menu is open. A sub-menu the person had open closes with its menu. */
    void replaceOpenMenu (juce::PopupMenu menu, int itemToShow, std::function<void (int)> chosen);

private:
    void menuClosed (int result);

    struct Replacement
    {
        juce::PopupMenu menu;
        int itemToShow = 0;
        std::function<void (int)> chosen;
    };

    bool menuOpen = false;
    juce::String openItems; // what the open menu holds, to tell whether a new one differs
    std::optional<Replacement> replacement;
    std::function<void (int)> whenChosen;
};
} // namespace tolva
