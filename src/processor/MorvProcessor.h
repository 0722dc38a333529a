#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/BandFilter.h"
#include "dsp/SampleRing.h"
#include "processor/ParameterLayout.h"
#include "registry/PlatformLayer.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

using RawParam = std::atomic<float>*;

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

// The mix capture, published as separate atomic floats.
struct MixCapture
{
    static constexpr int numBands = 31;

    std::atomic<float> loudness { -120.0f };
    std::atomic<float> seconds { 0.0f };
    std::atomic<float> peakDb { -120.0f };
    std::atomic<float> rmsDb { -120.0f };
    std::array<std::atomic<float>, numBands> bandLevels {};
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

    juce::String getTrackName() const;
    juce::Colour getTrackColour() const;

    // Message thread: writes one parameter as a complete change gesture. Unknown IDs do nothing.
    void setParameterValue (const juce::String& parameterId, float plainValue);
    bool isModuleOn (int module) const;
    bool isBandUsed (int band) const;
    EqBandParams getEqBandParams (int band) const;

    // Links this instance's Unmask to the instance with that id (0 = none).
    void setUnmaskTarget (juce::int64 targetId);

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

private:
    std::unique_ptr<ChannelParamPointers> channelParams;
    double sampleRate = 48000.0;
    std::array<BandParamPointers, kNumEqBands> bandParams {};

public:
    std::atomic<bool> trackListening { false };
    std::vector<std::pair<juce::String, float>> proposalUndo;
    MixCapture mixCapture;

    std::atomic<juce::int64> instanceId { 0 };
    std::atomic<juce::int64> unmaskTargetId { 0 };
    int shareSlotIndex = -1;
    std::atomic<int> targetSlotIndex { -1 };
    std::atomic<int> targetGeneration { 0 };

private:
    int lastTargetCounter = -1;
    int targetStaleSamples = 0;

    mutable platform::CriticalSection trackLock;
    juce::String trackName;
    juce::uint32 trackColour = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvProcessor)
};
