// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** The preset arrows: a momentary button that draws one open chevron stroke, pointing left
    ("Previous preset") or right ("Next preset"), and nothing else. Clicks arrive on onClick. */
class ChevronButton : public juce::Button
{
public:
    explicit ChevronButton (bool pointsLeft);
    ~ChevronButton() override;

    bool isPointingLeft() const noexcept { return pointsLeft; }

    /** The chevron in accent, brighter while hovered, one pixel lower while pressed. */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool pointsLeft;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChevronButton)
};
}
