// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolva::cli
{
/** What takeSnapshot needs. */
struct SnapshotJob
{
    PresetChoice preset;
    std::vector<Setting> settings;
    BandOptions bands;
    double scale = 1.0;
    juce::String mode;   // "curve", "spectrum", "scope" or empty
    bool antiAliasing = true;
    double seconds = 1.0;
};

/** The editor's design size, the window's natural size. */
constexpr int snapshotWidth = 1000;
constexpr int snapshotHeight = 640;

/** A built-in stereo demo signal: plucked power chords on a bright, harmonically rich tone,
    peaking about 6 dB below full scale, so meters and displays have something to show. */
class DemoSignal
{
public:
    explicit DemoSignal (double sampleRate);

    /** Fills every channel of the buffer with the next samples. */
    void fill (juce::AudioBuffer<float>& buffer);

private:
    double sampleRate;
    juce::int64 position = 0;
};

/** Builds a processor and its editor, applies the preset, the settings and alias suppression, sets
    the visualizer's mode, plays the demo signal through the processor in 512-sample blocks at about
    real time while the message loop runs the editor's timers, and paints the whole editor at
    1000·scale × 640·scale pixels. `badSettings` tells a wrong preset or value from other failures.
    `shownPreset`, when given, receives what the preset box showed ("Default", "Deep Fry *"), and
    `shownBands` the band and stereo settings as BandOptions::describe names them. */
juce::Result takeSnapshot (const SnapshotJob& job, juce::Image& image, bool& badSettings,
                           juce::String* shownPreset = nullptr, juce::String* shownBands = nullptr);

/** Finds the component tree's visualizer and clicks it round to the named mode. Returns false
    when the editor has no visualizer. */
bool setVisualizerMode (juce::Component& editor, const juce::String& mode);

/** The first component of that type among the descendants of `parent`, depth first, or nullptr. */
template <typename Type>
Type* findDescendant (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findDescendant<Type> (*child))
            return found;
    }
    return nullptr;
}

/** "tolva snapshot OUT.png ...": the PNG is written atomically. */
int runSnapshot (const Invocation& invocation);
}
