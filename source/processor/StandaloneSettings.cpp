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
    return options;
}

std::unique_ptr<juce::PropertiesFile> StandaloneSettings::open (const juce::File& file, const juce::File& earlier)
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

    return std::make_unique<juce::PropertiesFile> (file, options());
}
} // namespace tolva
