// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/HostParameterMenu.h"

namespace tolva
{
// Gathers the host's context-menu entries for a parameter and opens popup menus over a control.
// entriesFor finds the editor holding the control, uses isHostParameter to turn away parameters
// outside the processor's list, and only then asks the host. appendHostEntries and showHostEntries
// both build on its result, where an empty menu means there is nothing to offer; the latter opens
// it through show.
bool HostParameterMenu::isHostParameter (const juce::AudioProcessorEditor& editor, const juce::AudioProcessorParameter& parameter)
{
    auto* processor = editor.getAudioProcessor();
    if (processor == nullptr)
        return false;

    for (auto* hostParameter : processor->getParameters())
        if (hostParameter == &parameter)
            return true;

    return false;
}

juce::PopupMenu HostParameterMenu::entriesFor (juce::Component& control, const juce::AudioProcessorParameter& parameter)
{
    // The control may be the editor itself, which a search of its parents alone would miss.
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&control);
    if (editor == nullptr)
        editor = control.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr || ! isHostParameter (*editor, parameter))
        return {};

    if (auto* host = editor->getHostContext())
        if (const auto menu = host->getContextMenuForParameter (&parameter))
            return menu->getEquivalentPopupMenu();

    return {};
}

void HostParameterMenu::appendHostEntries (juce::PopupMenu& menu, juce::Component& control,
                                           const juce::AudioProcessorParameter& parameter)
{
    const auto entries = entriesFor (control, parameter);
    if (entries.getNumItems() == 0)
        return;

    if (menu.getNumItems() > 0)
        menu.addSeparator();

    // The iterator stays at the top level by default; a submenu travels inside its item.
    for (juce::PopupMenu::MenuItemIterator it (entries); it.next();)
        menu.addItem (it.getItem());
}

void HostParameterMenu::show (juce::PopupMenu menu, juce::Component& control, const juce::MouseEvent& e,
                              std::function<void (int)> chosen)
{
    // The menu window takes the control's look; placed by the control, it is scaled as the window is.
    // It opens at the click itself, wherever the pointer has gone since.
    menu.setLookAndFeel (&control.getLookAndFeel());
    // The event may have been raised by a child component, so its position is first converted to
    // the control's coordinates.
    const auto at = e.getEventRelativeTo (&control).getScreenPosition();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control).withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                        [safeControl = juce::Component::SafePointer<juce::Component> (&control),
                         chosen = std::move (chosen)] (int result)
                        {
                            // The menu is asynchronous, so the control can be deleted while it is
                            // open; the SafePointer is null then and the callback is skipped.
                            if (safeControl != nullptr && chosen != nullptr)
                                chosen (result);
                        });
}

bool HostParameterMenu::showHostEntries (juce::Component& control, const juce::AudioProcessorParameter& parameter,
                                         const juce::MouseEvent& e)
{
    auto entries = entriesFor (control, parameter);
    if (entries.getNumItems() == 0)
        return false;

    show (std::move (entries), control, e);
    return true;
}
}
