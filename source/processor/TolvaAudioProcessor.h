// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/BandSection.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/OversamplerBank.h"
#include "dsp/SampleDelay.h"
#include "dsp/Saturator.h"
#include "dsp/StereoDouble.h"
#include "processor/BandParameters.h"
#include "processor/EditorSize.h"
#include "processor/FactoryPresets.h"
#include "processor/LoadedPreset.h"
#include "processor/ParameterLayout.h"
#include "processor/RenderOversampling.h"
#include "processor/UserPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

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

    /** The same as setCurrentProgram, which tells the host too: kept for the editor and the tool. */
    void selectProgram (int index);

    /** Flips the A/B compare slot (message thread): the live settings go into the slot being left. */
    void switchCompareSlot (int slot);

    /** The oversampling of offline renders, from any thread. It takes effect at the next prepareToPlay
        made for an offline render (isNonRealtime); a change tells the host that the state changed. */
    void setRenderOversampling (tolva::RenderOversampling setting);
    tolva::RenderOversampling getRenderOversampling() const noexcept;

    /** Alias suppression (antiderivative anti-aliasing of the curves), from any thread; the audio thread
        reads it once per block. New instances start with it on, a saved state without it loads it off.
        It is a setting saved with the state, not a host parameter; a change tells the host that the
        state changed. */
    void setAntiAliasing (bool on);
    bool getAntiAliasing() const noexcept;

    /** The editor size of this instance, saved with its state (not in the A/B slots: they hold settings,
        not windows): the size a person last gave its window, or the one it first opened at. Nothing for
        a new instance whose editor never opened, which then opens at the size last chosen in any
        instance. A state that holds no valid size gives a new instance the design size and leaves an
        older one's as it is. Any thread. */
    std::optional<tolva::EditorSize> getEditorSize() const noexcept;

    /** Sets the size getEditorSize gives; an invalid one is ignored. */
    void setEditorSize (tolva::EditorSize size) noexcept;

    /** The oversampler the audio thread last selected, 0..4 for 1x..16x: 4 only in an offline render. */
    int getActiveOversamplingIndex() const noexcept { return activeOversamplingIndex.load(); }

    juce::AudioProcessorValueTreeState apvts;

    /** The band and stereo settings: saved with the state as attributes of its root and carried by A / B and
        user presets, but no host parameters. A change tells the host that the state changed. */
    tolva::BandParameters bandParameters;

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

    /** Audio is processed in chunks of at most this many samples, on a grid aligned to the stream. */
    static constexpr int maxChunkSize = 256;

    /** The latency of the chain as the audio thread last set it; the host hears of a change from the
        message thread shortly after (setLatencySamples locks and posts, so it never runs in processBlock). */
    int getChainLatencySamples() const noexcept { return chainLatency.load(); }

    /** A parameter's real value as the audio thread reads it: inside its range, and its default when
        the host left something that is not a finite number there. Any thread; never locks, allocates
        or throws. An ID that is not a parameter's reads as 0. */
    float readParameterSafely (const char* id) const noexcept;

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

    /** True while the live settings came from the parameter defaults (a new instance, or a state
        saved that way) rather than from the program `currentProgram`, which hosts still see as 0..4,
        or from a user preset. Selecting a program or loading a user preset clears it. */
    std::atomic<bool> defaultsLoaded { true };

    /** Where the live settings came from: the defaults, the current program or a user preset. Any
        thread but the audio thread. */
    tolva::LoadedPreset getLoadedPreset() const;

    /** What the preset box shows: "Default", the program's or the user preset's name, with " *"
        once edited. */
    juce::String describeLoadedPreset();

    /** Loads a user preset as a program is loaded: its twelve values go through the host-notifying
        path, so the host, its automation and every control follow, and the preset box names it.
        Bypass, the host's program number and the render setting stay as they are. Not on the
        audio thread. */
    void loadUserPreset (const tolva::UserPreset& preset);

    /** Names a user preset as the origin of the live settings without changing any value: after the
        live settings were saved as that preset (`values` then are what was saved), or the loaded
        preset was renamed, or deleted (no values: nothing matches them any more). The band settings it is
        compared with are the live ones unless given. */
    void setLoadedUserPreset (const juce::String& reference, const std::optional<tolva::LoadedPreset::Values>& values,
                              const std::optional<tolva::BandParameters::Values>& bandValues = std::nullopt);

    /** The twelve values a preset saved now would hold, in the order presets apply them. */
    tolva::LoadedPreset::Values getPresetValues() const noexcept;

    /** The band and stereo settings a preset saved now would hold. */
    tolva::BandParameters::Values getPresetBandValues() const noexcept { return bandParameters.getValues(); }

    juce::ValueTree compareSlots[2];
    int currentCompareSlot = 0;

