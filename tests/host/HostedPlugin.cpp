// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostedPlugin.h"

#include <cstdlib>

namespace tolva::host
{
/** A home folder of the plug-in's own for the LV2 host: its ~/.lv2 holds nothing but a link to the
    bundle under test. The host scans its search path once, as it is made, and finds the plug-in
    there; a second scan would load the plug-in classes of every bundle on the machine again, and
    the LV2 library leaks each class it already knows (lilv_plugin_class_new in
    lilv_world_load_all), so the tests would depend on what else is installed. The folder lives as
    long as the plug-in, which is loaded from it. */
class Lv2Home
{
public:
    Lv2Home()
    {
        // mkdtemp picks the name and makes the folder in one step, so test processes running side by
        // side are never handed the same one.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolva-host-home-XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) == nullptr)
            return;

        folder = juce::File (pattern);
        const auto plugins = folder.getChildFile (".lv2");
        const auto bundle = juce::File (TOLVA_LV2_BUNDLE);

        if (! plugins.createDirectory() || ! bundle.createSymbolicLink (plugins.getChildFile (bundle.getFileName()), false))
            folder.deleteRecursively(), folder = juce::File();
    }

    ~Lv2Home()
    {
        // The link is removed, never followed: the bundle it names is the build's.
        if (folder != juce::File())
            folder.deleteRecursively (false);
    }

    bool isReady() const { return folder != juce::File(); }

    /** Makes the LV2 host with HOME pointing here, so the one place under a home it searches is
        this folder's .lv2; HOME is restored at once. */
    std::unique_ptr<juce::AudioPluginFormat> makeFormat() const
    {
        const auto* home = std::getenv ("HOME");
        const juce::String previous = home != nullptr ? home : "";

        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        auto format = std::make_unique<juce::LV2PluginFormat>();

        if (home != nullptr)
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        return format;
    }

private:
    juce::File folder;
};

namespace
{
/** The system-wide places the LV2 host always searches; a TOLVA.lv2 there would shadow ours. */
juce::String findShadowingLv2Bundle()
{
    for (const auto* folder : { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" })
    {
        const auto bundle = juce::File (folder).getChildFile ("TOLVA.lv2");

        if (bundle.exists())
            return bundle.getFullPathName();
    }

    return {};
}
}

juce::String formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

HostedPlugin::HostedPlugin (Format pluginFormat)
{
    juce::String identifier;

    if (pluginFormat == Format::vst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        identifier = TOLVA_VST3_BUNDLE;
    }
    else
    {
        if (const auto shadow = findShadowingLv2Bundle(); shadow.isNotEmpty())
        {
            error = "an installed " + shadow + " would be found instead of the bundle under test";
            return;
        }

        lv2Home = std::make_shared<Lv2Home>();
        if (! lv2Home->isReady())
        {
            error = "could not make a home folder for the LV2 host";
            return;
        }

        // The host's own scan, as it is made, makes the bundle known; the plug-in is found by URI.
        format = lv2Home->makeFormat();
        identifier = TOLVA_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);

    if (found.size() != 1)
    {
        error = formatName (pluginFormat) + " scan of " + identifier + " found " + juce::String (found.size()) + " plug-ins";
        return;
    }

    description = *found.getFirst();
    instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);

    // JUCE's LV2 host sets every control port back to its default when it prepares, so values
    // set before the first prepareToPlay would be lost: the instance starts prepared.
    if (instance != nullptr)
    {
        instance->addListener (&refreshCounter);
        prepare();
    }
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
    {
        release();
        instance->removeListener (&refreshCounter);
    }

    instance.reset();
    format.reset();
    lv2Home.reset();
}

void HostedPlugin::prepare()
{
    if (prepared)
        return;

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    prepared = true;
}

void HostedPlugin::release()
{
    if (! prepared)
        return;

    instance->releaseResources();
    prepared = false;
}

void HostedPlugin::processSilence (int numSamples)
{
    prepare();
    juce::AudioBuffer<float> buffer (juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                     numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
}

void HostedPlugin::selectProgram (int index)
{
    const auto refreshesBefore = hostRefreshes();
    instance->setCurrentProgram (index);
    processSilence();

    if (dynamic_cast<juce::VST3PluginFormat*> (format.get()) != nullptr)
        runMessageLoopUntil ([&] { return hostRefreshes() > refreshesBefore; });

    runMessageLoop (20);
}

void HostedPlugin::prepareFor (bool offline)
{
    release();
    instance->setNonRealtime (offline);
    prepare();
    runMessageLoop (50);
}

namespace
{
/** The plug-in's state block (the framework's binary XML) with one root attribute set, and any
    bytes that a wrapper keeps after it left as they were; empty when `block` holds no TOLVA state. */
juce::MemoryBlock withRootAttribute (const juce::MemoryBlock& block, const juce::String& attribute, const juce::String& value)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr || ! xml->hasTagName ("TOLVA"))
        return {};

    xml->setAttribute (attribute, value);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);

