// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace tolva
{
/** The framework's standalone window around the editor, with the keyboard left to the editor as a
    host leaves it: the window's own controls (the "Options" button of its title bar, the Settings
    button of the banner that says audio input is muted) are no keyboard targets, so Return or space
    meant for the editor never presses one, and a click on one takes the keys from nobody. The
    window itself still takes the focus, since a window without it counts as inactive and greys its
    title-bar buttons; whenever it gets the focus back, it hands it on to an open field or dialog
    of the editor. */
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    /** As the framework's window; `settings` stays the caller's. */
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings);

    /** The editor inside, or nullptr (between "Reset to default state" taking it down and making it again). */
    juce::AudioProcessorEditor* getEditor();

    /** Passes the keys on to what in the editor wants them: an open dialog or value field. */
    void focusGained (FocusChangeType cause) override;

    /** The content is made again on "Reset to default state": its controls leave the keys too. */
    void childrenChanged() override;

private:
    void leaveKeysToTheEditor (juce::Component& component);
};
} // namespace tolva
