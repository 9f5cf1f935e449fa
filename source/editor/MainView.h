// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/BandStrip.h"
#include "editor/BandsButton.h"
#include "editor/ChevronButton.h"
#include "editor/OversamplingBox.h"
#include "editor/PresetBox.h"
#include "editor/StereoPanel.h"
#include "processor/TolvaAudioProcessor.h"
#include "widgets/Knob.h"
#include "widgets/LevelMeter.h"
#include "widgets/ModelSelector.h"
#include "widgets/PixelVisualizer.h"
#include "widgets/SwitchButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolva
{
/** The whole user interface in a fixed 1000 x 640 design space: header, preset selector and
    arrows, A/B buttons, bypass, visualizer, model row, oversampling box, nine knobs, the
    auto-gain switch, the two meters, and the BANDS menu on the SATURATION title row. With one
    band in L/R that is all. With two or three bands the display gives the lower part of its
    height to the band strip; in M/S it gives its right end to the stereo panel. The editor
    scales the view as one, so every layout lives in design space.
    The program and the compare slot belong to the processor: the view only mirrors them, at
    once after its own clicks and every 100 ms for changes made elsewhere.

    Keys belong to the host: no control takes the keyboard focus, from a click or otherwise, so
    every key reaches the host (the plug-in wrappers pass on what the editor does not use). Only an
    open text field or menu takes keys, and Escape closes it. */
class MainView : public juce::Component,
                 public juce::Timer
{
public:
    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 640;

    explicit MainView (TolvaAudioProcessor& p);
    ~MainView() override;

    /** Background, header, preset field, captions, visualizer frame and the control panel. */
    void paint (juce::Graphics& g) override;

    /** While bypassed, a translucent layer of the background colour over the display and the
        control panel. It only paints: every control under it stays usable. */
    void paintOverChildren (juce::Graphics& g) override;

    /** The opacity of the bypass layer. */
    static constexpr float bypassShadeAlpha = 0.45f;

    /** Places every control at its fixed design-space bounds, the display, the band strip and the
        stereo panel as the band count and the stereo setting ask. */
    void resized() override;

    /** Where the display and the band and stereo controls go (design space): with one band in L/R
        the display alone, as it always was; with more bands the strip under a lower display; in M/S
        the stereo panel on the right. Empty bounds for what is hidden. */
    struct BandsLayout
    {
        juce::Rectangle<int> visualizer, strip, stereo;
    };
    static BandsLayout bandsLayout (int numBands, bool midSide) noexcept;

    /** The design-space area the display and the band controls share, whatever the layout. */
    static juce::Rectangle<int> displayArea() noexcept;

    /** Shows what is loaded in the preset box ("Default" or a program's name, with " *" once
        edited) and the processor's compare slot on the A/B buttons, without notifications, so
        nothing loops back into the processor. */
    void timerCallback() override;

    /** Makes a component and everything in it leave the keyboard alone: none of them wants the focus,
        and a click on one takes it for none. */
    static void leaveKeysToTheHost (juce::Component& component);

private:
    void drawSectionTitle (juce::Graphics& g, const juce::String& text, float x1, float x2) const;

    /** Repaints the shaded areas when the bypass switch no longer matches the shade drawn. */
    void updateBypassShade();

    /** Lays out the display, the strip and the stereo panel for the band count and stereo setting. */
    void layOutBands();

    TolvaAudioProcessor& processor;

    PresetBox presetBox { processor };
    ChevronButton previousButton { true };
    ChevronButton nextButton { false };
    juce::TextButton compareAButton { "A" };
    juce::TextButton compareBButton { "B" };
    SwitchButton bypassButton;
    PixelVisualizer visualizer { processor };
    ModelSelector modelSelector;
    OversamplingBox oversamplingBox { processor };

    Knob driveKnob;
    Knob toneKnob;
    Knob heatKnob;
    Knob crunchKnob;
    Knob biasKnob;
    Knob lowCutKnob;
    Knob highCutKnob;
    Knob mixKnob;
    Knob outputKnob;

    SwitchButton autoGainButton;
    LevelMeter inputMeter { processor.inputPeaks, "IN" };
    LevelMeter outputMeter { processor.outputPeaks, "OUT" };

    BandsButton bandsButton { processor.bandParameters };
    BandStrip bandStrip { processor.bandParameters };
    StereoPanel stereoPanel { processor.bandParameters };
    juce::ParameterAttachment bandsAttachment, stereoAttachment;

    // Declared after the widgets they bind, so they are gone before the widgets are.
    juce::AudioProcessorValueTreeState::ButtonAttachment bypassAttachment { processor.apvts, "bypass", bypassButton };
    juce::AudioProcessorValueTreeState::ButtonAttachment autoGainAttachment { processor.apvts, "autoGain", autoGainButton };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> oversamplingAttachment;

    bool bypassShaded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainView)
};
}
