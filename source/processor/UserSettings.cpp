// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/UserSettings.h"

#include "processor/AtomicFile.h"
#include "processor/XmlShape.h"

namespace tolva
{
namespace
{
    const juce::String rootTag { "TOLVASettings" };
    const juce::Identifier formatVersionAttribute { "formatVersion" };
    const juce::Identifier editorSizeAttribute { "editorSize" };
    constexpr int formatVersion = 1;

    std::unique_ptr<juce::XmlElement> emptySettings()
    {
        auto xml = std::make_unique<juce::XmlElement> (rootTag);
        xml->setAttribute (formatVersionAttribute, formatVersion);
        return xml;
    }

    /** The settings the file holds, or fresh empty ones when it holds none that can be read. */
    std::unique_ptr<juce::XmlElement> readSettings (const juce::File& file)
    {
        // A folder, a device or a pipe where the file should be is no settings file, nor is one
        // over the cap.
        juce::MemoryBlock contents;
        if (readFileCapped (file, UserSettings::maximumFileSize, contents).failed())
            return emptySettings();

        // A shape that sends the XML reader astray, or a value too long to be any, is junk too.
        const auto text = juce::MemoryInputStream (contents, false).readString();
        if (XmlShape().check (text).failed())
            return emptySettings();

        auto xml = juce::XmlDocument::parse (text);
        if (xml == nullptr || ! xml->hasTagName (rootTag))
            return emptySettings();

        return xml;
    }
}

UserSettings::UserSettings (juce::File settingsFile)
    : file (std::move (settingsFile)),
      settings (readSettings (file))
{
}

UserSettings::~UserSettings() = default;

std::optional<EditorSize> UserSettings::getEditorSize() const
{
    return EditorSize::fromText (settings->getStringAttribute (editorSizeAttribute));
}

void UserSettings::setEditorSize (EditorSize size)
{
    if (size.isValid())
        settings->setAttribute (editorSizeAttribute, size.toText());
}

juce::Result UserSettings::save() const
{
    const auto folder = file.getParentDirectory();
    if (const auto made = createFolder (folder); made.failed())
        return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + made.getErrorMessage());

    const auto text = settings->toString();
    return writeAtomically (file, [&text] (juce::OutputStream& out)
    {
        return out.writeText (text, false, false, "\n") ? juce::Result::ok() : juce::Result::fail ("cannot write the settings");
    });
}
}
