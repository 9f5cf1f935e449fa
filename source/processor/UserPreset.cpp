// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/UserPreset.h"

#include "processor/AtomicFile.h"
#include "processor/InputText.h"
#include "processor/ParameterLayout.h"
#include "processor/XmlShape.h"

#include <cmath>
#include <cstring>

namespace tolva
{
namespace
{
    const juce::String formatAttribute { "format" };
    const juce::String nameAttribute { "name" };

    // More tags than any preset has, and far fewer than could hurt the XML reader (see parse).
    constexpr int maximumMarkup = 100;

    // A file name holds at most 255 bytes, the extension included.
    constexpr int maximumNameBytes = 255 - 12;

    bool isControlCharacter (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
    }

    /** "12.34", "36", "-2.5": the value at the grid's two decimals, without trailing zeros. */
    juce::String plainNumber (float value)
    {
        auto text = juce::String (value, 2);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text == "-0" ? juce::String ("0") : text;
    }

    /** The band and stereo settings of a preset's root. Format 1 knew none, so its file is one band in
        L/R whatever it holds; otherwise each is read as the parameters are, and a missing one is at
        its default. */
    /** Reads every attribute of the file that names one of the values, as the editor's value field reads a
        typed value, limited to the range and put on the grid, as the parameter itself would; fails naming
        the first that cannot be read. Attributes that are missing keep the value they had. */
    template <typename Values>
    juce::Result readValues (const juce::XmlElement& xml, Values& values)
    {
        for (auto& [id, value] : values)
        {
            if (! xml.hasAttribute (id))
                continue;

            const auto* setting = UserPreset::parameterFor (id);
            const auto typed = xml.getStringAttribute (id);
            const auto read = valueFromTypedText (*setting, typed);
            if (! read.has_value())
                return juce::Result::fail (juce::String (id) + " " + InputText::quoted (typed) + " is not a value of " + setting->getName (64));

            value = setting->convertFrom0to1 (setting->convertTo0to1 (*read));
        }

        return juce::Result::ok();
    }
}

UserPreset::UserPreset() : values (defaultValues()) {}

UserPreset::UserPreset (const juce::String& presetName, const LoadedPreset::Values& presetValues, const juce::String& presetFolder)
    : name (presetName), folder (presetFolder), values (presetValues)
{
}

juce::String UserPreset::getReference() const
{
    return folder.isEmpty() ? name : folder + "/" + name;
}

UserPreset UserPreset::fromReference (const juce::String& reference, const LoadedPreset::Values& presetValues)
{
    if (! reference.containsChar ('/'))
        return { reference, presetValues };

    return { reference.fromFirstOccurrenceOf ("/", false, false), presetValues,
             reference.upToFirstOccurrenceOf ("/", false, false) };
}

const juce::RangedAudioParameter* UserPreset::parameterFor (const juce::String& id)
{
    // Made once, on first use; only their const members are called, from any thread.
    static const auto parameters = createParameters();

    for (const auto& parameter : parameters)
        if (parameter->getParameterID() == id)
            return parameter.get();

    return BandParameters::reference().find (id);
}

LoadedPreset::Values UserPreset::defaultValues()
{
    // Any program's values give the twelve IDs in their order.
    auto values = LoadedPreset::valuesOf (factoryPresets[0]);

    for (auto& [id, value] : values)
        if (const auto* parameter = parameterFor (id))
            value = parameter->convertFrom0to1 (parameter->getDefaultValue());

    return values;
}

juce::Result UserPreset::checkName (const juce::String& text)
{
    if (text.trim().isEmpty())
        return juce::Result::fail ("a preset needs a name");

    if (text == "." || text == "..")
        return juce::Result::fail (InputText::quoted (text) + " names a folder, not a preset");

    if (text.containsChar ('/'))
        return juce::Result::fail ("a preset name cannot contain \"/\"");

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControlCharacter (*p))
            return juce::Result::fail ("a preset name cannot contain control characters such as tabs or line breaks");

    // A NUL ends a juce::String's text, so it can only show as a shorter string: a caller holding
    // raw bytes checks for it before making one.
    if (text.length() > maximumNameLength)
        return juce::Result::fail ("a preset name can have at most " + juce::String (maximumNameLength)
                                   + " characters; this one has " + juce::String (text.length()));

    if ((int) text.getNumBytesAsUTF8() > maximumNameBytes)
        return juce::Result::fail ("a preset name must fit a file name, at most " + juce::String (maximumNameBytes)
                                   + " bytes of UTF-8; this one has " + juce::String ((int) text.getNumBytesAsUTF8()));

    return juce::Result::ok();
}

juce::String UserPreset::textFor (const juce::RangedAudioParameter& parameter, float value)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return value >= 0.5f ? "on" : "off";

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::jlimit (0, choice->choices.size() - 1, juce::roundToInt (value))];

    return plainNumber (value) + " " + unitOf (parameter);
}

juce::String UserPreset::toFileText() const
{
    juce::XmlElement root (rootTag);
    root.setAttribute (formatAttribute, formatVersion);
    root.setAttribute (nameAttribute, name);

    // In the order the host lists the parameters.
    for (const auto* id : parameterIds)
        for (const auto& [valueId, value] : values)
            if (juce::String (id) == valueId)
                if (const auto* parameter = parameterFor (id))
                    root.setAttribute (id, textFor (*parameter, value));

    for (const auto& [id, text] : bandTexts (bandValues))
        root.setAttribute (id, text);

    return root.toString (fileFormat());
}

