#include "processor/TolvaAudioProcessor.h"

#include "editor/TolvaAudioProcessorEditor.h"

#include <cmath>


TolvaAudioProcessor::TolvaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier { "TOLVA" }, tolva::createParameterLayout())
{
    std::atomic<float>** const cached[] = { &driveParam,    &toneParam,   &heatParam, &crunchParam,   &biasParam,
                                            &lowCutParam,   &highCutParam, &mixParam, &outputParam,   &autoGainParam,
                                            &modelParam,    &oversamplingParam,       &bypassParam };
    for (size_t i = 0; i < std::size (cached); ++i)
        *cached[i] = apvts.getRawParameterValue (tolva::parameterIds[i]);

    for (auto& peak : inputPeaks)
        peak.store (0.0f);
    for (auto& peak : outputPeaks)
        peak.store (0.0f);
    saturationInputPeak.store (0.0f);
}

TolvaAudioProcessor::~TolvaAudioProcessor() = default;

const juce::String TolvaAudioProcessor::getName() const
{
    return "TOLVA";
}

void TolvaAudioProcessor::prepareToPlay (double, int) {}

void TolvaAudioProcessor::releaseResources() {}

void TolvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

double TolvaAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool TolvaAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TolvaAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* TolvaAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* TolvaAudioProcessor::createEditor()
{
    return new TolvaAudioProcessorEditor (*this);
}

bool TolvaAudioProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
bool TolvaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TolvaAudioProcessor();
}
