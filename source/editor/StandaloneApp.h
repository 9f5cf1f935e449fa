// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
class PropertiesFile;
class StandaloneFilterWindow;
}

namespace tolva
{
/** The standalone app: the framework's standalone window around the effect, as the framework's own
    app makes it, with its settings kept where Linux keeps a user's settings (StandaloneSettings)
    instead of the framework's fixed ~/.config. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    /** Opens the settings and the window. */
    void initialise (const juce::String& commandLine) override;

    /** Closes the window, which keeps the effect's state, then saves the settings. */
    void shutdown() override;

    /** Keeps the effect's state and quits once no dialog is left open. */
    void systemRequestedQuit() override;

private:
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace tolva
