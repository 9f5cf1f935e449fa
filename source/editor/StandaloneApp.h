// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolva
{
class QuitSignals;
class StandaloneSettings;
class StandaloneWindow;

/** The standalone app: the framework's standalone window around the effect, as the framework's own
    app makes it, with its settings kept where Linux keeps a user's settings (StandaloneSettings)
    instead of the framework's fixed ~/.config, and the keyboard left to the editor (StandaloneWindow).
    SIGTERM, SIGINT and SIGHUP end it as closing its window does: the effect's state is kept and the
    settings are written (QuitSignals); the exit status is then 128 plus the signal's number. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    /** Opens the settings and the window, and starts listening for the signals. */
    void initialise (const juce::String& commandLine) override;

    /** Closes the window, which keeps the effect's state, then writes the settings. */
    void shutdown() override;

    /** Keeps the effect's state and quits once no dialog is left open. */
    void systemRequestedQuit() override;

private:
    std::unique_ptr<StandaloneSettings> settings;
    std::unique_ptr<StandaloneWindow> window;
    std::unique_ptr<QuitSignals> quitSignals;
};
} // namespace tolva
