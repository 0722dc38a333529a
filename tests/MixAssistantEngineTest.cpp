/*
 * Tests computeMixProposal, the pure function that turns a list of TrackSnapshot values, a genre
 * code and a sum option into per-track target levels, absolute out_gain values, labels, notes and
 * a summed-level estimate. Each snapshot is built by the small helpers below with a fixed 30 s
 * run, so whether a track takes part depends only on its loudness, include and focus flags. One
 * track becomes the anchor, by focus or else by role priority and output level, and keeps its
 * gain. Every other active track gets the anchor's reference level plus its role offset for the
 * genre, minus a reduction when several tracks share a role. Gains are rounded to 0.1 dB and
 * limited, and the sum option can shift every target. The last test checks the name lists and the
 * lookup helpers the engine uses.
 */
#include <gtest/gtest.h>

#include "assistants/MixAssistant.h"

#include <cmath>

namespace
{
// Integer role codes as the engine takes them in TrackSnapshot::role; the tests also pass raw
// numbers such as 15, 0, -1 and 25 to check how codes outside this list are handled.
enum Role
{
    kick = 1, snare = 2, hiHat = 3, toms = 4, drums = 8, bass = 9, eGuitar = 10, acGuitar = 11, keys = 12,
    pad = 13, synthLead = 14, leadVocal = 16, backing = 17, effects = 18, other = 19
};

// Genre codes for the second argument; the table cases show values below 0 or above 4 are clamped
// to the first or last genre.
enum Genre { pop = 0, rock = 1, electronic = 2, hipHop = 3, acoustic = 4 };

// The expected labels hold escaped UTF-8 bytes, so they are built with fromUTF8 to compare equal
// to the engine's strings.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// anchorSuffix is appended to the anchor's role label, and limitSuffix to a track whose wanted
// gain was cut by the limit.
const juce::String anchorSuffix = utf8 (" \xc2\xb7 Anker");
const juce::String limitSuffix = utf8 (" \xc2\xb7 Grenze erreicht, Spur am Fader nachregeln");
// silentLabel marks an included track that heard nothing, and nothingHeardNote is the only note
// when no track is active.
const juce::String silentLabel = utf8 ("kein Signal geh\xc3\xb6rt");
const juce::String nothingHeardNote = utf8 ("Keine Spur hat beim Zuh\xc3\xb6ren Signal geliefert. Song abspielen, "
                                            "w\xc3\xa4hrend der Assistent zuh\xc3\xb6rt.");

// Builds an included, unfocused snapshot with 30 s heard, well past the one-second minimum shown
// in InactiveTracksKeepTheirGainAndTakeNoPart, so loudness alone decides whether it is active.
TrackSnapshot track (const char* name, int role, float loudness, float outGain = 0.0f)
{
    TrackSnapshot t;
    t.trackName = name;
    t.role = role;
    t.loudness = loudness;
    t.outGain = outGain;
    t.seconds = 30.0f;
    return t;
}

TrackSnapshot focused (TrackSnapshot t) { t.focus = true; return t; }
TrackSnapshot excluded (TrackSnapshot t) { t.include = false; return t; }

// Adds levels as powers and returns the total in dB, e.g. -18 and -19 give 10^-1.8 + 10^-1.9 =
// 0.02844, which is -15.46 dB.
double dbSum (std::initializer_list<double> levels)
{
    double p = 0.0;
    for (auto l : levels)
        p += std::pow (10.0, l / 10.0);
    return 10.0 * std::log10 (p);
}
} // namespace

