// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ChevronButton.h"

#include "editor/Palette.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using tolva::ChevronButton;
using namespace tolva::test;
namespace Palette = tolva::Palette;

namespace
{
juce::Image paintChevron (bool pointsLeft, juce::Button::ButtonState state)
{
    ChevronButton button (pointsLeft);
    button.setBounds (0, 0, 28, 28);
    button.setState (state);
    return paintComponent (button, 1.0f, juce::Colours::black);
}

/** How much of a pixel the accent stroke covers, 0..1, read from its red channel over black. */
float coverage (const juce::Image& image, int x, int y)
{
    return (float) image.getPixelAt (x, y).getRed() / (float) Palette::accent.getRed();
}

bool rowIsBlank (const juce::Image& image, int y)
{
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y) != juce::Colours::black)
            return false;
    return true;
}
}

TEST (ChevronButton, NameTextAndCursor)
{
    ChevronButton previous (true), next (false);
    EXPECT_EQ (previous.getName(), "Previous preset");
    EXPECT_EQ (previous.getButtonText(), "Previous preset");
    EXPECT_EQ (next.getName(), "Next preset");
    EXPECT_TRUE (previous.isPointingLeft());
    EXPECT_FALSE (next.isPointingLeft());
    EXPECT_EQ (previous.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (next.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (ChevronButton, TipPositions)
{
    // In a 28 x 28 button the tip is at (11.75, 14) pointing left and (16.25, 14) pointing right,
    // so the outermost pixel the stroke mostly covers on rows 13 and 14 is column 11 or 16.
    const auto left = paintChevron (true, juce::Button::buttonNormal);
    const auto right = paintChevron (false, juce::Button::buttonNormal);

    for (const int y : { 13, 14 })
    {
        EXPECT_GT (coverage (left, 11, y), 0.5f);
        EXPECT_LT (coverage (left, 10, y), 0.1f) << "nothing left of the left tip";
        EXPECT_GT (coverage (right, 16, y), 0.5f);
        EXPECT_LT (coverage (right, 17, y), 0.1f) << "nothing right of the right tip";
    }

    // The two are mirror images about the button's centre line (up to the rasteriser's rounding).
    int worst = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x)
            worst = juce::jmax (worst, colourDistance (left.getPixelAt (x, y), right.getPixelAt (27 - x, y)));
    EXPECT_LE (worst, 2);

    // 15 px tall with square caps: from y 6.5 - 0.8 to 21.5 + 0.8.
    EXPECT_TRUE (rowIsBlank (left, 4));
    EXPECT_FALSE (rowIsBlank (left, 5));
    EXPECT_FALSE (rowIsBlank (left, 22));
    EXPECT_TRUE (rowIsBlank (left, 23));
}

TEST (ChevronButton, HoverAndPress)
{
    for (const bool left : { true, false })
    {
        const auto normal = paintChevron (left, juce::Button::buttonNormal);
        const auto over = paintChevron (left, juce::Button::buttonOver);
        const auto down = paintChevron (left, juce::Button::buttonDown);
        const auto solidColumn = left ? 12 : 15; // fully covered, just inside the tip

        EXPECT_EQ (normal.getPixelAt (solidColumn, 12), juce::Colour (0xffc9a46bu));
        EXPECT_EQ (over.getPixelAt (solidColumn, 12), juce::Colour (0xffe6c88eu)) << "hover brightens the stroke";

        // Pressed: the hover picture moved down by exactly one pixel.
        bool shifted = true;
        for (int y = 0; y < 27; ++y)
            for (int x = 0; x < 28; ++x)
                shifted = shifted && down.getPixelAt (x, y + 1) == over.getPixelAt (x, y);
        EXPECT_TRUE (shifted) << (left ? "left" : "right");
        EXPECT_NE (down.getPixelAt (solidColumn, 12), over.getPixelAt (solidColumn, 12)) << "and it did move";
    }
}
