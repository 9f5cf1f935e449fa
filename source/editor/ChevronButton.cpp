// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ChevronButton.h"

#include "editor/Palette.h"

namespace tolva
{
// Draws a preset arrow as a single open stroke, its direction fixed at construction, which also
// picks the button's name.
ChevronButton::ChevronButton (bool shouldPointLeft)
    : juce::Button (shouldPointLeft ? "Previous preset" : "Next preset"),
      pointsLeft (shouldPointLeft)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChevronButton::~ChevronButton() = default;

void ChevronButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // 4.5 px wide, 15 px tall, centred; it drops by a pixel while pressed.
    const auto cx = (float) getWidth() * 0.5f;
    const auto cy = (float) getHeight() * 0.5f + (shouldDrawButtonAsDown ? 1.0f : 0.0f);
    // The sign alone mirrors the shape: at 20 px wide, pointing left puts the ends at x = 12.25
    // and the tip at 7.75, and pointing right swaps them.
    const auto back = pointsLeft ? 2.25f : -2.25f;

    juce::Path chevron;
    chevron.startNewSubPath (cx + back, cy - 7.5f);
    chevron.lineTo (cx - back, cy);
    chevron.lineTo (cx + back, cy + 7.5f);

    g.setColour (shouldDrawButtonAsHighlighted ? Palette::accentLight : Palette::accent);
    // The mitred joint keeps the tip sharp, and the square caps carry each end 0.8 px past its
    // point.
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}
}
