#pragma once

#include <juce_core/juce_core.h>

#include "assistants/TrackRoles.h"

// The track assistant's intensity: 0 "Dezent", 1 "Normal", 2 "Kräftig".
using AssistantIntensity = int;

juce::StringArray intensityNames();

// The scale factor of an intensity: 0.6, 1.0 or 1.4 (below 0 counts as 0, above 2 as 2).
float intensityScale (int intensity);

//==============================================================================
// What the track assistant aims for, per role. Every table has one row per TrackRole value 0..19;
// row 0 ("Automatisch") is never used by the engine but lets the role index the rows directly.

struct RoleLowCut
{
    float maxHz;    // the highest low cut the assistant may propose
    int slopeIndex; // into the EQ slopes 6, 12, 18, 24, 36, 48 dB per octave
};

struct RoleCompressor
{
    float ratio; // 0 (or up to 1): the role gets no compressor
    float attackMs;
    float releaseMs;
    float reductionDb; // gain reduction aimed at on loud passages, positive
    float kneeDb;
    float sidechainHz;
};

struct RoleTransientSaturation
{
    float attackPercent;
    float sustainPercent;
    int satMode; // -1 = no saturation, else the sat_mode choice
    float driveDb;
    float mixPercent;
};

constexpr int kNumTargetCurvePoints = 10;

// A first curve value at or above this marks a role without target curve.
constexpr float kNoTargetCurve = 999.0f;

extern const RoleLowCut roleLowCut[kNumTrackRoles];
extern const double targetCurveFrequencies[kNumTargetCurvePoints];
extern const float roleTargetCurve[kNumTrackRoles][kNumTargetCurvePoints];
extern const RoleCompressor roleCompressor[kNumTrackRoles];
extern const RoleTransientSaturation roleTransientSaturation[kNumTrackRoles];

// The role's target level at a frequency: its curve interpolated over the logarithm of frequency,
// held flat below 31.5 Hz and above 16 kHz. The role is clamped to 0..19.
float roleTargetLevel (int role, double frequencyHz);

// True when the role (clamped to 0..19) has a target curve.
bool hasTargetCurve (int role);

// The engine's word for a saturation mode 0..3: "Röhre", "Band", "Warm", "Kristall".
juce::String saturationModeWord (int mode);
