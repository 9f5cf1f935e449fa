// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/StandaloneApp.h"

#include "editor/QuitSignals.h"
#include "editor/StandaloneWindow.h"
#include "processor/StandaloneSettings.h"

#include <iostream>

namespace tolva
{
StandaloneApp::StandaloneApp() = default;

StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::initialise (const juce::String&)
{
    settings = StandaloneSettings::open();

    // As the framework's own app makes its window (the effect takes no MIDI, so none is opened),
    // with the settings owned here.
    window = std::make_unique<StandaloneWindow> (
        getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        settings.get());
    window->setVisible (true);

    // The handler only passes the signal on; the state is kept and the settings written here, on
    // the message thread, as when the window is closed.
    quitSignals = std::make_unique<QuitSignals> ([this] (int signal)
    {
        setApplicationReturnValue (128 + signal);
        systemRequestedQuit();
    });
}

void StandaloneApp::shutdown()
{
    quitSignals = nullptr;
    window = nullptr;

    if (settings != nullptr)
        if (const auto written = settings->writeIfChanged(); written.failed())
            std::cerr << "TOLVA: the settings could not be saved: " << written.getErrorMessage() << std::endl;
    settings = nullptr;
}

void StandaloneApp::systemRequestedQuit()
{
    if (window != nullptr)
        window->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}
} // namespace tolva

// The framework's standalone wrapper starts the app this gives (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new tolva::StandaloneApp();
}
