// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/MenuBox.h"
#include "processor/TolvaAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** The OVERSAMPLING box. Its items are the live factors of the "oversampling" parameter, so the
    box, its keys and its mouse wheel show and step only those; its menu adds a second group,
    "When rendering", that sets the processor's render oversampling and ticks the current one, and
    last "Alias suppression", ticked while it is on, which turns it on or off live and in renders. */
class OversamplingBox : public MenuBox
{
public:
    /** Menu ids of the render choices: first + the setting's index ("Same", "8x", "16x"). */
    static constexpr int firstRenderItemId = 101;

    /** Menu id of "Alias suppression". */
    static constexpr int antiAliasingItemId = 201;

    explicit OversamplingBox (TolvaAudioProcessor& p);
    ~OversamplingBox() override;

    /** The menu as it opens now: the live factors with the selected one ticked, then "When
        rendering" with the processor's current render setting ticked, then "Alias suppression",
        ticked while the processor has it on. */
    juce::PopupMenu createMenu() const;

    /** What picking a menu id does: a live factor becomes the box's selection (and so the
        parameter's value), a render choice becomes the processor's render setting, "Alias
        suppression" turns it on when it was off and off when it was on; 0 does nothing. */
    void chooseMenuItem (int itemId);

    /** Opens createMenu() where the look-and-feel puts a box's menu. */
    void showPopup() override;

    /** A right-click shows the host's own entries for the "oversampling" parameter where the host
        gives some; any other press opens the box's menu as before. */
    void mouseDown (const juce::MouseEvent& e) override;

private:
    TolvaAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversamplingBox)
};
}
