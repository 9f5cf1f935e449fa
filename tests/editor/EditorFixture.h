// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real editor on a real processor, with handles on the main view's controls. The controls are
// found by their stacking order in the view, which is itself part of what the tests pin down.
#include "editor/MainView.h"
#include "editor/TolvaAudioProcessorEditor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolva::test
{
/** The main view's children, bottom to top. */
enum Control : int
{
    presetBox,
    previousButton,
    nextButton,
    compareAButton,
    compareBButton,
    bypassButton,
    visualizer,
    modelSelector,
    oversamplingBox,
    driveKnob,
    toneKnob,
    heatKnob,
    crunchKnob,
    biasKnob,
    lowCutKnob,
    highCutKnob,
    mixKnob,
    outputKnob,
    autoGainButton,
    inputMeter,
    outputMeter,
    bandsButton,
    bandStrip,
    stereoPanel,
    numControls
};

class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TolvaAudioProcessor>();
        editor = std::make_unique<TolvaAudioProcessorEditor> (*processor);
        editor->setVisible (true); // as the host shows it; hit-testing skips hidden components

        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<MainView*> (child))
                view = found;

        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->getNumChildComponents(), (int) numControls);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    juce::Component& control (Control c) const { return *view->getChildComponent ((int) c); }

    template <typename Type>
    Type& controlAs (Control c) const
    {
        auto* typed = dynamic_cast<Type*> (&control (c));
        if (typed == nullptr)
            throw std::runtime_error ("control of an unexpected type");
        return *typed;
    }

    juce::ComboBox& box (Control c) const { return controlAs<juce::ComboBox> (c); }
    juce::Button& button (Control c) const { return controlAs<juce::Button> (c); }

    /** A user's click on a button: its own toggling (if it toggles) and its click handlers. */
    static void click (juce::Button& b)
    {
        if (b.getClickingTogglesState())
            b.setToggleState (! b.getToggleState(), juce::sendNotificationSync);
        else if (b.onClick != nullptr)
            b.onClick();
    }

    /** The editor as the host would show it, at its current size. */
    juce::Image snapshot() const
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        return image;
    }

    std::unique_ptr<TolvaAudioProcessor> processor;
    std::unique_ptr<TolvaAudioProcessorEditor> editor;
    MainView* view = nullptr;
};
}