//==============================================================================
TEST (MixAssistantEngine, SingleTrackBecomesAnchorAndKeepsItsGain)
{
    // The anchor's target is its current output level unrounded, 1.23 - 20 = -18.77. The reported
    // gain is rounded to 1.2, and the sum estimate uses that rounded gain: 1.2 - 20 = -18.8.
    const auto p = computeMixProposal ({ track ("Bass DI", bass, -20.0f, 1.23f) }, pop, 0);

    ASSERT_EQ (p.entries.size(), 1u);
    EXPECT_EQ (p.anchorIndex, 0);
    EXPECT_FLOAT_EQ (p.entries[0].gainDb, 1.2f); // rounded to 0.1 dB
    EXPECT_FALSE (p.entries[0].changed);
    EXPECT_NEAR (p.entries[0].targetLufs, -18.77f, 1e-4f);
    EXPECT_EQ (p.entries[0].label, "Bass" + anchorSuffix);
    EXPECT_EQ (p.notes, juce::StringArray ("Anker: Bass DI (Bass)"));
    EXPECT_NEAR (p.sumLufs, -18.8f, 1e-4f);
}

TEST (MixAssistantEngine, KickIsSetOneDecibelBelowLeadVocalInPop)
{
    // The anchor reference is -18 and the kick's pop offset is -1, so its target is -19. gainDb is
    // the absolute out_gain, not a step: -19 - (-20) = +1.
    const auto p = computeMixProposal ({ track ("Vox", leadVocal, -18.0f), track ("Kick In", kick, -20.0f) }, pop, 0);

    EXPECT_EQ (p.anchorIndex, 0);
    EXPECT_FLOAT_EQ (p.entries[1].targetLufs, -19.0f);
    EXPECT_FLOAT_EQ (p.entries[1].gainDb, 1.0f);
    EXPECT_TRUE (p.entries[1].changed);
    EXPECT_EQ (p.entries[1].label, "Kick");
    EXPECT_FALSE (p.entries[0].changed);
    EXPECT_EQ (p.entries[0].label, "Lead-Gesang" + anchorSuffix);
    EXPECT_NEAR (p.sumLufs, dbSum ({ -18.0, -19.0 }), 1e-4);
}

// A lead vocal anchors at -18 LUFS with out_gain 0 (its level is 0 in every genre); the second
// track's target is -18 + base + genre correction, from the role table by hand.
struct GenreCase
{
    int genre, role;
    float expectedTarget;
};

// Parameterised over GenreCase so each row checks one role and genre pair against the same
// anchored lead vocal.
class MixAssistantGenre : public ::testing::TestWithParam<GenreCase> {};

TEST_P (MixAssistantGenre, TargetFollowsRoleAndGenreTable)
{
    const auto c = GetParam();
    // The second track sits at -25 with out_gain 0, so its gain is always its target + 25.
    const auto p = computeMixProposal ({ track ("Vox", leadVocal, -18.0f), track ("X", c.role, -25.0f) }, c.genre, 0);

    EXPECT_EQ (p.anchorIndex, 0);
    EXPECT_FLOAT_EQ (p.entries[1].targetLufs, c.expectedTarget);
    EXPECT_FLOAT_EQ (p.entries[1].gainDb, c.expectedTarget + 25.0f);
}

// Each expected target is -18 plus the offset, e.g. pop hi-hat -29 means an offset of -11; the
// genres -3 and 12 check clamping to the first and last genre.
INSTANTIATE_TEST_SUITE_P (Table, MixAssistantGenre,
                          ::testing::Values (GenreCase { pop, hiHat, -29.0f },
                                             GenreCase { rock, eGuitar, -21.0f },
                                             GenreCase { rock, keys, -25.0f },
                                             GenreCase { electronic, kick, -17.0f },
                                             GenreCase { electronic, pad, -26.0f },
                                             GenreCase { hipHop, bass, -19.0f },
                                             GenreCase { hipHop, acGuitar, -25.0f },
                                             GenreCase { acoustic, kick, -22.0f },
                                             GenreCase { acoustic, acGuitar, -22.0f },
                                             GenreCase { acoustic, effects, -30.0f },
                                             GenreCase { -3, snare, -20.0f },   // clamped to Pop
                                             GenreCase { 12, drums, -21.0f })); // clamped to Akustik

