// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolva
{
/** The host's own menu entries for one parameter, as a VST3 host gives them to the editor (its
    automation and MIDI-learn items), and the one way the controls show a right-click menu: in the
    control's look-and-feel, at the mouse, scaled with the window. Message thread only. */
class HostParameterMenu
{
public:
    /** The host's entries for the parameter, asked of the host of the editor that holds `control`.
        Empty where there is none (LV2, the standalone, an editor no host opened) or the host gives
        no entries, and for a setting that is none of the host's parameters (a band setting): the host
        is never asked about one, since it would look for a parameter it does not have. A host entry
        runs its own action when picked. */
    static juce::PopupMenu entriesFor (juce::Component& control, const juce::AudioProcessorParameter& parameter);

    /** True when the parameter is one the host sees: one of the editor's processor's own. */
    static bool isHostParameter (const juce::AudioProcessorEditor& editor, const juce::AudioProcessorParameter& parameter);

    /** Appends the host's entries to a menu after a separator; nothing when there are none. */
    static void appendHostEntries (juce::PopupMenu& menu, juce::Component& control,
                                   const juce::AudioProcessorParameter& parameter);

    /** Shows the menu where the click `e` on the control happened, in the control's look-and-feel;
        `chosen` then gets the id picked, or 0 (dismissed, or a host entry, which runs its own action).
        Nothing is called once the control is gone. */
    static void show (juce::PopupMenu menu, juce::Component& control, const juce::MouseEvent& e,
                      std::function<void (int)> chosen = {});

    /** Shows the host's entries alone, for a control whose right-click has nothing else to offer.
        False, and nothing shown, when the host gives none. */
    static bool showHostEntries (juce::Component& control, const juce::AudioProcessorParameter& parameter,
                                 const juce::MouseEvent& e);
};
}
