// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tolva::cli
{
/** Eight seconds of a drum-and-bass test pattern made in code, stereo at 48 kHz: a kick, a snare,
    hi-hats and a sawtooth bass line at 174 BPM, peaking at -6 dBFS. The same every time. */
juce::AudioBuffer<float> makeDrumAndBassDemo();

/** tolva demo OUT.wav: writes the demo pattern as a 24-bit WAV file, atomically. */
int runDemo (const Invocation& invocation);
}
