// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/StandaloneSettings.h"

#include "processor/AtomicFile.h"

namespace tolva
{
juce::PropertiesFile::Options StandaloneSettings::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TOLVA";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    // The framework writes through a temporary file of its own naming and leaves it behind when the
    // app dies at the wrong moment; this class writes instead, and schedules its own writes.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}

std::unique_ptr<StandaloneSettings> StandaloneSettings::open (const juce::File& file, const juce::File& earlier, int writeDelayMs)
{
    constexpr juce::int64 largestEarlierFile = 1 << 20;

    if (! file.exists())
    {
        // Whatever fails here leaves both files as they were, and the app starts from its defaults.
        juce::MemoryBlock content;
        if (readFileCapped (earlier, largestEarlierFile, content).wasOk() && createFolder (file.getParentDirectory()).wasOk())
            writeAtomically (file, [&content] (juce::OutputStream& out)
            {
                return out.write (content.getData(), content.getSize()) ? juce::Result::ok()
                                                                        : juce::Result::fail ("cannot write the settings");
            });
    }

    return std::make_unique<StandaloneSettings> (file, writeDelayMs);
}

StandaloneSettings::StandaloneSettings (const juce::File& settingsFile, int delayMs)
    : juce::PropertiesFile (settingsFile, options()), writeDelayMs (delayMs)
{
}

StandaloneSettings::~StandaloneSettings()
{
    writeLater.stopTimer();
    writeIfChanged();
}

void StandaloneSettings::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();
    writeLater.startTimer (writeDelayMs);
}

void StandaloneSettings::WriteLater::timerCallback()
{
    stopTimer();
    settings.writeIfChanged();
}

juce::Result StandaloneSettings::writeIfChanged()
{
    return needsToBeSaved() ? write() : juce::Result::ok();
}

juce::Result StandaloneSettings::write()
{
    const juce::ScopedLock held (getLock());
    writeLater.stopTimer();

    // The framework's own layout: one VALUE per property, a value that is XML (the audio device's
    // setup) as a child element, any other as an attribute.
    juce::XmlElement document ("PROPERTIES");
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", values.getAllKeys()[i]);

        if (auto element = juce::parseXML (values.getAllValues()[i]))
            entry->addChildElement (element.release());
        else
            entry->setAttribute ("val", values.getAllValues()[i]);
    }

    const auto& target = getFile();
    if (auto folder = createFolder (target.getParentDirectory()); folder.failed())
        return juce::Result::fail ("cannot make " + target.getParentDirectory().getFullPathName() + " ("
                                   + folder.getErrorMessage() + ")");

    const auto written = writeAtomically (target, [&document] (juce::OutputStream& out)
    {
        document.writeTo (out, {});
        return juce::Result::ok();
    });

    if (written.wasOk())
        setNeedsToBeSaved (false);
    return written;
}
} // namespace tolva