TEST (MixAssistantEngine, SharedRolesAreLoweredExceptTomsEffectsAndOther)
{
    // A role shared by n tracks is lowered by 8·log10(n) dB on each of them; the two constants are
    // the reductions for n = 2 and n = 3.
    const float twoTracks = 8.0f * std::log10 (2.0f);   // 2.41 dB
    const float threeTracks = 8.0f * std::log10 (3.0f); // 3.82 dB

    const auto p = computeMixProposal ({ track ("Vox", leadVocal, -18.0f),
                                         track ("Kick In", kick, -20.0f), track ("Kick Out", kick, -20.0f),
                                         track ("Tom 1", toms, -30.0f), track ("Tom 2", toms, -30.0f),
                                         track ("BV 1", backing, -30.0f), track ("BV 2", backing, -30.0f),
                                         track ("BV 3", backing, -30.0f),
                                         track ("FX 1", effects, -30.0f), track ("FX 2", effects, -30.0f),
                                         track ("Misc 1", other, -30.0f), track ("Misc 2", other, -30.0f) },
                                       pop, 0);

    // Both kicks: -19 - 2.41 = -21.41, so the gain is -21.41 + 20 = -1.41, rounded to -1.4.
    EXPECT_NEAR (p.entries[1].targetLufs, -19.0f - twoTracks, 1e-4f);
    EXPECT_NEAR (p.entries[2].targetLufs, -19.0f - twoTracks, 1e-4f);
    EXPECT_FLOAT_EQ (p.entries[1].gainDb, -1.4f);
    // Toms, effects and other keep their plain pop offsets of -5, -12 and -7 even though two
    // tracks share each role, while the three backing tracks drop by 3.82 dB.
    EXPECT_FLOAT_EQ (p.entries[3].targetLufs, -23.0f);
    EXPECT_FLOAT_EQ (p.entries[4].targetLufs, -23.0f);
    EXPECT_NEAR (p.entries[5].targetLufs, -25.0f - threeTracks, 1e-4f);
    EXPECT_FLOAT_EQ (p.entries[8].targetLufs, -30.0f);
    EXPECT_FLOAT_EQ (p.entries[10].targetLufs, -25.0f);
}

TEST (MixAssistantEngine, AnchorSharingItsRoleIsLoweredLikeItsPartner)
{
    // Two lead vocals: the anchor's own offset carries the same reduction, so both land on the
    // anchor's level, and the kick is placed against that lowered offset.
    const auto p = computeMixProposal ({ track ("Vox A", leadVocal, -20.0f), track ("Vox B", leadVocal, -18.0f),
                                         track ("Kick", kick, -20.0f) },
                                       pop, 0);

    // Both vocals have the same priority, so the louder output, -18 against -20, wins.
    EXPECT_EQ (p.anchorIndex, 1); // the louder one
    // The anchor's offset carries the 2.41 dB reduction, so the zero-offset reference is -18 +
    // 2.41 = -15.59. Vox A lands on -15.59 - 2.41 = -18 with gain +2, and the kick on -15.59 - 1 =
    // -16.59.
    EXPECT_FLOAT_EQ (p.entries[0].targetLufs, -18.0f);
    EXPECT_FLOAT_EQ (p.entries[0].gainDb, 2.0f);
    EXPECT_NEAR (p.entries[2].targetLufs, -19.0f + 8.0f * std::log10 (2.0f), 1e-4f);
}

//==============================================================================
TEST (MixAssistantEngine, FocusedTrackIsAnchorAndNamedInTheNote)
{
    const auto p = computeMixProposal ({ track ("Vox", leadVocal, -18.0f),
                                         focused (track ("Gtr L", eGuitar, -22.0f, 1.0f)),
                                         focused (track ("Keys", keys, -24.0f, -2.0f)),
                                         track ("Kick", kick, -20.0f) },
                                       pop, 0);

    EXPECT_EQ (p.anchorIndex, 2); // the last focused active track
    // reference = -2 - 24 = -26; keys' offset is -6
    EXPECT_FLOAT_EQ (p.entries[2].gainDb, -2.0f);
    // The zero-offset reference is -26 + 6 = -20, so the vocal (offset 0) lands on -20, the guitar
    // (offset -5) on -25 and the kick (offset -1) on -21.
    EXPECT_FLOAT_EQ (p.entries[0].targetLufs, -20.0f);
    EXPECT_FLOAT_EQ (p.entries[1].targetLufs, -25.0f);
    EXPECT_FLOAT_EQ (p.entries[3].targetLufs, -21.0f);
    EXPECT_EQ (p.entries[2].label, "Klavier/Keys" + anchorSuffix);
    EXPECT_EQ (p.notes, juce::StringArray (utf8 ("Anker: Keys (Klavier/Keys), als Fokus gew\xc3\xa4hlt")));
}

