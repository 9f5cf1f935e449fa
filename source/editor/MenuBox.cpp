// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MenuBox.h"

namespace tolva
{
namespace
{
/** Every item of a menu and its sub-menus: id, text, and whether it is enabled or ticked. */
juce::String itemsOf (const juce::PopupMenu& menu)
{
    juce::String items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items << item.itemID << (item.isEnabled ? "+" : "-") << (item.isTicked ? "*" : " ") << (item.isSeparator ? "|" : "")
              << (item.isSectionHeader ? "#" : "") << item.text << "\n";
        if (item.subMenu != nullptr)
            items << "[" << itemsOf (*item.subMenu) << "]\n";
    }
    return items;
}
} // namespace

void MenuBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();

    // A click on a label that asks for the keyboard hands it to the first control of the window that
    // wants it, whatever the box says: in the standalone, the Settings button on its banner.
    for (auto* child : getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (getMouseClickGrabsKeyboardFocus());
    }
}

bool MenuBox::showMenu (juce::PopupMenu menu, int itemToShow, std::function<void (int)> chosen)
{
    // The look-and-feel sizes a box's menu by the box's label, its one Label child.
    juce::Label* boxLabel = nullptr;
    for (auto* child : getChildren())
        if (auto* found = dynamic_cast<juce::Label*> (child))
            boxLabel = found;

    if (boxLabel == nullptr)
        return false;

    openItems = itemsOf (menu);
    whenChosen = std::move (chosen);
    replacement.reset();
    menuOpen = true;

    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (getLookAndFeel().getOptionsForComboBoxPopupMenu (*this, *boxLabel)
                            .withItemThatMustBeVisible (itemToShow)
                            .withInitiallySelectedItem (itemToShow),
                        [safeThis = juce::Component::SafePointer<MenuBox> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->menuClosed (result);
                        });
    return true;
}

void MenuBox::replaceOpenMenu (juce::PopupMenu menu, int itemToShow, std::function<void (int)> chosen)
{
    if (! menuOpen)
        return;

    if (! replacement.has_value() && itemsOf (menu) == openItems)
    {
        whenChosen = std::move (chosen);
        return;
    }

    // Shown once the open one has gone: the framework answers a menu after it has deleted its window
    // and given the keyboard back, and a menu that opened before then would find the keyboard with
    // nobody, and close.
    const auto waiting = replacement.has_value();
    replacement = Replacement { std::move (menu), itemToShow, std::move (chosen) };
    if (! waiting)
        juce::PopupMenu::dismissAllActiveMenus();
}

void MenuBox::menuClosed (int result)
{
    menuOpen = false;

    if (replacement.has_value() && result == 0)
    {
        auto next = std::move (*replacement);
        if (showMenu (std::move (next.menu), next.itemToShow, std::move (next.chosen)))
            return;
    }

    replacement.reset();
    hidePopup();
    if (const auto chosen = whenChosen)
        chosen (result);
}
} // namespace tolva
