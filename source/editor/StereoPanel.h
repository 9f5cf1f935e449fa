// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/BandParameters.h"
#include "widgets/Knob.h"
#include "widgets/ModelSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva
{
/** The stereo settings, beside the display while the saturation works on mid and side: the "L/R" /
    "M/S" cells and the Focus knob, from SIDE (-100 %) to MID (+100 %). Each takes the mouse, a typed
    value and the ValueMenu. */
class StereoPanel : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    explicit StereoPanel (BandParameters& bands);
    ~StereoPanel() override;

    ModelSelector stereoSelector;
    Knob focusKnob;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoPanel)
};
} // namespace tolva
