// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
}