    // The framework's block: a magic number, the text's length, the text and a terminating zero.
    const auto used = (size_t) 9 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    if (used < block.getSize())
        edited.append (static_cast<const char*> (block.getData()) + used, block.getSize() - used);

    return edited;
}

/** Calls found (start, end, decoded) for each token of `text` in the framework's base-64 form, in order,
    until it returns true; true when one did. */
template <typename Found>
bool findBase64Token (const juce::String& text, Found&& found)
{
    const juce::String tokenCharacters ("0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+");

    for (int start = 0; start < text.length();)
    {
        if (! tokenCharacters.containsChar (text[start]))
        {
            ++start;
            continue;
        }

        auto end = start;
        while (end < text.length() && tokenCharacters.containsChar (text[end]))
            ++end;

        juce::MemoryBlock decoded;
        if (const auto token = text.substring (start, end); token.containsChar ('.') && decoded.fromBase64Encoding (token))
            if (found (start, end, decoded))
                return true;

        start = end;
    }

    return false;
}

/** TOLVA's own state in what a host saved: the first token of `text` in the framework's base-64
    form that decodes to it. */
std::unique_ptr<juce::XmlElement> findPluginState (const juce::String& text)
{
    std::unique_ptr<juce::XmlElement> state;
    findBase64Token (text, [&] (int, int, const juce::MemoryBlock& decoded)
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (decoded.getData(), (int) decoded.getSize()); xml != nullptr && xml->hasTagName ("TOLVA"))
            state = std::move (xml);

        return state != nullptr;
    });
    return state;
}

/** `text` with the first token in the framework's base-64 form that decodes to a TOLVA state
    replaced by the edited state. */
bool replacePluginState (juce::String& text, const juce::String& attribute, const juce::String& value)
{
    return findBase64Token (text, [&] (int start, int end, const juce::MemoryBlock& decoded)
    {
        const auto edited = withRootAttribute (decoded, attribute, value);
        if (edited.getSize() == 0)
            return false;

        text = text.replaceSection (start, end - start, edited.toBase64Encoding());
        return true;
    });
}
}

bool HostedPlugin::loadStateWith (const juce::String& attribute, const juce::String& value)
{
    // JUCE's VST3 host saves an XML element, in its binary form, whose "IComponent" text is the
    // plug-in's state; its LV2 host saves the state as Turtle text with the plug-in's state as a
    // string. Both carry TOLVA's block in the framework's base-64 form.
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    juce::MemoryBlock edited;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
    {
        for (auto* child : xml->getChildIterator())
        {
            auto text = child->getAllSubText();
            if (replacePluginState (text, attribute, value))
            {
                child->deleteAllTextElements();
                child->addTextElement (text);
                juce::AudioProcessor::copyXmlToBinary (*xml, edited);
                break;
            }
        }
    }
    else
    {
        auto text = saved.toString();
        if (replacePluginState (text, attribute, value))
            edited.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    if (edited.getSize() == 0)
        return false;

    instance->setStateInformation (edited.getData(), (int) edited.getSize());
    runMessageLoop (50);
    return true;
}

juce::String HostedPlugin::savedStateAttribute (const juce::String& attribute) const
{
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    std::unique_ptr<juce::XmlElement> state;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
    {
        for (auto* child : xml->getChildIterator())
            if (state == nullptr)
                state = findPluginState (child->getAllSubText());
    }
    else
    {
        state = findPluginState (saved.toString());
    }

    return state == nullptr ? juce::String ("(no TOLVA state)") : state->getStringAttribute (attribute, "(none)");
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& name) const
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}

void HostedPlugin::runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void HostedPlugin::closeEditor (std::unique_ptr<juce::AudioProcessorEditor> editor)
{
    if (editor == nullptr)
        return;

    editor->setVisible (false);
    runMessageLoop (150);
    editor.reset();
}

bool HostedPlugin::runMessageLoopUntil (const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds && ! condition(); waited += 10)
        runMessageLoop (10);

    return condition();
}
}
