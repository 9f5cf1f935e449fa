// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/StandaloneSettings.h"

#include "processor/AtomicFile.h"
#include "processor/XmlShape.h"

#include <cstring>

namespace tolva
{
namespace
{
    constexpr juce::int64 largestFile = 1 << 20;

    /** Ok when the framework's properties file may read these bytes: XML in UTF-8 of a shape its
        XML reader reads quickly (XmlShape). The framework also reads a binary form, plain or
        compressed, which the app never writes: a compressed one can unpack to any size. */
    juce::Result checkContent (const juce::MemoryBlock& content)
    {
        const auto* bytes = static_cast<const char*> (content.getData());
        auto size = content.getSize();

        if (size >= 4 && (std::memcmp (bytes, "PROP", 4) == 0 || std::memcmp (bytes, "CPRP", 4) == 0))
            return juce::Result::fail ("it is in the binary form");

        if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
            bytes += 3, size -= 3;

        if (size > 0 && (std::memchr (bytes, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size)))
            return juce::Result::fail ("it is not UTF-8 text");

        // The app keeps the effect's state as one value, a few kB of base64 (the state itself is
        // judged when it is loaded); every other value is held to the usual bound.
        XmlShape shape;
        shape.maximumTags = 1000;
        shape.maximumAttributes = 1000;
        shape.maximumPlainValueLength = 64 * 1024;
        return shape.check (juce::String::fromUTF8 (bytes, (int) size));
    }
}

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
    if (! file.exists())
    {
        // Whatever fails here leaves both files as they were, and the app starts from its defaults.
        juce::MemoryBlock content;
        if (readFileCapped (earlier, largestFile, content).wasOk() && checkContent (content).wasOk()
            && createFolder (file.getParentDirectory()).wasOk())
            writeAtomically (file, [&content] (juce::OutputStream& out)
            {
                return out.write (content.getData(), content.getSize()) ? juce::Result::ok()
                                                                        : juce::Result::fail ("cannot write the settings");
            });
    }

    // A file the framework must not read (see checkContent), or one that cannot be read as a file
    // (a pipe would be waited on), gives settings of no file: the app starts from its defaults,
    // and the file stays as it is, never written over.
    if (file.exists())
    {
        juce::MemoryBlock content;
        if (readFileCapped (file, largestFile, content).failed() || checkContent (content).failed())
            return std::make_unique<StandaloneSettings> (juce::File(), writeDelayMs);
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

    // Settings of no file (the file there was refused) write nothing.
    const auto& target = getFile();
    if (target == juce::File())
        return juce::Result::fail ("the settings file was left as it was: it could not be read");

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
