#include <gtest/gtest.h>

#include "assistants/TrackRoles.h"
#include "dsp/Captures.h"

namespace
{
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
}

TEST (TrackRoles, RoleNameClampsToTheNameList)
{
    const auto names = roleNames();
    ASSERT_EQ (names.size(), kNumTrackRoles);

    for (int role = 0; role < kNumTrackRoles; ++role)
        EXPECT_EQ (roleName (role), names[role]);

    EXPECT_EQ (roleName (-3), "Automatisch");
    EXPECT_EQ (roleName (25), "Sonstiges");
    EXPECT_EQ (roleName (13), utf8 ("Pad/Fläche"));
}

TEST (TrackRoles, NameTokensSplitOnNonLettersAndTrimTrailingDigits)
{
    struct Case
    {
        const char* name;
        const char* tokens; // joined with "|"
    };

    const Case cases[] = {
        { "Kick 2", "kick|2" },
        { "BV1", "bv1|bv" },
        { "2kick", "2kick" },
        { "808", "808" },
        { "E-Gitarre", "e|gitarre" },
        { "Tom12_L.wav", "tom12|tom|l|wav" },
        { "FLÄCHE Öl Übung", "fläche|öl|übung" },
        { "SPAẞ", "spaß" },
        { "Lead–Synth", "lead|synth" }, // en dash separates
        { "Lead·Synth", "lead|synth" }, // middle dot separates
        { "---", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nameTokens (utf8 (c.name)).joinIntoString ("|"), utf8 (c.tokens)) << c.name;
}

TEST (TrackRoles, DetectRoleFromName)
{
    struct Case
    {
        const char* name;
        int role;
    };

    const Case cases[] = {
        // digits
        { "Kick 2", 1 }, { "BV1", 17 }, { "808", 9 }, { "Tom1", 4 }, { "FT2", 4 }, { "Vox03", 16 },
        { "Audio 01", 0 },
        // nothing to read
        { "---", 0 }, { "", 0 },
        // mixed case
        { "KiCk", 1 }, { "SNARE TOP", 2 }, { "HiHat", 3 }, { "OH L", 5 }, { "Gtr DI", 10 }, { "kb", 12 },
        // umlauts, lower and upper case, and their spelled-out forms
        { "Fläche", 13 }, { "FLÄCHE 2", 13 }, { "Flaeche", 13 }, { "Sänger", 16 }, { "SÄNGERIN", 16 },
        { "Saenger", 16 }, { "Flügel", 12 }, { "FLÜGEL", 12 }, { "Fluegel", 12 }, { "Flöte", 15 },
        { "FLÖTE 1", 15 }, { "Floete", 15 }, { "Bläser", 15 }, { "BLÄSER", 15 }, { "Blaeser", 15 },
        { "Großer Chor", 17 },
        // the sharp s is a letter: one token that matches nothing, unless a separator splits it
        { "Spaßbeat", 0 }, { "SPAẞBEAT", 0 }, { "Spaß-Beat", 8 },
        // separators other than spaces
        { "Lead–Synth", 14 }, { "Lead_Synth", 14 }, { "Lead.Synth", 14 },
        // rules whose order decides
        { "Bassdrum", 1 },       // kick rule before bass
        { "Kontrabass", 9 },     // "bass" contained before the strings rule
        { "Lead Vox", 16 },      // vocal before synth lead
        { "Synth Lead", 14 }, { "Lead Synth", 14 }, { "Lead", 16 }, { "Pluck", 14 },
        { "Ambient Pad", 6 },    // "amb" before pad
        { "Akustikgitarre", 11 }, { "E-Gitarre", 10 }, { "Acoustic Gtr", 11 },
        { "What", 3 }, { "Chat", 3 }, // contain "hat"
        { "Hammond Bass", 9 },   // bass before keys
        { "Piano Loop", 8 },     // drum loop before keys
        { "Tom Overhead", 4 },   // toms before overheads
        { "Backing Vox", 17 }, { "Double Vox", 17 },
        { "Lead Guitar", 10 },   // guitar before the lead fallback
        { "FX Pad", 13 },        // pad before effects
        { "Synth", 13 }, { "Synth Bass", 9 }, { "Kick Room", 1 }, { "Snare Room", 2 },
        // one of each remaining rule
        { "ooh", 17 }, { "bd", 1 }, { "Rimshot", 2 }, { "hh", 3 }, { "Ride", 5 }, { "Room Mic", 6 },
        { "Shaker", 7 }, { "Kit", 8 }, { "Sub", 9 }, { "Gesang", 16 }, { "LV", 16 }, { "Rhodes", 12 },
        { "Orgel", 12 }, { "AG", 11 }, { "Riff", 10 }, { "GT", 10 }, { "Strings", 15 }, { "Brass", 15 },
        { "str", 15 }, { "Arp 2", 13 }, { "Riser", 18 }, { "FX", 18 }, { "Main", 16 }, { "Haupt", 16 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detectRoleFromName (utf8 (c.name)), c.role) << c.name;
}

namespace
{
MixCaptureValues mixWithOneBand (int band, float crestDb)
{
    MixCaptureValues mix;
    mix.loudness = -20.0f;
    mix.seconds = 10.0f;
    for (auto& level : mix.bandLevels)
        level = -140.0f;
    mix.bandLevels[band] = -10.0f;
    mix.rmsDb = -20.0f;
    mix.peakDb = mix.rmsDb + crestDb;
    return mix;
}
} // namespace

TEST (TrackRoles, GuessRoleFromSpectrum)
{
    // Band 5 is 62.5 Hz, band 26 is 8 kHz, band 17 is 1 kHz.
    EXPECT_EQ (guessRoleFromSpectrum (mixWithOneBand (5, 20.0f)), 1);
    EXPECT_EQ (guessRoleFromSpectrum (mixWithOneBand (5, 16.0f)), 9); // crest must exceed 16
    EXPECT_EQ (guessRoleFromSpectrum (mixWithOneBand (5, 8.0f)), 9);
    EXPECT_EQ (guessRoleFromSpectrum (mixWithOneBand (26, 18.0f)), 3);
    EXPECT_EQ (guessRoleFromSpectrum (mixWithOneBand (26, 14.0f)), 5); // crest must exceed 14
    EXPECT_EQ (guessRoleFromSpectrum (mixWithOneBand (17, 20.0f)), 19);

    // A flat spectrum has its centroid at the grid's geometric centre, 630 Hz.
    auto flat = mixWithOneBand (0, 20.0f);
    for (auto& level : flat.bandLevels)
        level = -20.0f;
    EXPECT_EQ (guessRoleFromSpectrum (flat), 19);

    auto brief = mixWithOneBand (5, 20.0f);
    brief.seconds = 0.5f;
    EXPECT_EQ (guessRoleFromSpectrum (brief), 19);

    auto quiet = mixWithOneBand (5, 20.0f);
    quiet.loudness = -70.0f;
    EXPECT_EQ (guessRoleFromSpectrum (quiet), 19);

    auto justEnough = mixWithOneBand (5, 20.0f);
    justEnough.seconds = 1.0f;
    justEnough.loudness = -69.9f;
    EXPECT_EQ (guessRoleFromSpectrum (justEnough), 1);

    EXPECT_EQ (guessRoleFromSpectrum (MixCaptureValues {}), 19); // the state after a reset
}

TEST (TrackRoles, ResolveRoleTakesChoiceThenNameThenSpectrum)
{
    const auto kickLike = mixWithOneBand (5, 20.0f);

    EXPECT_EQ (resolveRole (12, "Kick", kickLike), 12);
    EXPECT_EQ (resolveRole (0, "Snare", kickLike), 2);
    EXPECT_EQ (resolveRole (0, "Audio 01", kickLike), 1);

    auto brief = kickLike;
    brief.seconds = 0.5f;
    EXPECT_EQ (resolveRole (0, "Audio 01", brief), 19);
}
