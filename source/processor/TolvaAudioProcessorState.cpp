// Programs, saved state and the A/B compare snapshots of the processor.
#include "processor/TolvaAudioProcessor.h"

#include <cmath>

namespace
{
const juce::Identifier stateType { "TOLVA" };
const juce::Identifier programProperty { "program" };
const juce::Identifier renderOversamplingProperty { "renderOversampling" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
}

int TolvaAudioProcessor::getNumPrograms()
{
    return tolva::numFactoryPresets;
}

int TolvaAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void TolvaAudioProcessor::setCurrentProgram (int index)
{
    index = juce::jlimit (0, tolva::numFactoryPresets - 1, index);
    currentProgram.exchange (index);

    const auto& preset = tolva::factoryPresets[index];
    const std::pair<const char*, float> values[] = {
        { "model", (float) preset.model },
        { "drive", preset.drive },
        { "tone", preset.tone },
        { "heat", preset.heat },
        { "crunch", preset.crunch },
        { "bias", preset.bias },
        { "lowCut", preset.lowCut },
        { "highCut", preset.highCut },
        { "mix", preset.mix },
        { "output", preset.output },
        { "autoGain", preset.autoGain ? 1.0f : 0.0f },
        { "oversampling", (float) preset.oversampling },
    };

    for (const auto& [id, value] : values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

const juce::String TolvaAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= tolva::numFactoryPresets)
        return {};
    return tolva::factoryPresets[index].name;
}

void TolvaAudioProcessor::changeProgramName (int, const juce::String&) {}

void TolvaAudioProcessor::selectProgram (int index)
{
    setCurrentProgram (index);
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//==============================================================================
void TolvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (programProperty, currentProgram.load(), nullptr);
    state.setProperty (renderOversamplingProperty, tolva::toText (getRenderOversampling()), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TolvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    // Rebuilt under the canonical type, so a state saved as "tolva" is saved as "TOLVA" from now on.
    juce::ValueTree tree { stateType };
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // A value that is not a finite number would pass the framework's range limiting as NaN and
    // poison the audio path: such a parameter takes its default instead. The framework reads any
    // child with a known "id" as that parameter, whatever the child's type, so every child is checked.
    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        const auto value = (double) child.getProperty (valueProperty);
        if (std::isfinite (value))
            continue;

        if (auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else
            child.removeProperty (valueProperty, nullptr);
    }

    const auto program = (int) tree.getProperty (programProperty, 0);
    currentProgram.exchange (juce::jlimit (0, tolva::numFactoryPresets - 1, program));

    // A state saved before the render setting existed, or holding a value it does not know, renders at "Same".
    storeRenderOversampling (tolva::renderOversamplingFromText (tree.getProperty (renderOversamplingProperty).toString()));

    apvts.replaceState (tree);
}

//==============================================================================
void TolvaAudioProcessor::switchCompareSlot (int slot)
{
    slot = juce::jlimit (0, 1, slot);
    if (slot == currentCompareSlot)
        return;

    // The render setting is part of a setting like the parameters, so it travels with the snapshot.
    compareSlots[currentCompareSlot] = apvts.copyState();
    compareSlots[currentCompareSlot].setProperty (renderOversamplingProperty, tolva::toText (getRenderOversampling()),
                                                  nullptr);

    if (compareSlots[slot].isValid())
    {
        setRenderOversampling (
            tolva::renderOversamplingFromText (compareSlots[slot].getProperty (renderOversamplingProperty).toString()));
        apvts.replaceState (compareSlots[slot].createCopy());
    }

    currentCompareSlot = slot;
}

//==============================================================================
void TolvaAudioProcessor::setRenderOversampling (tolva::RenderOversampling setting)
{
    if (setting == getRenderOversampling())
        return;

    storeRenderOversampling (setting);
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

tolva::RenderOversampling TolvaAudioProcessor::getRenderOversampling() const noexcept
{
    return (tolva::RenderOversampling) renderOversampling.load();
}

void TolvaAudioProcessor::storeRenderOversampling (tolva::RenderOversampling setting) noexcept
{
    renderOversampling.store (juce::jlimit (0, 2, (int) setting));
}

