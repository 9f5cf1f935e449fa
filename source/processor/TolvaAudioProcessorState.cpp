// Programs, saved state and the A/B compare snapshots of the processor.
#include "processor/TolvaAudioProcessor.h"

#include <cmath>

namespace
{
const juce::Identifier stateType { "TOLVA" };
const juce::Identifier programProperty { "program" };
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

    // The host is told that all values changed, whoever selected the program: the host itself, the
    // editor or the tool. VST3 hosts built on JUCE refresh their own copies of the values only then.
    // The framework's VST3 wrapper sends that restart only while its program parameter still shows
    // the old number, so this comes before it updates the program parameter, and the wrapper's own
    // update of that parameter does not come back here.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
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
}

//==============================================================================
void TolvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (programProperty, currentProgram.load(), nullptr);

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

    replaceLiveState (tree);
}

void TolvaAudioProcessor::replaceLiveState (const juce::ValueTree& tree)
{
    apvts.replaceState (tree);

    // replaceState tells the host only of the parameters whose real value changes. A host may have left
    // a switch or a choice between its steps (0.6 on "Auto Gain", which reads as on): when the state's
    // value is the step it already reads as, the switch would keep 0.6, and a host that keeps its own
    // copy of the values (LV2's, or a VST3 host reading the switch back) would go on showing 0.6, or
    // 0.3 on a choice, whose own value is always on its step. So every stepped parameter is set to its
    // step and the host hears of it, changed or not. A continuous parameter always holds a value on its
    // grid, and the host's copy is at most a rounding away from it.
    for (const auto* id : tolva::parameterIds)
    {
        auto* parameter = apvts.getParameter (id);
        if (parameter == nullptr || ! parameter->isDiscrete())
            continue;

        const auto step = parameter->convertTo0to1 (apvts.getRawParameterValue (id)->load());
        if (std::isfinite (step))
            parameter->setValueNotifyingHost (step);
    }
}

//==============================================================================
void TolvaAudioProcessor::switchCompareSlot (int slot)
{
    slot = juce::jlimit (0, 1, slot);
    if (slot == currentCompareSlot)
        return;

    compareSlots[currentCompareSlot] = apvts.copyState();

    if (compareSlots[slot].isValid())
        replaceLiveState (compareSlots[slot].createCopy());

    currentCompareSlot = slot;
}