TEST (MixAssistantEngine, FocusOnInactiveTrackFallsBackToPriority)
{
    // At -80 LUFS the focused vocal is below the -70 floor, so it is inactive; the other focused
    // vocal is excluded, so neither can anchor.
    auto silent = focused (track ("Silent Vox", leadVocal, -80.0f));
    const auto p = computeMixProposal ({ track ("Bass", bass, -20.0f), excluded (focused (track ("Vox", leadVocal, -18.0f))),
                                         silent, track ("Snare", snare, -24.0f), track ("Pad", pad, -10.0f) },
                                       pop, 0);

    EXPECT_EQ (p.anchorIndex, 3); // Snare has the best priority among the active tracks
    EXPECT_EQ (p.notes[0], "Anker: Snare (Snare)");
    // The excluded track gets the exclusion label even though its -18 reading would count as
    // signal, while the silent one gets silentLabel.
    EXPECT_EQ (p.entries[1].label, "ausgeschlossen");
    EXPECT_EQ (p.entries[2].label, silentLabel);
}

TEST (MixAssistantEngine, EqualPriorityPicksLouderOutputAndEarlierOnTie)
{
    // Same out_gain + loudness (-20): the earlier one wins.
    auto tie = computeMixProposal ({ track ("Gtr A", eGuitar, -21.0f, 1.0f), track ("Gtr B", eGuitar, -20.0f, 0.0f) }, rock, 0);
    // Gtr A's output is -21 + 1 = -20, equal to Gtr B's -20 + 0, so the earlier index keeps the
    // anchor.
    EXPECT_EQ (tie.anchorIndex, 0);

    // Outputs are pad -30, FX -20 and Misc -19.5 - 1 = -20.5, so FX wins on output level, not on
    // loudness alone.
    auto louder = computeMixProposal ({ track ("Pad", pad, -30.0f), track ("FX", effects, -20.0f),
                                        track ("Misc", other, -19.5f, -1.0f) },
                                      pop, 0);
    EXPECT_EQ (louder.anchorIndex, 1);
}

//==============================================================================
TEST (MixAssistantEngine, InactiveTracksKeepTheirGainAndTakeNoPart)
{
    // A track takes part only with at least 1 s heard and loudness above -70: 0.99 s fails, -70.0
    // fails, and -69.9 at exactly 1.0 s passes.
    auto shortRun = track ("Short", kick, -20.0f, 3.0f);
    shortRun.seconds = 0.99f;
    auto atFloor = track ("Quiet", snare, -70.0f, -4.0f);
    auto justHeard = track ("Just heard", bass, -69.9f);
    justHeard.seconds = 1.0f;

    const auto p = computeMixProposal ({ shortRun, atFloor, excluded (track ("Out", leadVocal, -18.0f, 2.0f)), justHeard },
                                       pop, 0);

    // Inactive and excluded tracks report their current out_gain unchanged, a target of -120, and
    // the silent or excluded label.
    const std::pair<float, juce::String> expected[] = { { 3.0f, silentLabel }, { -4.0f, silentLabel }, { 2.0f, "ausgeschlossen" } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (p.entries[i].changed) << i;
        EXPECT_EQ (p.entries[i].gainDb, expected[i].first) << i;
        EXPECT_EQ (p.entries[i].targetLufs, -120.0f) << i;
        EXPECT_EQ (p.entries[i].label, expected[i].second) << i;
    }

    EXPECT_EQ (p.anchorIndex, 3);
    EXPECT_EQ (p.entries[3].label, "Bass" + anchorSuffix);
    EXPECT_NEAR (p.sumLufs, -69.9f, 1e-4f); // the estimate counts the active track alone
}

