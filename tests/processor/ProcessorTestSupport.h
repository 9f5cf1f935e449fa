// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers shared by the processor's tests: reading and setting parameters by ID the way a
// host does, and building state blocks by hand.
#include "processor/TolvaAudioProcessor.h"

#include <cstring>

namespace tolva::test
{
inline juce::RangedAudioParameter& parameter (TolvaAudioProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *parameter;
}

/** The parameter's real value as the audio thread reads it. */
inline float raw (TolvaAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** Sets a real value through the host-notifying path, limited and snapped by the parameter. */
inline void set (TolvaAudioProcessor& p, const char* id, float realValue)
{
    auto& target = parameter (p, id);
    target.setValueNotifyingHost (target.convertTo0to1 (realValue));
}

/** Every parameter's real value, in layout order. */
struct Values
{
    float v[13];
};

inline Values values (TolvaAudioProcessor& p)
{
    Values result {};
    for (int i = 0; i < 13; ++i)
        result.v[i] = raw (p, parameterIds[i]);
    return result;
}

/** A value on the grid for every parameter, never its default; the continuous ones are no factory
    program's value either. */
inline constexpr float unusual[13] = { 41.25f, -4.5f, 12.34f, 77.0f, -63.5f, 250.0f, 3333.0f,
                                       21.0f,  7.5f,  0.0f,   1.0f,  0.0f,   1.0f };

inline void setUnusual (TolvaAudioProcessor& p)
{
    for (int i = 0; i < 13; ++i)
        set (p, parameterIds[i], unusual[i]);
}

inline juce::MemoryBlock save (TolvaAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void load (TolvaAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A state block holding the XML text as the framework packs it; empty when the text is not XML. */
inline juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock block;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** The framework's binary XML block: magic number, text length, the text and a terminating zero. */
inline juce::MemoryBlock framedText (const juce::String& text, juce::uint32 lengthField)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) lengthField);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

inline juce::MemoryBlock framedText (const juce::String& text)
{
    return framedText (text, (juce::uint32) text.getNumBytesAsUTF8());
}

inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
}
