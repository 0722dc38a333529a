#include "assistants/RoleTables.h"

#include <cmath>

juce::StringArray intensityNames()
{
    return { "Dezent", "Normal", juce::String::fromUTF8 ("Kr\xc3\xa4" "ftig") };
}

float intensityScale (int intensity)
{
    static constexpr float scales[] = { 0.6f, 1.0f, 1.4f };
    return scales[juce::jlimit (0, 2, intensity)];
}

//==============================================================================
const RoleLowCut roleLowCut[kNumTrackRoles] = {
    { 30.0f, 3 },  // Automatisch
    { 30.0f, 3 },  // Kick
    { 80.0f, 3 },  // Snare
    { 250.0f, 3 }, // Hi-Hat
    { 50.0f, 3 },  // Toms
    { 120.0f, 1 }, // Overheads
    { 60.0f, 1 },  // Raum
    { 150.0f, 3 }, // Percussion
    { 30.0f, 3 },  // Drums (Summe/Loop)
    { 30.0f, 3 },  // Bass
    { 80.0f, 3 },  // E-Gitarre
    { 90.0f, 3 },  // Akustikgitarre
    { 40.0f, 1 },  // Klavier/Keys
    { 100.0f, 1 }, // Pad/Fläche
    { 100.0f, 1 }, // Synth-Lead
    { 40.0f, 1 },  // Streicher/Bläser
    { 80.0f, 3 },  // Lead-Gesang
    { 120.0f, 3 }, // Backing-Gesang
    { 60.0f, 1 },  // Effekte
    { 30.0f, 1 },  // Sonstiges
};

const double targetCurveFrequencies[kNumTargetCurvePoints] = {
    31.5, 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0
};

const float roleTargetCurve[kNumTrackRoles][kNumTargetCurvePoints] = {
    //  31.5    63    125    250    500     1k     2k     4k     8k    16k
    { kNoTargetCurve, 0, 0, 0, 0, 0, 0, 0, 0, 0 },   // Automatisch
    { -2, 4, 2, -2, -7, -8, -6, -5, -9, -16 },       // Kick
    { -20, -10, 0, 2, -1, -3, -3, -3, -5, -11 },     // Snare
    { -40, -35, -30, -24, -16, -9, -4, -1, 0, -3 },  // Hi-Hat
    { -12, 2, 3, 0, -4, -6, -6, -6, -9, -14 },       // Toms
    { -25, -18, -10, -5, -4, -4, -3, -2, -2, -5 },   // Overheads
    { -15, -6, -2, -1, -2, -3, -4, -5, -7, -12 },    // Raum
    { -30, -24, -14, -6, -3, -2, -1, -1, -2, -6 },   // Percussion
    { -4, 2, 1, -1, -3, -4, -4, -4, -5, -9 },        // Drums (Summe/Loop)
    { 0, 3, 2, -1, -5, -7, -9, -12, -18, -26 },      // Bass
    { -30, -14, -3, 0, 0, -1, -2, -4, -9, -18 },     // E-Gitarre
    { -30, -14, -4, -2, -2, -2, -2, -3, -5, -9 },    // Akustikgitarre
    { -18, -6, 0, 0, -1, -2, -3, -5, -8, -13 },      // Klavier/Keys
    { -18, -8, -2, 0, 0, -1, -3, -5, -7, -10 },      // Pad/Fläche
    { -30, -16, -4, 0, 0, 0, -1, -3, -6, -11 },      // Synth-Lead
    { -20, -8, -2, 0, 0, -1, -3, -5, -8, -13 },      // Streicher/Bläser
    { -40, -24, -6, -1, 0, 0, -1, -2, -5, -9 },      // Lead-Gesang
    { -40, -28, -10, -3, -1, 0, -1, -2, -5, -9 },    // Backing-Gesang
    { kNoTargetCurve, 0, 0, 0, 0, 0, 0, 0, 0, 0 },   // Effekte
    { kNoTargetCurve, 0, 0, 0, 0, 0, 0, 0, 0, 0 },   // Sonstiges
};

