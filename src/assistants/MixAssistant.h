#pragma once

#include "assistants/MixRecords.h"

#include <optional>
#include <vector>

// The project's genre, 0..4: "Pop", "Rock", "Elektronisch", "Hip-Hop/R&B", "Akustik".
using MixGenre = int;
constexpr int kNumMixGenres = 5;

// The project's sum option, 0..3: 0 keeps the anchor's level; 1, 2, 3 bring the estimated sum to
// -20, -18 or -16 LUFS.
using SumTarget = int;
constexpr int kNumSumTargets = 4;

// What the engine proposes for all tracks of one analysis.
struct MixProposal
{
    std::vector<MixProposalEntry> entries; // one per snapshot, same order
    int anchorIndex = -1;                  // -1 when there is none
    float sumLufs = -120.0f;               // estimated sum with the proposed gains; -120 when nothing was computed
    juce::StringArray notes;
};

// The five genre names in value order.
juce::StringArray genreNames();

// The sum-option list: the given first entry, then "Summe -20 LUFS", "Summe -18 LUFS", "Summe -16 LUFS".
juce::StringArray makeSumTargetNames (const juce::String& firstEntry);

// Loudness of a role relative to a lead vocal in a genre, dB (role clamped to 0..19, genre to 0..4).
float roleLevelOffset (int role, int genre);

// Which role is preferred as the anchor when no track has focus; lower wins.
int anchorPriority (int role);

// The sum loudness an option asks for; none for option 0 and any unknown value.
std::optional<float> sumTargetLufs (int sumOption);

// Proposes an output gain for every snapshot: balanced by role and genre around an anchor track,
// and shifted so that the estimated sum meets the sum option's loudness when it has one.
MixProposal computeMixProposal (const std::vector<TrackSnapshot>& tracks, int genre, int sumOption);
