#include "HostedPlugin.h"

#include <cstdlib>

namespace tolva::host
{
namespace
{
/** While it lives, HOME points at an empty folder, so the places under the user's home that a host
    searches by default hold nothing: an installed copy of the plug-in there would otherwise be
    found before the bundle under test. */
class EmptyHome
{
public:
    EmptyHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;

        // mkdtemp picks the name and makes the folder in one step, so test processes running side by
        // side are never handed the same one. Should it fail, HOME names no folder at all.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolva-host-home-XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);

        setenv ("HOME", folder != juce::File() ? folder.getFullPathName().toRawUTF8() : "/dev/null", 1);
    }

    ~EmptyHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        if (folder != juce::File())
            folder.deleteRecursively();
    }

private:
    juce::String previous;
    juce::File folder;
};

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

        {
            const EmptyHome emptyHome;
            format = std::make_unique<juce::LV2PluginFormat>();
        }

        // The scan of the bundle's folder makes its plug-ins known; the plug-in is then found by URI.
        const auto bundle = juce::File (TOLVA_LV2_BUNDLE);
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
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

bool HostedPlugin::runMessageLoopUntil (const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds && ! condition(); waited += 10)
        runMessageLoop (10);

    return condition();
}
}
