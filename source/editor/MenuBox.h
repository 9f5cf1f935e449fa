// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
        label yet. */
    void showMenu (juce::PopupMenu menu, int itemToShow, std::function<void (int)> chosen);
};
} // namespace tolva
