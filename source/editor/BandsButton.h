// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/BandParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** The control that opens the bands and stereo settings, on the SATURATION section's title row:
    "BANDS" and the count, in the font and colours of the OUTPUT section's AUTO switch, with a small
    arrow where AUTO has its light. A press with any button opens its menu below it, in the editor's
    look: "1 band", "2 bands", "3 bands", a separator, "L/R", "M/S", the current ones ticked. Picking
    one sets "bands" or "stereo" as one complete gesture. It follows the settings, whoever changes
    them. */
class BandsButton : public juce::Button
{
public:
    /** Menu ids: a band count is its own id; the stereo choices follow. */
    enum MenuItem : int
    {
        leftRightItem = 11,
        midSideItem = 12
    };

    explicit BandsButton (BandParameters& bands);
    ~BandsButton() override;

    /** The menu as it opens now. */
    juce::PopupMenu createMenu() const;

    /** What picking a menu id does; 0 and any other id do nothing. */
    void chooseMenuItem (int itemId);

    /** "BANDS" and the count shown. */
    juce::String getText() const;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Opens the menu on the press itself, with any button. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    BandParameters& bands;
    juce::ParameterAttachment bandsAttachment, stereoAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandsButton)
};
} // namespace tolva
