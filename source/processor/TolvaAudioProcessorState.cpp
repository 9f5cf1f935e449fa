// SPDX-License-Identifier: GPL-3.0-or-later
// Programs, saved state and the A/B compare snapshots of the processor.
#include "processor/TolvaAudioProcessor.h"

#include "processor/PresetStore.h"
#include "processor/XmlShape.h"

#include <cmath>

namespace
{
const juce::Identifier stateType { "TOLVA" };
const juce::Identifier programProperty { "program" };
const juce::Identifier baseProperty { "base" };
const juce::String baseDefault { "default" };
const juce::String baseProgram { "program" };
const juce::String baseUser { "user" };
const juce::Identifier presetProperty { "preset" };
const juce::Identifier renderOversamplingProperty { "renderOversampling" };
const juce::Identifier antiAliasingProperty { "antiAliasing" };
const juce::String antiAliasingOn { "on" };
const juce::String antiAliasingOff { "off" };
const juce::Identifier editorSizeProperty { "editorSize" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

/** Gives every value in the tree that is not a finite number its parameter's default, and drops such a value
    where no parameter has its id. A host can leave a NaN on a parameter, which the framework's range limiting
    lets through: loaded, it would poison the audio path, and written out it is no number a state can hold.
    The framework reads any child with a known "id" as that parameter, whatever the child's type, so every
    child is checked. */
void replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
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
}

/** The XML a host's state holds, read as the framework's binary wrapper is read (a magic number, the
    text's length, the text), but only when XmlShape passes the text: a host hands over whatever the
    project file holds, and a real state is small (a root with a few attributes and 13 PARAM
    children), so anything of another shape is junk and changes nothing. */
std::unique_ptr<juce::XmlElement> stateXmlFrom (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, stringLength));

    tolva::XmlShape shape;
    shape.maximumTags = 200;
    shape.maximumAttributes = 200;
    if (shape.check (text).failed())
        return {};

    return juce::parseXML (text);
}

/** The program a saved state or a compare slot names, limited to the factory programs (0 when it names none). */
int programIn (const juce::ValueTree& state)
{
    return juce::jlimit (0, tolva::numFactoryPresets - 1, (int) state.getProperty (programProperty, 0));
}

/** The render setting a saved state or a compare slot holds: "Same" when it holds none it knows. */
tolva::RenderOversampling renderOversamplingIn (const juce::ValueTree& state)
{
    return tolva::renderOversamplingFromText (state.getProperty (renderOversamplingProperty).toString());
}

/** Alias suppression as a saved state or a compare slot holds it. A state without it was saved before
    suppression existed and loads it off, so it sounds as it did; a value it does not know reads "on". */
bool antiAliasingIn (const juce::ValueTree& state)
{
    if (! state.hasProperty (antiAliasingProperty))
        return false;
    return state.getProperty (antiAliasingProperty).toString() != antiAliasingOff;
}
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

    setUserOrigin (std::nullopt);
    defaultsLoaded.store (false);

    applyPresetValues (tolva::LoadedPreset::valuesOf (tolva::factoryPresets[index]));

    // A factory program is a whole single-band sound: one band, in L/R, every band setting at its default.
    bandParameters.setValues (tolva::BandParameters::defaultValues());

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

tolva::LoadedPreset TolvaAudioProcessor::getLoadedPreset() const
{
    if (const auto origin = getUserOrigin())
        return tolva::LoadedPreset::user (origin->reference, origin->values, origin->bandValues);

    return defaultsLoaded.load() ? tolva::LoadedPreset::defaults() : tolva::LoadedPreset::program (currentProgram.load());
}

juce::String TolvaAudioProcessor::describeLoadedPreset()
{
    return getLoadedPreset().describe (apvts, bandParameters);
}

void TolvaAudioProcessor::selectProgram (int index)
{
    setCurrentProgram (index);
}