private:
    /** The user preset the live settings came from: its reference and, while known, its values. */
    struct UserOrigin
    {
        juce::String reference;
        std::optional<tolva::LoadedPreset::Values> values;
        tolva::BandParameters::Values bandValues = tolva::BandParameters::defaultValues();
    };

    std::optional<UserOrigin> getUserOrigin() const;
    void setUserOrigin (const std::optional<UserOrigin>& origin);

    /** Sets the twelve values through the host-notifying path, as programs and user presets do. */
    void applyPresetValues (const tolva::LoadedPreset::Values& values);

    /** Tells the host the chain's latency if it changed since it last heard; never blocks, and gives way
        when another thread is telling it (the timer then catches up). Never on the audio thread. */
    void reportLatency();

    void updateParameters (bool force) noexcept;
    void updateOversampling (int index, bool force) noexcept;
    int oversamplingToRun() const noexcept;
    void storeRenderOversampling (tolva::RenderOversampling setting) noexcept;
    void switchOversamplingAtSilence() noexcept;
    bool oversamplingSwitchPending() const noexcept;
    void updateFilters (int numSamples) noexcept;
    void updateAutoGain (int numChannels) noexcept;
    tolva::BandSection::Settings readBandSettings() const noexcept;
    void enterBandPath() noexcept;
    void startLeavingBandPath() noexcept;
    void handOverAutoGain (float factor) noexcept;
    void saturate (juce::dsp::AudioBlock<float>& block, const float* const* dry, int numSamples) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept;
    void fillOutputGains (int numSamples) noexcept;
    bool fillDipGains (int numSamples) noexcept;
    void pushDisplaySamples (int numSamples) noexcept;
    void followAntiAliasing (bool snap) noexcept;
    void fillSuppressionWeights (int numSamples) noexcept;
    void handOverCurves (bool toSuppressed) noexcept;
    static void raisePeak (std::atomic<float>& peak, float value) noexcept;

    /** Range and default of one parameter, so the audio thread never runs on a value outside it. */
    struct ParameterGuard
    {
        float start = 0.0f, end = 1.0f, fallback = 0.0f;
        float read (const std::atomic<float>* raw) const noexcept;
    };
    enum GuardIndex { drive, tone, heat, crunch, bias, lowCut, highCut, mix, output, autoGain, model, oversampling, bypass };
    ParameterGuard guards[13];
    float readParameter (GuardIndex index) const noexcept;

    /** The parameters with the program, the origin (defaults or program), the render setting and alias
        suppression: what a saved state and a compare slot hold. */
    juce::ValueTree copyLiveState();

    /** Replaces the live state, and leaves every parameter's normalised value on the step it reads as. */
    void replaceLiveState (const juce::ValueTree& tree);

    /** Forwards the chain's latency to the host from the message thread. The processor may go on any
        thread while a report runs; retire() waits for it, and no report reaches the processor after. */
    struct LatencyReporter : juce::Timer
    {
        explicit LatencyReporter (TolvaAudioProcessor& p) : processor (&p) {}
        void timerCallback() override;

        /** Stops the reports for good, waiting for one in progress, and deletes the reporter, on the
            message thread when it is called on another. The audio thread never calls it. */
        static void retire (std::unique_ptr<LatencyReporter> reporter);

        std::mutex lock;
        TolvaAudioProcessor* processor;
    };

    tolva::OversamplerBank oversamplerBank;
    tolva::BandSection bandSection;
    tolva::SampleDelay dryDelay;
    tolva::Biquad lowCutFilter, preEmphasisFilter, deEmphasisFilter, toneFilter, highCutFilter;
    tolva::DcBlocker dcBlocker;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> lowCutSmoother { 20.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> highCutSmoother { 20000.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> autoGainSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> crunchSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> toneSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassSmoother { 0.0f };
    float toneCompensationGain = 1.0f;
    double autoGainInputPower = 0.0, autoGainOutputPower = 0.0;
    float autoGainTarget = 1.0f;
    int autoGainHold = 0; // samples left of a hand-over of the gain to or from the bands
    juce::AudioBuffer<float> dryBuffer;

    // The dry part of Mix in the banded path: the delayed input through the all-pass the bands add up to.
    float mixDry[2][maxChunkSize] {};
    float chunkDryMono[maxChunkSize] {};
    float chunkOutputMono[maxChunkSize] {};
    double hostSampleRate = 44100.0;

    // Per-sample values of one chunk: the four output gains, the factor-change dip, and the second lane's
    // output when the chunk is mono (the filters run both lanes at once).
    float autoGains[maxChunkSize] {}, mixGains[maxChunkSize] {}, outputGains[maxChunkSize] {},
          bypassGains[maxChunkSize] {}, dipGains[maxChunkSize] {}, monoScratch[maxChunkSize] {};

    // The coefficients were last designed for these smoothed values (low cut, high cut, crunch, tone);
    // unchanged values need no new design.
    float designedFilterValues[4] {};
    bool filtersDesigned = false;
    double autoGainAlpha = 0.0;

    // A factor change during playback dips the output to silence over dipLength samples, switches there,
    // holds silence while the new oversampler fills, and comes back over dipLength samples. The output
    // gain of the dip is dipPosition / dipLength; nothing dips before the first block after a prepare.
    int requestedOversampling = 0;
    int dipLength = 1, dipPosition = 1, dipHold = 0;
    bool playedSincePrepare = false;

    // Alias suppression as the audio thread follows the setting (never at 1x, where the curves stay plain).
    // A change during playback lets the incoming curves run unheard while their down-sampler fills
    // (suppressionFill samples), then fades to them over suppressionFadeLength samples; meanwhile both run.
    // suppressionPosition / suppressionFadeLength is the suppressed curves' share of the output.
    bool suppressionTarget = false, suppressionBoth = false;
    int suppressionPosition = 0, suppressionFadeLength = 1, suppressionFill = 0;
    float suppressionWeights[maxChunkSize] {};

    // The chunk grid runs with the stream, not with the host's blocks, so the output does not
    // depend on the block size: gridPosition is how far the current grid chunk has got, and the
    // sums of squares collect over the whole grid chunk for the auto gain, one lane per channel, each
    // in the stream's order.
    int gridPosition = 0;
    tolva::StereoDouble gridInputSum, gridOutputSum;
    bool prepared = false;

    std::atomic<int> chainLatency { 0 };

    // Who is telling the host the latency, and what it was last told (the framework starts at 0);
    // reportedLatency is only touched by the thread that holds latencyReportBusy.
    std::atomic<bool> latencyReportBusy { false };
    int reportedLatency = 0;

    // The render setting crosses threads as an atomic; the prepare of an offline render turns it into
    // the index that holds until the next prepare (-1: follow the parameter, as in real time).
    std::atomic<int> renderOversampling { (int) tolva::RenderOversampling::same };
    int offlineOversamplingIndex = -1;
    std::atomic<int> activeOversamplingIndex { 2 };
    std::atomic<bool> antiAliasing { true };

    // While a state or a compare slot is being loaded, band setting changes do not tell the host on their own.
    std::atomic<int> loadingState { 0 };

    // Width and height in one word, so no reader sees half of a change; 0 for none.
    std::atomic<std::uint32_t> editorSize { 0 };
    std::unique_ptr<LatencyReporter> latencyReporter;

    // The user preset the live settings came from, if they came from one. A name is no atomic value,
    // so it has a lock of its own, taken only by the program, state and compare operations and the
    // editor, never by the audio thread. The compare slots keep theirs beside their trees.
    mutable std::mutex userOriginLock;
    std::optional<UserOrigin> userOrigin;
    std::optional<UserOrigin> compareOrigins[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaAudioProcessor)
};
