#pragma once

#include <juce_core/juce_core.h>

class MorvProcessor;

// What the mix assistant knows about one instance: read from its parameters, its track name and
// the mix capture of the last listening run.
struct TrackSnapshot
{
    static constexpr int numBands = 31;

    juce::String trackName;
    int role = 0;             // effective role 1..19
    bool focus = false;       // "mix_focus" is on
    bool include = true;      // "mix_include" is on
    float loudness = -120.0f; // integrated LUFS of the run, measured before the output stage
    float seconds = 0.0f;     // seconds with signal in the run
    float peakDb = -120.0f;
    float rmsDb = -120.0f;
    float bandLevels[numBands] {}; // third-octave levels, dB
    float outGain = 0.0f;          // current "out_gain", dB
};

// The mix assistant's proposal for one track.
struct MixProposalEntry
{
    bool changed = false;       // the proposed gain differs from the current one by 0.05 dB or more
    float gainDb = 0.0f;        // proposed "out_gain" (the current one for a track that takes no part)
    float targetLufs = -120.0f; // loudness the track should reach at the output; -120 when it takes no part
    juce::String label;         // short German description for the mix list
};

// The registry's record of one instance after a mix analysis.
struct MixResultEntry
{
    MorvProcessor* processor = nullptr;
    TrackSnapshot snapshot;
    MixProposalEntry result;
};
