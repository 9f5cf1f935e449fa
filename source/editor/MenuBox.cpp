// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MenuBox.h"

namespace tolva
{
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

void MenuBox::showMenu (juce::PopupMenu menu, int itemToShow, std::function<void (int)> chosen)
{
    // The look-and-feel sizes a box's menu by the box's label, its one Label child.
    juce::Label* boxLabel = nullptr;
    for (auto* child : getChildren())
        if (auto* found = dynamic_cast<juce::Label*> (child))
            boxLabel = found;

    if (boxLabel == nullptr)
        return;

    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (getLookAndFeel().getOptionsForComboBoxPopupMenu (*this, *boxLabel)
                            .withItemThatMustBeVisible (itemToShow)
                            .withInitiallySelectedItem (itemToShow),
                        [safeThis = juce::Component::SafePointer<MenuBox> (this), chosen = std::move (chosen)] (int result)
                        {
                            if (safeThis == nullptr)
                                return;

                            safeThis->hidePopup();
                            chosen (result);
                        });
}
} // namespace tolva
