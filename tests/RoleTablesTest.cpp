/*
 * Tests the role tables: each role's target level curve, interpolated over log frequency and held
 * flat beyond its first and last points, and the clamping of role indices. It also checks which
 * roles have a curve, the intensity scale and its German display words. Finally, every role's rows
 * must stay inside the ranges of the parameters the engine writes from them.
 */
#include <gtest/gtest.h>

#include "assistants/RoleTables.h"

// Interpolation is linear in log frequency. The geometric mean of 31.5 and 63 Hz lies halfway
// between them, so role 1 reads (-2 + 4) / 2 = 1 there.
TEST (RoleTables, TargetLevelInterpolatesOverLogFrequency)
{
    EXPECT_FLOAT_EQ (roleTargetLevel (1, 31.5), -2.0f);
    EXPECT_FLOAT_EQ (roleTargetLevel (1, 63.0), 4.0f);
    EXPECT_NEAR (roleTargetLevel (1, std::sqrt (31.5 * 63.0)), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ (roleTargetLevel (1, 20.0), -2.0f);     // held below the first point
    EXPECT_FLOAT_EQ (roleTargetLevel (1, 20000.0), -16.0f); // and above the last
    EXPECT_FLOAT_EQ (roleTargetLevel (1, 16000.0), -16.0f);

    // A third of an octave above 125 Hz is a third of the way to the 250 Hz value.
    EXPECT_NEAR (roleTargetLevel (9, 125.0 * std::pow (2.0, 1.0 / 3.0)), 2.0f - 3.0f / 3.0f, 1e-5f);
    // For role 16, a sixth of an octave above 125 Hz covers a sixth of the octave to 250 Hz. The
    // level therefore adds a sixth of the 5 dB rise to -6.
    EXPECT_NEAR (roleTargetLevel (16, 125.0 * std::pow (2.0, 1.0 / 6.0)), -6.0f + 5.0f / 6.0f, 1e-5f);

    // Every interior point is hit exactly, from either side of the segment search.
    for (int role = 1; role < kNumTrackRoles; ++role)
        for (int k = 0; k < kNumTargetCurvePoints; ++k)
            EXPECT_FLOAT_EQ (roleTargetLevel (role, targetCurveFrequencies[k]), roleTargetCurve[role][k]) << role << " " << k;
}

// For levels, out-of-range roles clamp to the nearest valid one: -5 reads role 0 and 40 reads role
// 19. hasTargetCurve answers false for them instead. Within range, only roles 0, 18 and 19 lack a
// curve.
TEST (RoleTables, RolesAreClamped)
{
    EXPECT_FLOAT_EQ (roleTargetLevel (-5, 20.0), roleTargetLevel (0, 20.0));
    EXPECT_FLOAT_EQ (roleTargetLevel (40, 1000.0), roleTargetLevel (19, 1000.0));
    EXPECT_FALSE (hasTargetCurve (-1));
    EXPECT_FALSE (hasTargetCurve (25));

    for (int role = 0; role < kNumTrackRoles; ++role)
        EXPECT_EQ (hasTargetCurve (role), role != 0 && role != 18 && role != 19) << role;
}

// The index is clamped to 0..2 and mapped to 0.6, 1.0 and 1.4, so -1 reads like 0 and 7 like 2.
TEST (RoleTables, IntensityScale)
{
    EXPECT_FLOAT_EQ (intensityScale (-1), 0.6f);
    EXPECT_FLOAT_EQ (intensityScale (0), 0.6f);
    EXPECT_FLOAT_EQ (intensityScale (1), 1.0f);
    EXPECT_FLOAT_EQ (intensityScale (2), 1.4f);
    EXPECT_FLOAT_EQ (intensityScale (7), 1.4f);

    // fromUTF8 is used for the umlauts, since the plain char pointer constructor is meant for
    // ASCII text.
    const juce::StringArray expectedNames { juce::String ("Dezent"), juce::String ("Normal"), juce::String::fromUTF8 ("Kräftig") };
    EXPECT_EQ (intensityNames(), expectedNames);
    EXPECT_EQ (saturationModeWord (0), juce::String::fromUTF8 ("Röhre"));
    EXPECT_EQ (saturationModeWord (3), "Kristall");
}

// What the engine copies from the tables must fit the ranges of the parameters it writes.
TEST (RoleTables, RowsFitTheParameterRanges)
{
    for (int role = 1; role < kNumTrackRoles; ++role)
    {
        SCOPED_TRACE (role);
        const auto& low = roleLowCut[role];
        EXPECT_GE (low.maxHz, 20.0f);
        EXPECT_LE (low.maxHz, 30000.0f);
        EXPECT_GE (low.slopeIndex, 0);
        EXPECT_LE (low.slopeIndex, 5);

        const auto& comp = roleCompressor[role];
        // Compressor fields are range-checked only for rows with a ratio above 1.
        if (comp.ratio > 1.0f)
        {
            EXPECT_LE (comp.ratio, 20.0f);
            EXPECT_GE (comp.attackMs, 0.1f);
            EXPECT_LE (comp.attackMs, 200.0f);
            EXPECT_GE (comp.releaseMs, 5.0f);
            EXPECT_LE (comp.releaseMs, 2000.0f);
            EXPECT_GE (comp.kneeDb, 0.0f);
            EXPECT_LE (comp.kneeDb, 24.0f);
            EXPECT_GE (comp.sidechainHz, 20.0f);
            EXPECT_LE (comp.sidechainHz, 500.0f);
            EXPECT_GT (comp.reductionDb, 0.0f);
        }

        const auto& ts = roleTransientSaturation[role];
        // 1.4 is the strongest intensity scale, so the percentages must still fit 100 after
        // scaling. For example, an attack of 70 % becomes 98 %.
        EXPECT_LE (std::abs (ts.attackPercent) * 1.4f, 100.0f);
        EXPECT_LE (std::abs (ts.sustainPercent) * 1.4f, 100.0f);
        // -1 is the no-saturation value, the identity curve; 0..3 pick a mode. Drive and mix are
        // checked only for a real mode, with drive scaled by 1.4 against 30 dB.
        EXPECT_GE (ts.satMode, -1);
        EXPECT_LE (ts.satMode, 3);
        if (ts.satMode >= 0)
        {
            EXPECT_LE (ts.driveDb * 1.4f, 30.0f);
            EXPECT_GE (ts.mixPercent, 0.0f);
            EXPECT_LE (ts.mixPercent, 100.0f);
        }
    }
}
