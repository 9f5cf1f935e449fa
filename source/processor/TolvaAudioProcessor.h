#pragma once

#include "processor/FactoryPresets.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** TOLVA's one processor: parameters, programs, saved state, A/B compare, and the signal chain. */
class TolvaAudioProcessor : public juce::AudioProcessor
{
public:
    TolvaAudioProcessor();
    ~TolvaAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Selects a program on behalf of the editor or a tool, and tells the host that it changed. */
    void selectProgram (int index);

    /** Flips the A/B compare slot (message thread): the live settings go into the slot being left. */
    void switchCompareSlot (int slot);

    juce::AudioProcessorValueTreeState apvts;

    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* toneParam = nullptr;
    std::atomic<float>* heatParam = nullptr;
    std::atomic<float>* crunchParam = nullptr;
    std::atomic<float>* biasParam = nullptr;
    std::atomic<float>* lowCutParam = nullptr;
    std::atomic<float>* highCutParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* autoGainParam = nullptr;
    std::atomic<float>* modelParam = nullptr;
    std::atomic<float>* oversamplingParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;

    // Editor-facing telemetry. The audio thread only ever raises the peaks; each reader takes
    // them with exchange (0). Display samples pass through one single-producer, single-consumer FIFO.
    static constexpr int displayFifoSize = 32768;
    std::atomic<float> inputPeaks[2] {};
    std::atomic<float> outputPeaks[2] {};
    std::atomic<float> saturationInputPeak { 0.0f };
    juce::AbstractFifo displayFifo { displayFifoSize };
    float displayInput[displayFifoSize] {};
    float displayOutput[displayFifoSize] {};

    std::atomic<int> currentProgram { 0 };

    juce::ValueTree compareSlots[2];
    int currentCompareSlot = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaAudioProcessor)
};
