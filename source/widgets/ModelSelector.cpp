// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ModelSelector.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"
#include "widgets/HostParameterMenu.h"

namespace tolva
{
namespace
{
constexpr float cellGap = 8.0f;
// Tested against the cell's outline, which is 1 px narrower than the cell, so the light first
// appears in a cell 65 px wide.
constexpr float minimumWidthForLed = 64.0f;
}

// The attachment's callback writes selectedIndex, which is initialised after the attachment. That
// is sound because the callback first runs from the constructor's body, when every member exists.
ModelSelector::ModelSelector (juce::RangedAudioParameter& choiceParameter, const juce::StringArray& entries)
    : parameter (choiceParameter),
      attachment (choiceParameter, [this] (float newValue) {
          selectedIndex = juce::roundToInt (newValue);
          repaint();
      }),
      names (entries.isEmpty() ? modelChoices : entries)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (parameter.getName (64));
    // Brings selectedIndex in line with the parameter's present value; without it the first entry
    // would look selected until the parameter next changed.
    attachment.sendInitialUpdate();
}

ModelSelector::~ModelSelector()
{
    // Done here because the attachment and the names are destroyed only after this body, so they
    // still exist while the field closes.
    if (valueMenu != nullptr)
        valueMenu->closeValueField();
}

void ModelSelector::offerValueMenu()
{
    // The menu's callback uses the attachment, so valueMenu must stay declared after it: members
    // are destroyed in reverse order, the menu first.
    valueMenu = std::make_unique<ValueMenu> (*this, parameter,
                                             [this] (float realValue) { attachment.setValueAsCompleteGesture (realValue); });
    valueMenu->fieldFont = makeFont (11.5f, 0.06f); // the cells' text size
}

void ModelSelector::setCellTooltips (const juce::StringArray& tooltips)
{
    cellTooltips = tooltips;
}

juce::String ModelSelector::getTooltip()
{
    // Both -1 and an index past the end of the list give an empty string here, so gaps and cells
    // without a text fall through.
    if (const auto& cellTip = cellTooltips[hoveredIndex]; cellTip.isNotEmpty())
        return cellTip;

    return SettableTooltipClient::getTooltip();
}

juce::Rectangle<float> ModelSelector::getCellBounds (int index) const
{
    // Four names in 424 px: (424 - 3 * 8) / 4 = 100 px a cell, so index 2 starts at 2 * 108 = 216.
    // With no names this would divide by zero; indexAt() returns early and paint() never enters
    // its loop.
    const auto n = (float) names.size();
    const auto cellWidth = ((float) getWidth() - (n - 1.0f) * cellGap) / n;
    return { (float) index * (cellWidth + cellGap), 0.0f, cellWidth, (float) getHeight() };
}

int ModelSelector::indexAt (juce::Point<float> position) const
{
    if (names.isEmpty())
        return -1;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto cell = getCellBounds (i);

        // Right and bottom edges are exclusive, and a point in a gap matches no cell.
        if (position.x >= cell.getX() && position.y >= 0.0f
            && position.x < cell.getRight() && position.y < cell.getBottom())
            return i;
    }

    return -1;
}

void ModelSelector::mouseMove (const juce::MouseEvent& e)
{
    const auto i = indexAt (e.position);

    if (i != hoveredIndex)
    {
        hoveredIndex = i;
        repaint();
    }
}

void ModelSelector::mouseExit (const juce::MouseEvent&)
{
    hoveredIndex = -1;
    repaint();
}

void ModelSelector::mouseDown (const juce::MouseEvent& e)
{
    // A right-click offers the menu, or the host's entries for the parameter where the host gives some.
    if (e.mods.isPopupMenu() && valueMenu != nullptr)
    {
        valueMenu->show (e);
        return;
    }

    if (e.mods.isPopupMenu() && HostParameterMenu::showHostEntries (*this, parameter, e))
        return;

    // Otherwise any button selects. The selection itself moves when the parameter's new value comes back.
    const auto i = indexAt (e.position);

    // A click on the selected entry or in a gap sends the host no gesture.
    if (i >= 0 && i != selectedIndex)
        attachment.setValueAsCompleteGesture ((float) i);
}

void ModelSelector::paint (juce::Graphics& g)
{
    const auto font = makeFont (11.5f, 0.2f);

    for (int i = 0; i < names.size(); ++i)
    {
        const bool selected = i == selectedIndex;
        const bool hovered = i == hoveredIndex;

        const auto cell = getCellBounds (i);
        // Inset by half a pixel so the 1 px outline, centred on the edge, stays inside the cell.
        // The widths are clamped since a very narrow row makes getCellBounds() go negative.
        const juce::Rectangle<float> r (cell.getX() + 0.5f, 0.5f,
                                        juce::jmax (cell.getWidth() - 1.0f, 0.0f),
                                        juce::jmax (cell.getHeight() - 1.0f, 0.0f));

        g.setColour (selected ? Palette::accent.withAlpha ((juce::uint8) 23) : Palette::surface.withAlpha ((juce::uint8) 191));
        g.fillRoundedRectangle (r, 4.0f);

        if (selected)
            g.setColour (Palette::accent.withAlpha ((juce::uint8) 191));
        else
            g.setColour (hovered ? Palette::textFaint : Palette::outline);

        g.drawRoundedRectangle (r, 4.0f, 1.0f);

        // A cell too narrow for its light and a short name beside it ("L/R") shows the name alone.
        const bool withLed = r.getWidth() >= minimumWidthForLed;

        if (withLed)
            drawLed (g, juce::Rectangle<float> (9.0f, 9.0f).withCentre ({ r.getX() + 15.0f, r.getCentreY() }),
                     selected, Palette::accent);

        if (selected)
            g.setColour (Palette::textBright);
        else
            g.setColour (hovered ? Palette::textDim.brighter (0.2f) : Palette::textDim);

        g.setFont (font);

        // The cell less its 24 px LED margin on the left and 4 px on the right.
        const auto textLeft = r.getX() + (withLed ? 24.0f : 4.0f);
        // A 100 px cell with its light has a 99 px outline, leaving 99 - 24 - 4 = 71 px for the
        // name.
        const juce::Rectangle<int> textArea (juce::roundToInt (textLeft), 0,
                                             juce::roundToInt (juce::jmax (juce::jmax (r.getRight() - textLeft, 0.0f) - 4.0f, 0.0f)),
                                             juce::roundToInt (r.getHeight()));
        g.drawFittedText (names[i].toUpperCase(), textArea, juce::Justification::centred, 1, 0.85f);
    }
}
}