std::vector<std::pair<juce::String, juce::String>> UserPreset::bandTexts (const BandParameters::Values& bandValues)
{
    std::vector<std::pair<juce::String, juce::String>> texts;

    for (const auto& [id, value] : bandValues)
    {
        const auto* setting = parameterFor (id);
        if (setting == nullptr || ! std::isfinite (value))
            continue;

        const auto defaultValue = setting->convertFrom0to1 (setting->getDefaultValue());
        const auto interval = setting->getNormalisableRange().interval;
        if (std::abs (value - defaultValue) > std::max (interval, 1.0e-6f) * 0.5f)
            texts.emplace_back (id, textFor (*setting, value));
    }

    return texts;
}

juce::Result UserPreset::parse (const juce::String& text, LoadedPreset::Values& valuesRead)
{
    auto bandValues = BandParameters::defaultValues();
    return parse (text, valuesRead, bandValues);
}

juce::Result UserPreset::parse (const juce::String& text, LoadedPreset::Values& valuesRead, BandParameters::Values& bandValuesRead)
{
    if (text.trim().isEmpty())
        return juce::Result::fail ("it is empty");

    // Two kinds of text send the framework's XML reader astray, and a preset has neither, so they
    // are refused before it sees them. An entity in a document type can make it copy text into
    // itself for ever, eating memory (a line of 30 characters does it); and it reads nested
    // elements by recursion, so some 30,000 of them, 200 kB, run it off its stack.
    int tags = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && tags <= maximumMarkup; ++p)
    {
        if (*p != '<')
            continue;

        ++tags;
        if (juce::String (p, 9).equalsIgnoreCase ("<!DOCTYPE"))
            return juce::Result::fail ("it is not a TOLVA preset (it has a document type)");
    }

    if (tags > maximumMarkup)
        return juce::Result::fail ("it is not a TOLVA preset (it has more than " + juce::String (maximumMarkup)
                                   + " tags)");

    // The other shapes that send the reader astray, and values too long to be any (see XmlShape).
    if (const auto shape = XmlShape().check (text); shape.failed())
        return shape;

    // The reader forgives a file that stops inside its last tag, which is how a file cut short
    // ends, and carries on past an entity it does not know: neither is a whole preset.
    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return juce::Result::fail (document.getLastParseError().isEmpty()
                                       ? juce::String ("it is not XML")
                                       : "it is not XML (" + InputText::excerpt (document.getLastParseError()) + ")");
    if (! text.trimEnd().endsWithChar ('>'))
        return juce::Result::fail ("it is not XML (it ends inside a tag: the file was cut short)");

    if (! xml->hasTagName (rootTag))
        return juce::Result::fail ("it is not a TOLVA preset (its root is <" + InputText::excerpt (xml->getTagName()) + ">)");

    const auto format = xml->getStringAttribute (formatAttribute).trim();
    if (format.isEmpty())
        return juce::Result::fail ("it has no format version");
    if (! format.containsOnly ("0123456789") || format.length() > 9 || format.getIntValue() < 1)
        return juce::Result::fail ("its format version " + InputText::quoted (format) + " is not a whole number from 1");

    auto values = defaultValues();
    if (auto read = readValues (*xml, values); read.failed())
        return read;

    // Format 1 had no bands: such a file is one band in L/R whatever else it holds.
    auto bandValues = BandParameters::defaultValues();
    if (format.getIntValue() >= 2)
        if (auto read = readValues (*xml, bandValues); read.failed())
            return read;

    valuesRead = values;
    bandValuesRead = bandValues;
    return juce::Result::ok();
}

juce::Result UserPreset::readText (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock contents;
    if (auto read = readFileCapped (file, maximumFileSize, contents); read.failed())
        return read;

    const auto* bytes = static_cast<const char*> (contents.getData());
    auto size = contents.getSize();

    // Some editors begin a UTF-8 file with a byte order mark.
    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
        bytes += 3, size -= 3;

    if (size > 0 && std::memchr (bytes, 0, size) != nullptr)
        return juce::Result::fail ("it is not XML (it holds binary data)");

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return juce::Result::fail ("it is not XML (it is not UTF-8 text)");

    text = juce::String::fromUTF8 (bytes, (int) size);
    return juce::Result::ok();
}

juce::Result UserPreset::readFile (const juce::File& file, UserPreset& preset)
{
    juce::String text;
    if (auto read = readText (file, text); read.failed())
        return read;

    LoadedPreset::Values values;
    BandParameters::Values bandValues;
    if (auto parsed = parse (text, values, bandValues); parsed.failed())
        return parsed;

    preset.name = nameOf (file);
    preset.values = values;
    preset.bandValues = bandValues;
    return juce::Result::ok();
}

juce::String UserPreset::nameOf (const juce::File& file)
{
    const auto fileName = file.getFileName();
    const auto extension = juce::String (fileExtension);
    return fileName.endsWithIgnoreCase (extension) ? fileName.dropLastCharacters (extension.length()) : fileName;
}

juce::XmlElement::TextFormat UserPreset::fileFormat()
{
    // A line wrap of 0 puts every attribute after the first on a line of its own.
    auto format = juce::XmlElement::TextFormat();
    format.lineWrapLength = 0;
    return format;
}
}
