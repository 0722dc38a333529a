#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "assistants/TrackAssistant.h"
#include "dsp/BandFilter.h"
#include "dsp/Captures.h"
#include "dsp/Compressor.h"
#include "dsp/EqBand.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/SampleRing.h"
#include "dsp/Saturator.h"
#include "dsp/ThirdOctaveAnalyzer.h"
#include "dsp/TransientShaper.h"
#include "dsp/Unmask.h"
#include "processor/ParameterLayout.h"
#include "registry/PlatformLayer.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using RawParam = std::atomic<float>*;

// a + b, held at the largest int instead of wrapping (counters that run for days).
constexpr int saturatingAdd (int a, int b) noexcept
{
    return b > 0 && a > std::numeric_limits<int>::max() - b ? std::numeric_limits<int>::max() : a + b;
}

// Raw (plain) values of the parameters the audio thread reads, cached once at construction.
struct ChannelParamPointers
{
    RawParam inGain = nullptr, outGain = nullptr, pan = nullptr, width = nullptr, phase = nullptr;
    RawParam gateOn = nullptr, gateThresh = nullptr, gateRange = nullptr, gateAttack = nullptr,
             gateHold = nullptr, gateRelease = nullptr;
    RawParam eqOn = nullptr;
    RawParam compOn = nullptr, compThresh = nullptr, compRatio = nullptr, compAttack = nullptr,
             compRelease = nullptr, compKnee = nullptr, compMakeup = nullptr, compMix = nullptr, compSc = nullptr;
    RawParam transOn = nullptr, transAttack = nullptr, transSustain = nullptr;
    RawParam satOn = nullptr, satDrive = nullptr, satMode = nullptr, satMix = nullptr;
    RawParam unmaskOn = nullptr, unmaskAmount = nullptr, unmaskSens = nullptr, unmaskSpeed = nullptr,
             unmaskLow = nullptr, unmaskHigh = nullptr;
};

// The twelve raw values of one equaliser band, in field order.
struct BandParamPointers
{
    RawParam used = nullptr, on = nullptr, type = nullptr, freq = nullptr, gain = nullptr, q = nullptr,
             slope = nullptr, range = nullptr, thresh = nullptr, attack = nullptr, release = nullptr,
             place = nullptr;
};

// The gate is a step of the chain, not a module of its own: its running state.
struct GateState
{
    float threshold = -50.0f, range = 40.0f, attack = 0.5f, hold = 40.0f, release = 120.0f;
    double sampleRate = 48000.0;
    double envelope = 0.0;
    double gain = 1.0;
    double detectorRelease = 0.0;
    double attackCoeff = 0.0, releaseCoeff = 0.0;
    double openLevel = 0.0, closeLevel = 0.0, floorGain = 1.0;
    int holdSamples = 0, holdCounter = 0;
    bool open = false;
    float meter = 0.0f;

    void resetRunning() noexcept
    {
        envelope = 0.0;
        gain = 1.0;
        open = false;
        holdCounter = 0;
        meter = 0.0f;
    }
};

// The mix capture, published as separate atomic floats.
struct MixCapture
{
    static constexpr int numBands = 31;

    std::atomic<float> loudness { -120.0f };
    std::atomic<float> seconds { 0.0f };
    std::atomic<float> peakDb { -120.0f };
    std::atomic<float> rmsDb { -120.0f };
    std::array<std::atomic<float>, numBands> bandLevels {};
    // The registry's listening run the values belong to (stored after the reset that starts it).
    std::atomic<int> run { -1 };
};

class MorvProcessor : public juce::AudioProcessor
{
public:
    MorvProcessor();
    ~MorvProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::String getTrackName() const;
    juce::Colour getTrackColour() const;

    // Message thread: writes one parameter as a complete change gesture. Unknown IDs do nothing.
    void setParameterValue (const juce::String& parameterId, float plainValue);
    // Message thread: one parameter's plain value as the audio thread sees it; fallback for an
    // unknown ID.
    float rawValue (const juce::String& parameterId, float fallback = 0.0f) const;
    bool isModuleOn (int module) const;
    bool isBandUsed (int band) const;
    EqBandParams getEqBandParams (int band) const;

    // Links this instance's Unmask to the instance with that id (0 = none).
    void setUnmaskTarget (juce::int64 targetId);

    // The track assistant's own listening run (message thread).
    void startTrackListening();
    void stopTrackListening();
    double listeningSeconds() const;
    // Any non-audio thread: a copy of the last published track capture; blank once a new run has
    // started that this instance has not processed yet.
    CaptureSnapshot copyTrackSnapshot();
    // Any thread: a copy of the published mix capture. Once a new mix run has started that this
    // instance has not processed yet (a muted or frozen track), it reads as heard nothing; the band
    // levels of the last run stay, as they do when the run starts with a block.
    MixCaptureValues readMixCapture() const;

    // The role the assistants, meters and mix list use: the "role" parameter, else the track name,
    // else a guess from the last mix run's spectrum. Message thread.
    int getEffectiveRole() const;
    TrackProposal buildTrackProposal();
    void applyTrackProposal (const TrackProposal& proposal);
    void undoTrackProposal();

