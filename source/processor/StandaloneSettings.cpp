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
    return options;
}

std::unique_ptr<juce::PropertiesFile> StandaloneSettings::open (const juce::File& file, const juce::File& earlier)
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
    // and the file stays as it is.
    if (file.exists())
    {
        juce::MemoryBlock content;
        if (readFileCapped (file, largestFile, content).failed() || checkContent (content).failed())
            return std::make_unique<juce::PropertiesFile> (juce::File(), options());
    }

    return std::make_unique<juce::PropertiesFile> (file, options());
}
} // namespace tolva
