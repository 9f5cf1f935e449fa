// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TolvaAudioProcessorEditor.h"

#include "editor/Palette.h"
#include "processor/UserSettings.h"

namespace
{
using tolva::EditorSize;

static_assert (EditorSize::defaultWidth == tolva::MainView::designWidth && EditorSize::defaultHeight == tolva::MainView::designHeight,
               "a new window shows the design at scale 1");

/** The instance's own size, else the last one a person chose in any instance, else the design size. */
EditorSize openingSize (const TolvaAudioProcessor& processor)
{
    if (const auto own = processor.getEditorSize())
        return *own;

    if (const auto lastChosen = tolva::UserSettings().getEditorSize())
        return *lastChosen;

    return {};
}
}

TolvaAudioProcessorEditor::TolvaAudioProcessorEditor (TolvaAudioProcessor& p)
    : AudioProcessorEditor (p),
      tolvaProcessor (p),
      mainView (p)
{
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (mainView);

    sizeConstrainer.setSizeLimits (EditorSize::minimumWidth, EditorSize::minimumHeight, EditorSize::maximumWidth,
                                   EditorSize::maximumHeight);
    sizeConstrainer.setFixedAspectRatio ((double) tolva::MainView::designWidth / tolva::MainView::designHeight);
    sizeConstrainer.onResizeStart = [this] { draggingCorner = true; };
    sizeConstrainer.onResizeEnd = [this]
    {
        draggingCorner = false;
        rememberChosenSize (true);
    };

    const juce::ScopedValueSetter<bool> ownSize (settingOwnSize, true);
    setResizable (true, true);
    setConstrainer (&sizeConstrainer);

    // A new instance takes up the size it opens at, so a project saved now reopens it so.
    const auto size = openingSize (p);
    p.setEditorSize (size);
    setSize (size.width, size.height);

    // The corner, the tooltip window and the editor's own background leave the keys to the host as
    // the view does: a click that asks for the keyboard would hand it to whatever else in the host's
    // window wants it.
    tolva::MainView::leaveKeysToTheHost (*this);
}

TolvaAudioProcessorEditor::~TolvaAudioProcessorEditor()
{
    writePendingSize();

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

    // A window that holds the editor resizes it because a person resized the window (or the host
    // restored the size it keeps for it); an editor that nothing holds is only sized in code.
    if (! settingOwnSize && (draggingCorner || getParentComponent() != nullptr || isOnDesktop()))
        rememberChosenSize (false);
}

void TolvaAudioProcessorEditor::rememberChosenSize (bool writeNow)
{
    const EditorSize size { getWidth(), getHeight() };
    if (! size.isValid())
        return;

    tolvaProcessor.setEditorSize (size);
    sizePending = true;

    // Every step of a drag comes here; the settings file is written once, when it ends.
    if (writeNow)
        writePendingSize();
    else if (! draggingCorner)
        startTimer (settingsDelayMs);
}

void TolvaAudioProcessorEditor::timerCallback()
{
    writePendingSize();
}

void TolvaAudioProcessorEditor::writePendingSize()
{
    stopTimer();

    if (! sizePending)
        return;

    sizePending = false;

    if (const auto size = tolvaProcessor.getEditorSize())
    {
        tolva::UserSettings settings;
        settings.setEditorSize (*size);

        settings.save();
    }
}
