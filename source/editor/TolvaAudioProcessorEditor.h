// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/MainView.h"
#include "editor/TolvaLookAndFeel.h"
#include "processor/TolvaAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** TOLVA's editor window. The main view is always laid out in its 1000 x 640 design space; the
    window scales it as a whole, from 0.6 to 2 times, keeping the design's aspect ratio. */
class TolvaAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TolvaAudioProcessorEditor (TolvaAudioProcessor& p);
    ~TolvaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    /** Scales the main view by the window's width over the design width, on both axes. */
    void resized() override;

    /** The window that shows the controls' tooltips. */
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

private:
    tolva::TolvaLookAndFeel lookAndFeel;
    tolva::MainView mainView;

    // Lives inside the editor, so every control's tooltip shows in any host, drawn by the
    // editor's look-and-feel and at the window's own pixel size (a tip stays readable in the
    // smallest window). It keeps itself above the main view.
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaAudioProcessorEditor)
};