TEST (MixAssistantEngine, NothingHeardGivesOnlyTheNote)
{
    // Runs both an empty list and a list in which no track is active, and expects the same outcome
    // from each.
    for (const auto& tracks : { std::vector<TrackSnapshot> {},
                                std::vector<TrackSnapshot> { track ("A", kick, -90.0f), excluded (track ("B", bass, -20.0f)) } })
    {
        const auto p = computeMixProposal (tracks, rock, 2);
        // Even with no anchor there is still one entry per input track.
        EXPECT_EQ (p.entries.size(), tracks.size());
        EXPECT_EQ (p.anchorIndex, -1);
        EXPECT_EQ (p.sumLufs, -120.0f);
        EXPECT_EQ (p.notes, juce::StringArray (nothingHeardNote));
    }
}

//==============================================================================
TEST (MixAssistantEngine, GainsAreLimitedAndMarkedWhenTheLimitCuts)
{
    // Anchor reference 0 LUFS (out_gain +20 on a -20 LUFS lead vocal).
    const auto p = computeMixProposal ({ track ("Vox", leadVocal, -20.0f, 20.0f),
                                         track ("Hat", hiHat, -69.0f),    // target -11: +58 dB wanted
                                         track ("Snare", snare, -26.1f),  // target -2: +24.1 wanted, a 0.1 dB cut
                                         track ("Kick", kick, -25.3f) },  // target -1: +24.3 wanted
                                       pop, 0);

    // The anchor reference is 0 and the hi-hat's offset is -11, so it wants +58 dB and is held at
    // the +24 upper limit; the reported target stays the one before the limit.
    EXPECT_FLOAT_EQ (p.entries[1].gainDb, 24.0f);
    EXPECT_EQ (p.entries[1].label, "Hi-Hat" + limitSuffix);
    EXPECT_FLOAT_EQ (p.entries[1].targetLufs, -11.0f); // the target before the limit

    // The snare's 0.1 dB cut is not marked with limitSuffix, while the kick's 0.3 dB cut below is.
    EXPECT_FLOAT_EQ (p.entries[2].gainDb, 24.0f);
    EXPECT_EQ (p.entries[2].label, "Snare");
    EXPECT_FLOAT_EQ (p.entries[3].gainDb, 24.0f);
    EXPECT_EQ (p.entries[3].label, "Kick" + limitSuffix);

    // The lower limit: the focused anchor sits at -60 LUFS, so a 0 LUFS kick would need -61 dB.
    const auto q = computeMixProposal ({ focused (track ("Vox", leadVocal, -20.0f, -40.0f)), track ("Kick", kick, 0.0f) }, pop, 0);
    EXPECT_FLOAT_EQ (q.entries[0].gainDb, -40.0f);
    EXPECT_FLOAT_EQ (q.entries[1].gainDb, -48.0f);
    EXPECT_EQ (q.entries[1].label, "Kick" + limitSuffix);
    // The estimate adds the anchor's -60 and the kick's limited 0 - 48 = -48.
    EXPECT_NEAR (q.sumLufs, dbSum ({ -60.0, -48.0 }), 1e-4);
}

TEST (MixAssistantEngine, SumTargetShiftsEveryTrackAndReportsTheEstimate)
{
    // Three toms with the same target whose powers add up to -12 LUFS; option 2 asks for -18.
    const float level = (float) (-12.0 - 10.0 * std::log10 (3.0));
    const auto p = computeMixProposal ({ track ("T1", toms, level), track ("T2", toms, level), track ("T3", toms, level) }, pop, 2);

    for (const auto& e : p.entries)
    {
        EXPECT_NEAR (e.targetLufs, level - 6.0f, 1e-4f);
        EXPECT_FLOAT_EQ (e.gainDb, -6.0f);
        EXPECT_TRUE (e.changed);
    }
    EXPECT_NEAR (p.sumLufs, -18.0f, 1e-4f);
    ASSERT_EQ (p.notes.size(), 2);
    // The second note reports the reached estimate to one decimal.
    EXPECT_EQ (p.notes[1], utf8 ("Summe gesch\xc3\xa4tzt auf -18.0 LUFS eingepegelt"));
}

