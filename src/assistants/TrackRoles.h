#pragma once

#include <juce_core/juce_core.h>

struct MixCaptureValues;

// A track's role: 0 = "Automatisch" (resolve automatically), 1..19 the roles.
using TrackRole = int;

constexpr int kNumTrackRoles = 20;

enum TrackRoleValue
{
    roleAutomatic = 0,
    roleKick = 1,
    roleSnare = 2,
    roleHiHat = 3,
    roleToms = 4,
    roleOverheads = 5,
    roleRoom = 6,
    rolePercussion = 7,
    roleDrumBus = 8,
    roleBass = 9,
    roleElectricGuitar = 10,
    roleAcousticGuitar = 11,
    roleKeys = 12,
    rolePad = 13,
    roleSynthLead = 14,
    roleStringsBrass = 15,
    roleLeadVocal = 16,
    roleBackingVocal = 17,
    roleEffects = 18,
    roleOther = 19
};

// The twenty display names in value order ("Automatisch" first).
juce::StringArray roleNames();

// The display name of a role; out-of-range roles are clamped to 0..19.
juce::String roleName (int role);

// The name tokens of a track name: lower-cased runs of letters and digits, each followed by its
// form without trailing digits when that differs ("kick2" gives "kick2" and "kick").
juce::StringArray nameTokens (const juce::String& trackName);

// Appends one token and, when it differs and is not empty, the token without trailing digits.
void addNameToken (juce::StringArray& tokens, const juce::String& token);

bool anyTokenContains (const juce::StringArray& tokens, const juce::StringArray& keywords);
bool anyTokenStartsWith (const juce::StringArray& tokens, const juce::StringArray& keywords);
bool anyTokenEquals (const juce::StringArray& tokens, const juce::StringArray& keywords);

// The role 1..19 the keyword rules find in a track name, or 0 when none matches.
int detectRoleFromName (const juce::String& trackName);

// A coarse guess from what the instance measured during the last mix listening run:
// Kick, Hi-Hat, Overheads, Bass or Sonstiges.
int guessRoleFromSpectrum (const MixCaptureValues& mix);

// The effective role: the user's choice when it is not "Automatisch", else the role in the track
// name, else the spectral guess. Never 0 for a choice of 0.
int resolveRole (int roleChoice, const juce::String& trackName, const MixCaptureValues& mix);
