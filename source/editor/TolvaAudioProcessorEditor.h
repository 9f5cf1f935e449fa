// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/MainView.h"
#include "editor/TolvaLookAndFeel.h"
#include "processor/TolvaAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** TOLVA's editor window. The main view is always laid out in its 1000 x 640 design space; the
    window scales it as a whole, from 0.6 to 2 times, keeping the design's aspect ratio.

    The window opens at the instance's own size (getEditorSize of the processor), or for a new
    instance at the size last chosen in any instance (the user's settings), else at the design size.
    Only a person's resize is remembered: a drag of the corner, or a new size from the window that
    holds the editor (the host's, the standalone's). Each is kept with the instance at once and
    written to the user's settings when the drag ends, or once the host's window has kept still for
    a moment. A size set in code on an editor no window holds (the tool's snapshot, a test) is never
    remembered. */
class TolvaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  private juce::Timer
{
public:
    explicit TolvaAudioProcessorEditor (TolvaAudioProcessor& p);
    ~TolvaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    /** Scales the main view by the window's width over the design width, on both axes, and
        remembers the size when a person chose it. */
    void resized() override;

    /** The window that shows the controls' tooltips. */
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

    /** How long the host's window must keep its size before it is written to the settings. */
    static constexpr int settingsDelayMs = 600;

private:
    /** The editor's limits and ratio; tells the editor when a drag of its corner starts and ends. */
    struct SizeConstrainer : juce::ComponentBoundsConstrainer
    {
        void resizeStart() override { if (onResizeStart != nullptr) onResizeStart(); }
        void resizeEnd() override { if (onResizeEnd != nullptr) onResizeEnd(); }

        std::function<void()> onResizeStart, onResizeEnd;
    };

    void timerCallback() override;

    /** Keeps the current size with the instance, and writes it to the settings now or a little later. */
    void rememberChosenSize (bool writeNow);

    /** Writes the size waiting for the settings file, if any. A file that cannot be written costs
        only the size new instances open at, so the failure is not shown. */
    void writePendingSize();

    TolvaAudioProcessor& tolvaProcessor;
    tolva::TolvaLookAndFeel lookAndFeel;
    tolva::MainView mainView;

    // Lives inside the editor, so every control's tooltip shows in any host, drawn by the
    // editor's look-and-feel and at the window's own pixel size (a tip stays readable in the
    // smallest window). It keeps itself above the main view.
    juce::TooltipWindow tooltipWindow { this };

    SizeConstrainer sizeConstrainer;
    bool settingOwnSize = false;
    bool draggingCorner = false;
    bool sizePending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaAudioProcessorEditor)
};
