// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TolvaAudioProcessorEditor.h"

#include "editor/Palette.h"

TolvaAudioProcessorEditor::TolvaAudioProcessorEditor (TolvaAudioProcessor& p)
    : AudioProcessorEditor (p),
      mainView (p)
{
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (mainView);

    setResizable (true, true);
    setResizeLimits (600, 384, 2000, 1280);
    getConstrainer()->setFixedAspectRatio ((double) tolva::MainView::designWidth / tolva::MainView::designHeight);
    setSize (tolva::MainView::designWidth, tolva::MainView::designHeight);
}

TolvaAudioProcessorEditor::~TolvaAudioProcessorEditor()
{
    // No child may still point at the look-and-feel while the members die.
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void TolvaAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (tolva::Palette::background);
}

void TolvaAudioProcessorEditor::resized()
{
    // The view's bounds never change: a window of another size only scales it.
    mainView.setBounds (0, 0, tolva::MainView::designWidth, tolva::MainView::designHeight);

    const auto scale = (float) getWidth() / (float) tolva::MainView::designWidth;
    mainView.setTransform (juce::AffineTransform::scale (scale, scale));
}