TEST (MixAssistantEngine, SumEstimateUsesTheLimitedGains)
{
    // Targets -20 (vox) and -23 (bass); option 3 (-16 LUFS) shifts both by N.
    const double shift = -16.0 - dbSum ({ -20.0, -23.0 }); // 2.2356
    const auto p = computeMixProposal ({ track ("Vox", leadVocal, -20.0f), track ("Sub", bass, -65.0f) }, pop, 3);

    EXPECT_NEAR (p.entries[0].targetLufs, -20.0 + shift, 1e-4);
    EXPECT_FLOAT_EQ (p.entries[0].gainDb, 2.2f);
    EXPECT_FLOAT_EQ (p.entries[1].gainDb, 24.0f);
    EXPECT_EQ (p.entries[1].label, "Bass" + limitSuffix);

    // The estimate is taken after limiting: -17.8 and -41 sum to -17.78, so the note reads -17.8
    // rather than the -16 asked for.
    const double estimate = dbSum ({ 2.2 - 20.0, 24.0 - 65.0 }); // -17.78, not -16
    EXPECT_NEAR (p.sumLufs, estimate, 1e-4);
    EXPECT_EQ (p.notes[1], utf8 ("Summe gesch\xc3\xa4tzt auf -17.8 LUFS eingepegelt"));
}

TEST (MixAssistantEngine, UnknownSumOptionsKeepTheAnchor)
{
    // Option 0 and the out-of-range options -1 and 4 apply no shift: the anchor keeps its 0.5 and
    // only the anchor note appears.
    for (int option : { 0, -1, 4 })
    {
        const auto p = computeMixProposal ({ track ("Vox", leadVocal, -23.0f, 0.5f), track ("Kick", kick, -20.0f) }, pop, option);
        EXPECT_FLOAT_EQ (p.entries[0].gainDb, 0.5f);
        EXPECT_EQ (p.notes.size(), 1) << option;
    }
}

//==============================================================================
TEST (MixAssistantEngine, ListsAndLookups)
{
    EXPECT_EQ (genreNames(), juce::StringArray ({ "Pop", "Rock", "Elektronisch", "Hip-Hop/R&B", "Akustik" }));
    EXPECT_EQ (makeSumTargetNames ("Fokus-Spur bleibt"),
               juce::StringArray ({ "Fokus-Spur bleibt", "Summe -20 LUFS", "Summe -18 LUFS", "Summe -16 LUFS" }));

    // Options 1 to 3 map to -20, -18 and -16 LUFS; option 0 and values outside that range give no
    // value.
    EXPECT_FALSE (sumTargetLufs (0).has_value());
    EXPECT_EQ (sumTargetLufs (1), -20.0f);
    EXPECT_EQ (sumTargetLufs (3), -16.0f);
    EXPECT_FALSE (sumTargetLufs (5).has_value());

    // A role code below the list is clamped to the first entry, and one above it to the last.
    EXPECT_EQ (roleLevelOffset (-3, pop), 0.0f);          // clamped to "Automatisch"
    EXPECT_EQ (roleLevelOffset (25, acoustic), -7.0f);    // clamped to "Sonstiges"
    EXPECT_EQ (roleLevelOffset (backing, hipHop), -7.0f);

    // A lower number wins the anchor, as a lead vocal at 0 anchors against a kick at 1 in
    // KickIsSetOneDecibelBelowLeadVocalInPop; unlisted codes such as 0 and -1 get 20, the same as
    // the hi-hat.
    const std::pair<int, int> priorities[] = { { leadVocal, 0 }, { kick, 1 }, { drums, 3 }, { synthLead, 5 },
                                               { 15, 9 }, { hiHat, 20 }, { 0, 20 }, { -1, 20 } };
    for (auto [role, priority] : priorities)
        EXPECT_EQ (anchorPriority (role), priority) << role;
}
