// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tolva::host
{
enum class Format { vst3, lv2 };

class Lv2Home;

/** The format's name as a host's plug-in list shows it: "VST3" or "LV2". */
juce::String formatName (Format format);

/** One instance of the plug-in, loaded from the bundle that the build has just made, through the
    framework's hosting of that format: found with the format's scan, created from the description
    the scan returns, as a DAW inserts it on a track. Lives on the message thread. */
class HostedPlugin
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit HostedPlugin (Format format);
    ~HostedPlugin();

    /** True when the scan found the plug-in and an instance was created; `error` says why not. */
    bool isLoaded() const noexcept { return instance != nullptr; }

    /** Sets the host's rate and block size and calls prepareToPlay, unless already prepared. A new
        instance is prepared already, as a DAW starts a plug-in when it inserts it. */
    void prepare();

    /** Calls releaseResources, unless already released: bus layouts change only while released. */
    void release();

    /** Processes one block of silence on every channel of the current layout, preparing first. */
    void processSilence (int numSamples = blockSize);

    /** Selects a program as a host's program list does, processes one block and lets the message
        loop run. Through VST3 it waits, for at most two seconds, until the plug-in has told the host
        that all values changed and the host has read them again: the plug-in hears of the program
        on the host's thread, and its values reach the host's edit controller only with that block. */
    void selectProgram (int index);

    /** How often the host has read every value of the plug-in again since the instance was made:
        JUCE's VST3 host does so each time the plug-in restarts its component. */
    int hostRefreshes() const noexcept { return refreshCounter.refreshes.load(); }

    /** Prepares again as a host does when it starts or ends an offline render: released, told the
        mode (for VST3 the process mode of the next set-up), prepared, then the message loop runs
        so that what the plug-in announced at that prepare reaches the host. */
    void prepareFor (bool offline);

    /** Loads what a project saved with TOLVA's setting `attribute` at `value` would hold: the host's
        state is taken, TOLVA's own state inside it gets that root attribute, and the host loads it
        back. False when TOLVA's state could not be found in what the host saved. */
    bool loadStateWith (const juce::String& attribute, const juce::String& value);

    /** A root attribute of TOLVA's own state in what the host saves now: "(none)" when it has no such
        attribute, "(no TOLVA state)" when the host's state holds none. */
    juce::String savedStateAttribute (const juce::String& attribute) const;

    /** The parameter that the host lists under this name, or nullptr. */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    /** Runs the host's message loop for a while, so that queued messages and timers are served. */
    static void runMessageLoop (int milliseconds);

    /** Runs the host's message loop in short steps until the condition holds, for at most
        `milliseconds`, so a busy machine cannot make a message look lost. Returns the condition. */
    static bool runMessageLoopUntil (const std::function<bool()>& condition, int milliseconds = 2000);

    /** Closes an editor the host opened on the desktop, as a host closes the plug-in's window: hidden
        first, then the message loop for a while, then deleted. The framework's window that embeds a
        plug-in's editor answers some X events (a resize) with an asynchronous call on itself that does
        not check it still lives; the events a resize or a hide causes are served while it does.
        (Taking it off the desktop first would pull the host's window from under the plug-in's.) */
    static void closeEditor (std::unique_ptr<juce::AudioProcessorEditor> editor);

    // The format outlives the instance it created.
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

private:
    /** The host's instance calls its listeners with a program change at the end of every component
        restart the plug-in asks for. */
    struct RefreshCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            refreshes += details.programChanged ? 1 : 0;
        }

        std::atomic<int> refreshes { 0 };
    };

    std::shared_ptr<Lv2Home> lv2Home;    // where the LV2 host finds the bundle; outlives the format
    RefreshCounter refreshCounter;
    bool prepared = false;
};
}
