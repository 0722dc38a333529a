#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The channel strip's modules, in strip order.
enum ModuleKind
{
    moduleGate = 0,
    moduleEq,
    moduleComp,
    moduleTrans,
    moduleSat,
    moduleUnmask,
    moduleOutput,
    moduleMix,
    numModuleKinds
};

constexpr int kNumSwitchedModules = 6; // gate .. unmask have a power switch
constexpr int kNumEqBands = 8;
constexpr int kNumParameters = 136;

// "gate", "eq", "comp", "trans", "sat", "unmask"; empty for the output and mix modules.
juce::String moduleId (int module);
juce::String moduleDisplayName (int module);
// The power switch of a module 0..5: module ID + "_on".
juce::String moduleSwitchId (int module);

// "eq_b" + (band + 1) + "_" + field, band 0-based.
juce::String eqBandParamId (int band, const char* field);

// The twelve fields of an equaliser band, in parameter order.
extern const char* const kEqBandFields[12];

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Value-to-text functions shown by hosts and widgets. The length argument is ignored.
juce::String decibelText (float x, int maxLength = 0);
juce::String millisecondText (float x, int maxLength = 0);
juce::String frequencyText (float x, int maxLength = 0);
juce::String percentText (float x, int maxLength = 0);
juce::String signedPercentText (float x, int maxLength = 0);
juce::String panText (float x, int maxLength = 0);
juce::String ratioText (float x, int maxLength = 0);
juce::String qText (float x, int maxLength = 0);
juce::String sidechainText (float x, int maxLength = 0);

// An Unmask frequency limit as the module takes it. Bands are named by their centre as shown
// ("354 Hz" for 353.55 Hz), so a limit that shows the same text as a band's centre is that
// centre: typed as shown, the limit keeps its band in on either side. Builds no text.
float unmaskLimitHz (float hz) noexcept;

// Text typed into a host or widget: its leading number, read with a decimal point whatever the
// process locale; text that is no finite number reads as 0 (the parameter's range then clamps it).
// Frequency and pan parameters also read their own notations ("2.50 kHz", "2.5k", "L 30", "R 30").
float numberFromText (const juce::String& text);