void TolvaAudioProcessor::loadUserPreset (const tolva::UserPreset& preset)
{
    setUserOrigin (UserOrigin { preset.getReference(), preset.values, preset.bandValues });
    defaultsLoaded.store (false);

    applyPresetValues (preset.values);
    bandParameters.setValues (preset.bandValues);

    // The program number stays, so the host hears only of the values, and that the state holds
    // another preset's name, which a project saves.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void TolvaAudioProcessor::setLoadedUserPreset (const juce::String& reference,
                                               const std::optional<tolva::LoadedPreset::Values>& values,
                                               const std::optional<tolva::BandParameters::Values>& bandValues)
{
    setUserOrigin (UserOrigin { reference, values, bandValues.value_or (bandParameters.getValues()) });
    defaultsLoaded.store (false);
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

tolva::LoadedPreset::Values TolvaAudioProcessor::getPresetValues() const noexcept
{
    // Any program's values give the twelve IDs in their order.
    auto values = tolva::LoadedPreset::valuesOf (tolva::factoryPresets[0]);
    for (auto& [id, value] : values)
        value = readParameterSafely (id);
    return values;
}

void TolvaAudioProcessor::applyPresetValues (const tolva::LoadedPreset::Values& values)
{
    for (const auto& [id, value] : values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::optional<TolvaAudioProcessor::UserOrigin> TolvaAudioProcessor::getUserOrigin() const
{
    const std::lock_guard<std::mutex> held (userOriginLock);
    return userOrigin;
}

void TolvaAudioProcessor::setUserOrigin (const std::optional<UserOrigin>& origin)
{
    const std::lock_guard<std::mutex> held (userOriginLock);
    userOrigin = origin;
}

//==============================================================================
void TolvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A NaN saved would load as the default anyway; it is saved as the default, as a number.
    auto state = copyLiveState();
    replaceNonFiniteValues (state, apvts);

    // The window's size goes with the saved state only: a compare slot holds settings, not windows.
    if (const auto size = getEditorSize())
        state.setProperty (editorSizeProperty, size->toText(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TolvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = stateXmlFrom (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    // Rebuilt under the canonical type, so a state saved as "tolva" is saved as "TOLVA" from now on.
    juce::ValueTree tree { stateType };
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    replaceNonFiniteValues (tree, apvts);

    const auto program = programIn (tree);
    currentProgram.exchange (program);

    // Loading the state is no change of it: the host is not told of the band settings one by one.
    struct Loading
    {
        std::atomic<int>& count;
        explicit Loading (std::atomic<int>& c) : count (c) { ++count; }
        ~Loading() { --count; }
    } loading { loadingState };

    // A state saved before bands existed holds none of their settings: one band in L/R, the chain as it was.
    bandParameters.setValues (tolva::BandParameters::readFrom (tree));
    bandParameters.clearSolos();

    // A state saved before the render setting existed, or holding a value it does not know, renders at "Same".
    storeRenderOversampling (renderOversamplingIn (tree));
    antiAliasing.store (antiAliasingIn (tree));

    // A state saved before the size was kept, or holding one the window cannot take, opens a new
    // instance's editor at the design size, as it always did; an instance that has a size keeps it.
    // The size is no setting: it stays off the live tree, so no compare slot takes it up.
    if (const auto size = tolva::EditorSize::fromText (tree.getProperty (editorSizeProperty).toString()))
        setEditorSize (*size);
    else if (! getEditorSize())
        setEditorSize (tolva::EditorSize {});
    tree.removeProperty (editorSizeProperty, nullptr);

    const auto base = tree.getProperty (baseProperty).toString();
    const auto presetReference = tree.getProperty (presetProperty).toString();
    replaceLiveState (tree);

    // A user preset's name comes back whatever has become of its file; its values are compared
    // with what the file holds now, so a preset deleted or changed since shows as edited.
    if (base == baseUser && presetReference.isNotEmpty())
    {
        std::optional<tolva::LoadedPreset::Values> values;
        auto bandValues = tolva::BandParameters::defaultValues();
        if (tolva::UserPreset preset; tolva::PresetStore().find (presetReference, preset).wasOk())
        {
            values = preset.values;
            bandValues = preset.bandValues;
        }

        setUserOrigin (UserOrigin { presetReference, values, bandValues });
        defaultsLoaded.store (false);
        return;
    }

    setUserOrigin (std::nullopt);

    // A state saved before the origin was recorded: the defaults, if that is what its values are
    // and not its program's.
    if (base == baseDefault || base == baseProgram)
        defaultsLoaded.store (base == baseDefault);
    else
        defaultsLoaded.store (! tolva::LoadedPreset::program (program).matches (apvts)
                              && tolva::LoadedPreset::defaults().matches (apvts));
}

juce::ValueTree TolvaAudioProcessor::copyLiveState()
{
    auto state = apvts.copyState();
    state.setProperty (programProperty, currentProgram.load(), nullptr);
    if (const auto origin = getUserOrigin())
    {
        state.setProperty (baseProperty, baseUser, nullptr);
        state.setProperty (presetProperty, origin->reference, nullptr);
    }
    else
    {
        state.setProperty (baseProperty, defaultsLoaded.load() ? baseDefault : baseProgram, nullptr);
        state.removeProperty (presetProperty, nullptr);
    }

    state.setProperty (renderOversamplingProperty, tolva::toText (getRenderOversampling()), nullptr);
    state.setProperty (antiAliasingProperty, getAntiAliasing() ? antiAliasingOn : antiAliasingOff, nullptr);
    bandParameters.writeTo (state);
    return state;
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

    // Each slot keeps the program its settings came from, so the preset box names them again, and
    // the render setting and alias suppression, which are part of a setting like the parameters.
    compareSlots[currentCompareSlot] = copyLiveState();
    compareOrigins[currentCompareSlot] = getUserOrigin();

    if (const auto& target = compareSlots[slot]; target.isValid())
    {
        const auto program = programIn (target);
        const auto programBefore = currentProgram.exchange (program);
        setUserOrigin (compareOrigins[slot]);
        defaultsLoaded.store (target.getProperty (baseProperty).toString() == baseDefault);
        setRenderOversampling (renderOversamplingIn (target));
        setAntiAliasing (antiAliasingIn (target));
        bandParameters.setValues (tolva::BandParameters::readFrom (target));
        replaceLiveState (target.createCopy());

        // The host shows the program too, so it hears when the slot brings back another one.
        if (program != programBefore)
            updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }

    currentCompareSlot = slot;
}

//==============================================================================
std::optional<tolva::EditorSize> TolvaAudioProcessor::getEditorSize() const noexcept
{
    const auto packed = editorSize.load();
    if (packed == 0)
        return {};

    return tolva::EditorSize { (int) (packed >> 16), (int) (packed & 0xffffu) };
}

void TolvaAudioProcessor::setEditorSize (tolva::EditorSize size) noexcept
{
    if (size.isValid())
        editorSize.store (((std::uint32_t) size.width << 16) | (std::uint32_t) size.height);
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


//==============================================================================
void TolvaAudioProcessor::setAntiAliasing (bool on)
{
    if (antiAliasing.exchange (on) == on)
        return;

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

bool TolvaAudioProcessor::getAntiAliasing() const noexcept
{
    return antiAliasing.load();
}