    // Published values (audio thread writes, any thread reads).
    std::atomic<bool> unmaskTargetValid { false };
    std::array<std::atomic<float>, 16> unmaskOwnDb {};
    std::array<std::atomic<float>, 16> unmaskTargetDb {};
    std::array<std::atomic<float>, 16> unmaskReductionDb {};
    std::atomic<int> selectedModule { moduleEq };
    std::atomic<int> mixView { 0 };
    std::atomic<float> inputPeakDb { -120.0f }, outputPeakDb { -120.0f },
                       shortTermLufs { -120.0f }, momentaryLufs { -120.0f };
    std::atomic<float> gateGainDb { 0.0f }, compGainReductionDb { 0.0f }, transientGainDb { 0.0f };
    std::atomic<float> inputChunkPeakDb { -120.0f }, compInputPeakDb { -120.0f };
    std::array<std::atomic<float>, kNumEqBands> eqDynamicGainDb {};

    SampleRing inputRing, outputRing;

    juce::AudioProcessorValueTreeState parameters;

    // The host's bypass switch, after the 136 parameters. Ours rather than the VST3 wrapper's, so
    // that the wrapper neither adds one nor keeps its value in a trailer behind our state; it is
    // saved with our state instead. Not part of `parameters`.
    std::unique_ptr<juce::AudioParameterBool> bypassParameter;
    // Switching the bypass fades over this long instead of jumping. The chain reports no latency,
    // so its input needs no delay to line up with its output.
    static constexpr double bypassFadeSeconds = 0.01;
    // processBlock runs the chain in chunks of at most this many samples.
    static constexpr int maxChunk = 512;

private:
    // processChunk with the bypass: fades between the chain's output and its input.
    void processChunkOrBypass (float* left, float* right, int numSamples) noexcept;
    void processChunk (float* left, float* right, int numSamples) noexcept;
    void processGate (float* left, float* right, int numSamples) noexcept;
    void processOutputStage (float* left, float* right, int numSamples) noexcept;
    void processUnmask (float* left, float* right, int numSamples) noexcept;
    void writeShareSlot() noexcept;

    void captureTrack (const float* left, const float* right, int numSamples) noexcept;
    void publishTrackSnapshot() noexcept;
    void resetTrackCapture() noexcept;
    void captureMix (const float* left, const float* right, int numSamples) noexcept;
    void publishMixCapture() noexcept;
    void resetMixCapture() noexcept;

    std::unique_ptr<ChannelParamPointers> channelParams;
    double sampleRate = 48000.0;
    std::array<EqBand, kNumEqBands> eqBands;
    GateState gate;
    Compressor compressor;
    TransientShaper transientShaper;
    Saturator saturator;
    LoudnessMeter outputMeter;
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Ramp inputGainRamp, outputGainRamp, leftPanRamp, rightPanRamp, widthRamp;
    Ramp bypassMix; // 0 = the chain's output, 1 = the input as it came in
    std::array<std::array<float, maxChunk>, 2> bypassInput {}; // one chunk of input, while fading
    std::array<BandParamPointers, kNumEqBands> bandParams {};

    // Mix capture accumulators.
    int mixRunSeen = -1;
    LoudnessMeter mixMeter;
    ThirdOctaveAnalyzer mixAnalyzer;
    double mixPeak = 0.0, mixPower = 0.0;
    juce::int64 mixSamples = 0;
    int mixCountdown = 0;

public:
    std::atomic<bool> trackListening { false };

private:
    std::atomic<int> trackListenCounter { 0 };
    int trackListenSeen = -1;
    double listenStartMs = 0.0, listenStopMs = 0.0;

    // Track capture accumulators, the published snapshot and its spin flag.
    ThirdOctaveAnalyzer trackAnalyzer;
    int histogram[CaptureSnapshot::numHistogramBins] {};
    double windowSum = 0.0;
    int windowLength = 480;
    int windowFill = 0;
    juce::int64 activeWindows = 0;
    double peak = 0.0, power = 0.0;
    juce::int64 samples = 0;
    int countdown = 0;
    CaptureSnapshot publishedSnapshot;
    platform::SpinFlag snapshotFlag;
    // The mix run and own run the published snapshot belongs to (under the spin flag).
    int snapshotMixRun = -1, snapshotOwnRun = -1;

public:
    std::vector<ProposalValue> proposalUndo;
    MixCapture mixCapture;

    std::atomic<juce::int64> instanceId { 0 };
    std::atomic<juce::int64> unmaskTargetId { 0 };
    int shareSlotIndex = -1;
    std::atomic<int> targetSlotIndex { -1 };
    std::atomic<int> targetGeneration { 0 };

private:
    int lastTargetCounter = -1;
    int targetStaleSamples = 0;
    BandEnergyDetector outputDetector;
    UnmaskProcessor unmask;

    mutable platform::CriticalSection trackLock;
    juce::String trackName;
    juce::uint32 trackColour = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvProcessor)
};
