#pragma once

#include <juce_core/juce_core.h>

#include "dsp/ThirdOctaveGrid.h"

#include <functional>
#include <vector>

struct CaptureSnapshot;

// One proposed parameter setting, in the parameter's own units.
struct ProposalValue
{
    juce::String parameterId;
    float value = 0.0f;
};

// One line of a proposal's summary.
struct ModuleSummary
{
    juce::String title; // "Equalizer", "Gate", "Kompressor", "Transienten" or "Sättigung"
    juce::String text;
    bool active = false; // the proposal switches the module on
};

// The track assistant's result for one listening capture.
struct TrackProposal
{
    int role = 0;                       // 1..19 once computed
    std::vector<ProposalValue> values;  // each ID once, in the order it was first set
    std::vector<ModuleSummary> modules; // Equalizer, Gate, Kompressor, Transienten, Sättigung
    juce::StringArray warnings;         // zero or one text
    float bandLevels[kNumThirdOctaveBands] {};   // smoothed third-octave spectrum, dB
    float targetLevels[kNumThirdOctaveBands] {}; // the role's curve at the track's level, dB
    bool hasTarget = false;
};

// Fills the proposal (reset first) from a capture, a role and an intensity index.
void computeTrackProposal (TrackProposal& proposal, const CaptureSnapshot& snapshot, int role, int intensity);

// The level below which the fraction q of the histogram's 10 ms windows lies (bin centre, dB).
float levelPercentile (const CaptureSnapshot& snapshot, double q);

// Replaces the value of an existing ID in place, or appends the ID.
void setProposalValue (std::vector<ProposalValue>& values, const juce::String& parameterId, float value);

// Sets band 0..7 back to an unused plain bell: "used", "on", "type", "gain", "q", "range", "place".
void resetEqBand (std::vector<ProposalValue>& values, int band);

// "+3.5 dB", "-2.0 dB", "0.0 dB".
juce::String gainText (double db);

// "1.3 kHz" from 1 kHz up, else whole Hz ("250 Hz").
juce::String freqText (double hz);

// The word for what a bell at this frequency boosts or, when it cuts (problem), removes.
juce::String eqRegionName (double hz, bool problem);

// A bell's Q for a width in octaves (width held to 0.3..4, Q to 0.4..3).
float bandwidthToQ (float octaves);

//==============================================================================
// Applying and undoing a proposal through a parameter reader and writer (the processor's raw
// values and its host-notifying write), so the processor only adds its own bookkeeping.

using ProposalParameterReader = std::function<float (const juce::String& parameterId)>;
using ProposalParameterWriter = std::function<void (const juce::String& parameterId, float value)>;

// Writes every value in order, keeping each parameter's previous value in undo (replacing what it
// held). A proposal without values changes nothing, leaves undo as it is and returns false.
bool applyProposalValues (const std::vector<ProposalValue>& values, std::vector<ProposalValue>& undo,
                          const ProposalParameterReader& read, const ProposalParameterWriter& write);

// Writes the saved values back from the last to the first and clears the list.
void undoProposalValues (std::vector<ProposalValue>& undo, const ProposalParameterWriter& write);
