// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tolva::test
{
/** A mouse event at `position` in `component`'s coordinates, as the framework would deliver it
    from the main mouse source. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                             numberOfClicks, false);
}

inline juce::ModifierKeys leftButton (int extraFlags = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extraFlags);
}

inline juce::ModifierKeys rightButton()
{
    return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
}

/** Counts what a parameter tells the host: value changes and opened / closed gestures. */
struct ParameterSpy : juce::AudioProcessorParameter::Listener
{
    explicit ParameterSpy (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterSpy() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++valueChanges; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureBegins : gestureEnds); }

    juce::AudioProcessorParameter& parameter;
    int valueChanges = 0, gestureBegins = 0, gestureEnds = 0;
};

/** Paints a component and its children into a fresh image, over an opaque background, at `scale`. */
inline juce::Image paintComponent (juce::Component& component, float scale = 1.0f,
                                   juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

/** Largest difference of any channel between two colours. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

/** Writes the image as a PNG (for looking at what a widget draws). */
inline void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The entries of a menu in order: "Reset to default", "4x *" for a ticked item, "# When rendering" for a
    heading, "-" for a separator. */
inline juce::String describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.add (item.isSeparator ? juce::String ("-")
                   : item.isSectionHeader ? "# " + item.text
                                          : item.text + (item.isTicked ? " *" : ""));
    }
    return lines.joinIntoString (", ");
}

/** The first item of a menu with this text, or nullptr. */
inline const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

/** A host like a VST3 DAW that offers its own entries for every parameter: "Show Automation" and
    "Learn MIDI", each remembering which parameter it was offered for when picked. */
struct FakeHostContext : juce::AudioProcessorEditorHostContext
{
    struct Menu : juce::HostProvidedContextMenu
    {
        Menu (const FakeHostContext& h, const juce::AudioProcessorParameter* p) : host (h), parameter (p) {}

        juce::PopupMenu getEquivalentPopupMenu() const override
        {
            juce::PopupMenu menu;
            for (const auto* name : { "Show Automation", "Learn MIDI" })
                menu.addItem (name, [h = &host, p = parameter, name] { h->picked.push_back ({ p, name }); });
            return menu;
        }

        void showNativeMenu (juce::Point<int>) const override {}

        const FakeHostContext& host;
        const juce::AudioProcessorParameter* parameter;
    };

    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
    {
        asked.push_back (p);
        return std::make_unique<Menu> (*this, p);
    }

    mutable std::vector<const juce::AudioProcessorParameter*> asked;
    mutable std::vector<std::pair<const juce::AudioProcessorParameter*, juce::String>> picked;
};

/** The menu window open on the desktop, or nullptr. */
inline juce::Component* findOpenMenu()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}
}