const RoleCompressor roleCompressor[kNumTrackRoles] = {
    { 0, 0, 0, 0, 0, 0 },         // Automatisch
    { 4, 25, 80, 4, 6, 20 },      // Kick
    { 4, 15, 120, 5, 6, 60 },     // Snare
    { 0, 0, 0, 0, 0, 0 },         // Hi-Hat
    { 3, 20, 150, 4, 6, 20 },     // Toms
    { 2, 30, 200, 2, 8, 100 },    // Overheads
    { 4, 5, 100, 6, 6, 60 },      // Raum
    { 3, 10, 100, 3, 6, 100 },    // Percussion
    { 3, 20, 120, 4, 6, 20 },     // Drums (Summe/Loop)
    { 4, 15, 150, 6, 6, 20 },     // Bass
    { 3, 15, 150, 3, 6, 80 },     // E-Gitarre
    { 3, 10, 150, 5, 6, 80 },     // Akustikgitarre
    { 2.5f, 20, 200, 3, 8, 60 },  // Klavier/Keys
    { 2, 40, 300, 2, 10, 80 },    // Pad/Fläche
    { 3, 10, 150, 4, 6, 80 },     // Synth-Lead
    { 2, 30, 250, 2, 10, 60 },    // Streicher/Bläser
    { 3.5f, 8, 120, 6, 6, 100 },  // Lead-Gesang
    { 4, 10, 150, 6, 6, 120 },    // Backing-Gesang
    { 0, 0, 0, 0, 0, 0 },         // Effekte
    { 2.5f, 20, 150, 3, 6, 40 },  // Sonstiges
};

const RoleTransientSaturation roleTransientSaturation[kNumTrackRoles] = {
    { 0, 0, -1, 0, 0 },    // Automatisch
    { 25, -10, 1, 4, 60 }, // Kick
    { 30, 0, 1, 5, 60 },   // Snare
    { 0, -10, -1, 0, 0 },  // Hi-Hat
    { 20, -20, 1, 3, 50 }, // Toms
    { 10, 0, -1, 0, 0 },   // Overheads
    { 0, 0, 1, 4, 50 },    // Raum
    { 15, 0, -1, 0, 0 },   // Percussion
    { 20, 0, 1, 5, 70 },   // Drums (Summe/Loop)
    { 10, 0, 0, 6, 60 },   // Bass
    { 0, 0, -1, 0, 0 },    // E-Gitarre
    { 15, 0, 0, 2, 30 },   // Akustikgitarre
    { 0, 0, 2, 4, 50 },    // Klavier/Keys
    { 0, 0, -1, 0, 0 },    // Pad/Fläche
    { 0, 0, 3, 4, 40 },    // Synth-Lead
    { 0, 0, -1, 0, 0 },    // Streicher/Bläser
    { 0, 0, 0, 4, 40 },    // Lead-Gesang
    { 0, 0, 1, 3, 40 },    // Backing-Gesang
    { 0, 0, -1, 0, 0 },    // Effekte
    { 0, 0, -1, 0, 0 },    // Sonstiges
};

//==============================================================================
float roleTargetLevel (int role, double frequencyHz)
{
    const auto& v = roleTargetCurve[juce::jlimit (0, kNumTrackRoles - 1, role)];
    const auto& F = targetCurveFrequencies;

    if (frequencyHz <= F[0])
        return v[0];

    for (int k = 0; k < kNumTargetCurvePoints - 1; ++k)
    {
        if (frequencyHz >= F[k] && frequencyHz < F[k + 1])
            return (float) (v[k] + (double) (v[k + 1] - v[k]) * std::log (frequencyHz / F[k]) / std::log (F[k + 1] / F[k]));
    }

    return v[kNumTargetCurvePoints - 1]; // at or above the last point (and for a NaN frequency)
}

bool hasTargetCurve (int role)
{
    return roleTargetCurve[juce::jlimit (0, kNumTrackRoles - 1, role)][0] < 998.0f;
}

juce::String saturationModeWord (int mode)
{
    static const char* const words[] = { "R\xc3\xb6hre", "Band", "Warm", "Kristall" };
    return juce::String::fromUTF8 (words[juce::jlimit (0, 3, mode)]);
}
