// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/OversamplingBox.h"

#include "widgets/HostParameterMenu.h"

namespace tolva
{
// Keeps only a reference, so the processor must outlive the box. No items are added here: whoever
// makes the box adds the live factors, and createMenu() lists what it finds.
OversamplingBox::OversamplingBox (TolvaAudioProcessor& p) : processor (p) {}

OversamplingBox::~OversamplingBox() = default;

juce::PopupMenu OversamplingBox::createMenu() const
{
    juce::PopupMenu menu;
    const auto selectedId = getSelectedId();

    for (int i = 0; i < getNumItems(); ++i)
        menu.addItem (getItemId (i), getItemText (i), true, getItemId (i) == selectedId);

    menu.addSectionHeader ("When rendering");
    // The enum's value serves as an index into renderOversamplingChoices, so both must keep the
    // same order.
    const auto current = (int) processor.getRenderOversampling();
    for (int i = 0; i < renderOversamplingChoices.size(); ++i)
        menu.addItem (firstRenderItemId + i, renderOversamplingChoices[i], true, i == current);

    // Suppression works at every factor, live and in renders, so it stands apart from the render group.
    menu.addSeparator();
    menu.addItem (antiAliasingItemId, "Alias suppression", true, processor.getAntiAliasing());

    return menu;
}

void OversamplingBox::chooseMenuItem (int itemId)
{
    // Id 102 gives index 1. A live factor's id below 101 gives a negative index and falls through
    // to the box's own selection, so live ids must stay clear of both menu id ranges.
    const auto renderIndex = itemId - firstRenderItemId;

    if (juce::isPositiveAndBelow (renderIndex, renderOversamplingChoices.size()))
        processor.setRenderOversampling ((RenderOversampling) renderIndex);
    else if (itemId == antiAliasingItemId)
        processor.setAntiAliasing (! processor.getAntiAliasing());
    else if (itemId != 0)
        setSelectedId (itemId, juce::sendNotificationSync);
}

void OversamplingBox::showPopup()
{
    // No item is scrolled to. A dismissed menu answers 0, which chooseMenuItem ignores.
    showMenu (createMenu(), 0, [this] (int result) { chooseMenuItem (result); });
}

void OversamplingBox::mouseDown (const juce::MouseEvent& e)
{
    // The box's own presses and those on its text, which it listens to, both come here.
    if (e.mods.isPopupMenu())
        if (auto* parameter = processor.apvts.getParameter ("oversampling"))
            if (HostParameterMenu::showHostEntries (*this, *parameter, e))
                return;

    juce::ComboBox::mouseDown (e);
}
}
