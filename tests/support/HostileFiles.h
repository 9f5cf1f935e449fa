// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tolva::test
{
/** Where a hostile shape sits in one reader's own file: the root element a good file of that kind
    has, the attributes it starts with, and what carries a value (an attribute of the root, or of a
    child element, as a host state keeps its parameters). */
struct HostileFrame
{
    juce::String root;           // "TolvaPreset"
    juce::String attributes;     // "format=\"1\"", or empty
    juce::String valueElement;   // empty: the value is the root's; else a child's tag and first attributes
    juce::String valueName;      // the attribute that holds the value
};

/** One hostile file: which shape it is, what it is in a few words, and its whole text. */
struct HostileFile
{
    juce::String kind;           // the shape, whatever its size: "digits"
    juce::String what;           // "a 900,000-digit number"
    juce::String text;
    juce::String value;          // for a file whose value carries the attack, that value; else empty
};

/** The preset file's frame, a host state's, the user settings' and the standalone app's. */
inline HostileFrame presetFrame() { return { "TolvaPreset", "format=\"1\"", {}, "drive" }; }
inline HostileFrame stateFrame() { return { "TOLVA", "program=\"1\"", "PARAM id=\"drive\"", "value" }; }
inline HostileFrame settingsFrame() { return { "TOLVASettings", "formatVersion=\"1\"", {}, "editorSize" }; }
inline HostileFrame standaloneFrame() { return { "PROPERTIES", {}, "VALUE name=\"windowX\"", "val" }; }

/** Every shape that sends an XML reader astray or makes a value reader slow, made in code in the
    frame of one kind of file. Each is under 1 MiB, the most any reader takes; a reader that takes
    less (the user settings take 64 kB) gets the same shapes scaled down to fit under its `cap`, so
    they reach its XML reader instead of being refused for their size. */
inline std::vector<HostileFile> hostileFiles (const HostileFrame& frame, int cap = 1 << 20)
{
    const auto count = [cap] (int atOneMiB) { return juce::jmax (1, (int) ((juce::int64) atOneMiB * cap / (1 << 20))); };
    const auto repeated = [] (const char* piece, int times) { return juce::String::repeatedString (piece, times); };
    const auto number = [] (int n)
    {
        auto text = juce::String (n);
        for (auto i = text.length() - 3; i > 0; i -= 3)
            text = text.substring (0, i) + "," + text.substring (i);
        return text;
    };

    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const auto rootStart = "<" + frame.root + (frame.attributes.isEmpty() ? juce::String() : " " + frame.attributes);
    const auto open = header + rootStart + ">";
    const auto close = "</" + frame.root + ">\n";

    const auto withValue = [&] (const juce::String& value)
    {
        const auto attribute = frame.valueName + "=\"" + value + "\"";
        if (frame.valueElement.isEmpty())
            return header + rootStart + " " + attribute + "/>\n";
        return open + "<" + frame.valueElement + " " + attribute + "/>" + close;
    };

    std::vector<HostileFile> files;
    const auto addValue = [&] (const char* kind, const juce::String& what, const juce::String& value)
    {
        files.push_back ({ kind, what, withValue (value), value });
    };
    const auto add = [&] (const char* kind, const juce::String& what, const juce::String& text)
    {
        files.push_back ({ kind, what, text, {} });
    };

    const auto levels = count (140000), openLevels = count (300000), attributes = count (60000), digits = count (900000),
               instructions = count (400000), closedInstructions = count (260000), references = count (150000);

    juce::MemoryOutputStream manyAttributes;
    manyAttributes << header << rootStart;
    for (int i = 0; i < attributes; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << "/>\n";

    add ("nesting", "deep nesting (" + number (levels) + " levels)", open + repeated ("<a>", levels) + repeated ("</a>", levels) + close);
    add ("unclosed", "unclosed nesting (" + number (openLevels) + " levels)", open + repeated ("<a>", openLevels));
    add ("attributes", number (attributes) + " attributes", manyAttributes.toString());
    addValue ("digits", "a " + number (digits) + "-digit number", repeated ("7", digits));
    addValue ("fraction", "a " + number (digits) + "-digit fraction", "0." + repeated ("3", digits));
    addValue ("spaces", number (digits) + " spaces before a number", repeated (" ", digits) + "12");
    add ("name", "a " + number (digits) + "-letter name", header + rootStart + " " + repeated ("n", digits) + "=\"1\"/>\n");
    addValue ("letters", "a " + number (digits) + "-letter value", repeated ("n", digits));
    add ("comment", "an unclosed comment", open + "<!--" + repeated ("x", digits));
    add ("cdata", "an unclosed CDATA section", open + "<![CDATA[" + repeated ("x", digits));
    add ("instructions", number (instructions) + " processing instructions", open + repeated ("<?", instructions));
    add ("closedInstructions", number (closedInstructions) + " closed processing instructions",
         open + repeated ("<?" "?>", closedInstructions) + close);
    add ("instructionText", "a processing instruction before text", open + "<?p?>x" + close);
    addValue ("references", number (references) + " character references", repeated ("&#x39;", references));
    add ("endTag", "an end tag never closed, 90 deep", open + repeated ("<a>", 90) + "</" + repeated ("x", digits));
    add ("entity", "an entity that expands for ever",
         header + "<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]>" + rootStart + " " + frame.valueName + "=\"&a;\"/>\n");
    return files;
}

/** A host state: the framework's binary wrapper (a magic number, the text's length) around XML text. */
inline juce::MemoryBlock stateBlob (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}
}
