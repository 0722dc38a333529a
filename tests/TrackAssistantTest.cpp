#include <gtest/gtest.h>

#include "assistants/RoleTables.h"
#include "assistants/TrackAssistant.h"
#include "dsp/Captures.h"
#include "processor/MorvProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace
{
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// A capture with every band at one level, 10 s of signal and no histogram yet.
CaptureSnapshot capture (float bandLevel, double sampleRate = 48000.0)
{
    CaptureSnapshot s;
    for (auto& level : s.bandLevels)
        level = bandLevel;
    s.secondsWithSignal = 10.0f;
    s.peakDb = -3.0f;
    s.rmsDb = -15.0f;
    s.sampleRate = sampleRate;
    return s;
}

// Counts `count` 10 ms windows at a level (the bin is the one the capture would use).
void addWindows (CaptureSnapshot& s, float levelDb, int count)
{
    s.histogram[(int) ((levelDb + 110.0f) * 2.0f)] += count;
}

bool has (const TrackProposal& p, const juce::String& id)
{
    for (const auto& v : p.values)
        if (v.parameterId == id)
            return true;
    return false;
}

float valueOf (const TrackProposal& p, const juce::String& id)
{
    for (const auto& v : p.values)
        if (v.parameterId == id)
            return v.value;

    ADD_FAILURE() << "no value for " << id;
    return std::numeric_limits<float>::quiet_NaN();
}

// Bands by their number 1..8, as in the parameter IDs.
juce::String band (int number, const char* field) { return eqBandParamId (number - 1, field); }

const ModuleSummary& summary (const TrackProposal& p, int index)
{
    static const ModuleSummary none;
    if (index >= (int) p.modules.size())
    {
        ADD_FAILURE() << "no summary " << index;
        return none;
    }
    return p.modules[(size_t) index];
}

TrackProposal propose (const CaptureSnapshot& s, int role, int intensity = 1)
{
    TrackProposal p;
    computeTrackProposal (p, s, role, intensity);
    return p;
}

// Bands 0..7 at the analyser's floor, everything from band 8 (125 Hz) up at 0 dB: the smoothed
// spectrum is 0 dB from band 6 up and the low cut lands at 125 / 1.25 = 100 Hz. At 2400 Hz only the
// bands up to 1 kHz count for bells, so with role 14 the eligible bands are 9..17 with the target
// curve at -8/3 and -4/3 dB in bands 9 and 10 and 0 dB above.
CaptureSnapshot synthLeadCapture()
{
    auto s = capture (0.0f, 2400.0);
    for (int i = 0; i < 8; ++i)
        s.bandLevels[i] = -140.0f;
    addWindows (s, -20.0f, 1000);
    return s;
}
} // namespace

//==============================================================================
TEST (TrackAssistantHelpers, LevelPercentile)
{
    CaptureSnapshot s;
    EXPECT_FLOAT_EQ (levelPercentile (s, 0.5), -120.0f);

    addWindows (s, -30.0f, 9); // bin 160, centre -29.75
    addWindows (s, -10.0f, 1); // bin 200, centre -9.75
    EXPECT_FLOAT_EQ (levelPercentile (s, 0.0), -29.75f); // at least one window
    EXPECT_FLOAT_EQ (levelPercentile (s, 0.9), -29.75f); // 9 of 10 reached in the first bin
    EXPECT_FLOAT_EQ (levelPercentile (s, 0.91), -9.75f); // 9.1 rounds up to 10
    EXPECT_FLOAT_EQ (levelPercentile (s, 1.0), -9.75f);

    CaptureSnapshot top;
    top.histogram[239] = 4;
    EXPECT_FLOAT_EQ (levelPercentile (top, 0.97), 9.75f);
}

TEST (TrackAssistantHelpers, Texts)
{
    EXPECT_EQ (gainText (3.5), "+3.5 dB");
    EXPECT_EQ (gainText (-3.5), "-3.5 dB");
    EXPECT_EQ (gainText (0.0), "0.0 dB");
    EXPECT_EQ (gainText (-0.0), "0.0 dB") << "a threshold rounded up to zero from below";
    EXPECT_EQ (gainText (-0.04), "0.0 dB");
    EXPECT_EQ (gainText (5.6f), "+5.6 dB");

    EXPECT_EQ (freqText (250.0), "250 Hz");
    EXPECT_EQ (freqText (62.5), "62 Hz"); // whole numbers shown round halves to even
    EXPECT_EQ (freqText (63.5), "64 Hz");
    EXPECT_EQ (freqText (999.6), "1000 Hz");
    EXPECT_EQ (freqText (1000.0), "1.0 kHz");
    EXPECT_EQ (freqText (6300.0), "6.3 kHz");

    EXPECT_EQ (eqRegionName (99.9, false), "Fundament");
    EXPECT_EQ (eqRegionName (99.9, true), "Wummern");
    EXPECT_EQ (eqRegionName (100.0, false), utf8 ("Wärme"));
    EXPECT_EQ (eqRegionName (177.0, true), utf8 ("Dröhnen"));
    EXPECT_EQ (eqRegionName (250.0, true), "Mulm");
    EXPECT_EQ (eqRegionName (599.0, false), utf8 ("Körper"));
    EXPECT_EQ (eqRegionName (1000.0, true), "nasal, pappig");
    EXPECT_EQ (eqRegionName (3000.0, false), utf8 ("Präsenz"));
    EXPECT_EQ (eqRegionName (3000.0, true), utf8 ("Härte"));
    EXPECT_EQ (eqRegionName (8000.0, true), utf8 ("Schärfe"));
    EXPECT_EQ (eqRegionName (9999.0, false), "Glanz");
    EXPECT_EQ (eqRegionName (10000.0, false), "Luft");
    EXPECT_EQ (eqRegionName (12000.0, true), "Zischeln");
}

TEST (TrackAssistantHelpers, BandwidthToQ)
{
    EXPECT_NEAR (bandwidthToQ (1.0f), std::sqrt (2.0f), 1e-6f);
    EXPECT_NEAR (bandwidthToQ (2.0f / 3.0f), 2.1449f, 1e-4f);
    EXPECT_FLOAT_EQ (bandwidthToQ (1.0f / 3.0f), 3.0f); // 4.3, held at 3
    EXPECT_FLOAT_EQ (bandwidthToQ (4.0f), 0.4f);        // 0.27, held at 0.4
    EXPECT_FLOAT_EQ (bandwidthToQ (0.0f), 3.0f);        // width held at 0.3 octaves
}

TEST (TrackAssistantHelpers, ProposalValueListKeepsFirstPosition)
{
    std::vector<ProposalValue> values;
    setProposalValue (values, "a", 1.0f);
    setProposalValue (values, "b", 2.0f);
    setProposalValue (values, "a", 3.0f);
    ASSERT_EQ (values.size(), 2u);
    EXPECT_EQ (values[0].parameterId, "a");
    EXPECT_FLOAT_EQ (values[0].value, 3.0f);

    std::vector<ProposalValue> reset;
    resetEqBand (reset, 2);
    const char* fields[] = { "used", "on", "type", "gain", "q", "range", "place" };
    const float expected[] = { 0, 1, 0, 0, 0.707f, 0, 0 };
    ASSERT_EQ (reset.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (reset[i].parameterId, band (3, fields[i]));
        EXPECT_FLOAT_EQ (reset[i].value, expected[i]);
    }
}

//==============================================================================
TEST (TrackAssistant, TooLittleSignalGivesOnlyAWarning)
{
    auto s = capture (-20.0f);
    addWindows (s, -20.0f, 290);
    s.secondsWithSignal = 2.9f;

    const auto p = propose (s, 0);
    EXPECT_EQ (p.role, 1); // clamped to a real role
    EXPECT_TRUE (p.values.empty());
    EXPECT_TRUE (p.modules.empty());
    EXPECT_FALSE (p.hasTarget);
    EXPECT_EQ (p.warnings, juce::StringArray (utf8 ("Zu wenig Signal gehört. Die Spur mindestens ein paar Sekunden abspielen.")));

    // Applying it changes nothing and keeps what an earlier apply saved.
    std::vector<ProposalValue> undo { { "gate_on", 0.0f } };
    int writes = 0;
    EXPECT_FALSE (applyProposalValues (p.values, undo, [] (const juce::String&) { return 0.0f; },
                                       [&] (const juce::String&, float) { ++writes; }));
    EXPECT_EQ (writes, 0);
    EXPECT_EQ (undo.size(), 1u);

    s.secondsWithSignal = 3.0f;
    EXPECT_FALSE (propose (s, 0).values.empty());
}

// A flat spectrum at -20 dB and all 10 ms windows in one bin (-10 dB, centre -9.75), role 19 (no
// target curve): the four percentiles are equal, so no gate, and the compressor sees an even track.
TEST (TrackAssistant, FlatSpectrumOneHistogramBin)
{
    auto s = capture (-20.0f);
    addWindows (s, -10.0f, 1000);

    const auto p = propose (s, 19);
    EXPECT_EQ (p.role, 19);
    EXPECT_FALSE (p.hasTarget);
    EXPECT_TRUE (p.warnings.isEmpty());

    for (float level : p.bandLevels)
        EXPECT_NEAR (level, -20.0f, 1e-4f);

    // 2 % of the energy is reached in band 0 (19.7 Hz): 15.7 Hz, raised to the 20 Hz floor.
    EXPECT_FLOAT_EQ (valueOf (p, band (1, "used")), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (p, band (1, "type")), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (p, band (1, "freq")), 20.0f);
    EXPECT_FLOAT_EQ (valueOf (p, band (1, "slope")), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (p, band (2, "used")), 0.0f);

    // Compressor row 19: 2.5:1, reduction 3 dB halved to 1.5 (spread 0); threshold
    // rnd(-9.75 - 1.5 / 0.6) = -12; in the 6 dB knee -9.75 dB reduces by (2.25 + 3)² · -0.6 / 12
    // = -1.378 dB, so make-up rnd(2.756) / 2 = 1.5.
    EXPECT_FLOAT_EQ (valueOf (p, "comp_on"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "comp_thresh"), -12.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "comp_ratio"), 2.5f);
    EXPECT_FLOAT_EQ (valueOf (p, "comp_attack"), 20.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "comp_release"), 150.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "comp_knee"), 6.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "comp_makeup"), 1.5f);
    EXPECT_FLOAT_EQ (valueOf (p, "comp_mix"), 100.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "comp_sc"), 40.0f);

    ASSERT_EQ (p.modules.size(), 5u);
    const char* titles[] = { "Equalizer", "Gate", "Kompressor", "Transienten", "Sättigung" };
    const char* texts[] = {
        "Low Cut 20 Hz (12 dB/Okt)",
        "nicht nötig",
        "2.5:1 ab -12.0 dB, Attack 20 ms, Release 150 ms – etwa 1.5 dB an lauten Stellen (Spur ist schon gleichmäßig)",
        "unverändert",
        "aus",
    };
    const bool active[] = { true, false, true, false, false };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (summary (p, i).title, utf8 (titles[i]));
        EXPECT_EQ (summary (p, i).text, utf8 (texts[i]));
        EXPECT_EQ (summary (p, i).active, active[i]) << i;
    }

    // Order: the eight bands' seven reset fields, then every further ID as first set.
    std::vector<juce::String> expectedIds;
    const char* resetFields[] = { "used", "on", "type", "gain", "q", "range", "place" };
    for (int b = 1; b <= 8; ++b)
        for (auto* f : resetFields)
            expectedIds.push_back (band (b, f));
    for (auto* id : { "eq_b1_freq", "eq_b1_slope", "eq_on", "gate_on", "comp_on", "comp_thresh", "comp_ratio",
                      "comp_attack", "comp_release", "comp_knee", "comp_makeup", "comp_mix", "comp_sc",
                      "trans_on", "trans_attack", "trans_sustain", "sat_on" })
        expectedIds.push_back (id);

    ASSERT_EQ (p.values.size(), expectedIds.size());
    for (size_t i = 0; i < expectedIds.size(); ++i)
        EXPECT_EQ (p.values[i].parameterId, expectedIds[i]) << i;
}

TEST (TrackAssistant, FlatSpectrumCompressorFollowsIntensity)
{
    auto s = capture (-20.0f);
    addWindows (s, -10.0f, 1000);

    struct Case
    {
        int intensity;
        float threshold, makeup;
        const char* reduction;
    };

    // Dezent: 1.8 halved to 0.9, threshold rnd(-11.25) = -11, knee gain -0.903, make-up 1.0.
    // Kräftig: 4.2 halved to 2.1, threshold rnd(-13.25) = -13, above the knee -1.95, make-up 2.0.
    const Case cases[] = { { 0, -11.0f, 1.0f, "0.9" }, { 1, -12.0f, 1.5f, "1.5" }, { 2, -13.0f, 2.0f, "2.1" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.intensity);
        const auto p = propose (s, 19, c.intensity);
        EXPECT_FLOAT_EQ (valueOf (p, "comp_thresh"), c.threshold);
        EXPECT_FLOAT_EQ (valueOf (p, "comp_makeup"), c.makeup);
        EXPECT_TRUE (summary (p, 2).text.contains (utf8 ("etwa ") + c.reduction + " dB")) << summary (p, 2).text;
    }
}

TEST (TrackAssistant, PeakWarnings)
{
    auto s = capture (-20.0f);
    addWindows (s, -10.0f, 1000);

    const juce::String nearZero = "Die Spur kommt fast bis 0 dBFS an. Eingangspegel etwas senken.";
    const juce::String quiet = "Die Spur ist sehr leise. Eingangspegel anheben, sonst arbeiten Gate und Kompressor ungenau.";

    const std::pair<float, juce::String> cases[] = {
        { -0.4f, nearZero }, { -0.5f, {} }, { -40.0f, {} }, { -40.1f, quiet }, { -120.0f, quiet }
    };

    for (const auto& [peak, warning] : cases)
    {
        s.peakDb = peak;
        const auto p = propose (s, 19);
        EXPECT_EQ (p.warnings, warning.isEmpty() ? juce::StringArray() : juce::StringArray (warning)) << peak;
    }
}

TEST (TrackAssistant, RolesWithoutCompressorOrSaturation)
{
    auto s = capture (-20.0f);
    addWindows (s, -10.0f, 1000);

    const auto hat = propose (s, 3);
    EXPECT_FLOAT_EQ (valueOf (hat, "comp_on"), 0.0f);
    EXPECT_FALSE (has (hat, "comp_ratio"));
    EXPECT_EQ (summary (hat, 2).text, utf8 ("nicht nötig für Hi-Hat"));
    EXPECT_FALSE (summary (hat, 2).active);
    EXPECT_EQ (summary (hat, 3).text, "Ausklang -10 %");
    EXPECT_FLOAT_EQ (valueOf (hat, "trans_attack"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (hat, "trans_sustain"), -10.0f);

    const auto fx = propose (s, 18);
    EXPECT_EQ (summary (fx, 2).text, utf8 ("nicht nötig für Effekte"));
    EXPECT_FALSE (fx.hasTarget);
}

//==============================================================================
// A kick whose spectrum already has the kick's shape from the 50 Hz band up, with bleed in the
// pauses: 200 windows at -60 dB, 500 at -15 dB, 300 at -10 dB.
// P10 = -59.75, P50 = -14.75, P90 = P97 = -9.75.
TEST (TrackAssistant, KickCapture)
{
    auto s = capture (-140.0f);
    for (int i = 4; i < kNumThirdOctaveBands; ++i)
        s.bandLevels[i] = roleTargetLevel (1, thirdOctaveCentreHz (i));
    addWindows (s, -60.0f, 200);
    addWindows (s, -15.0f, 500);
    addWindows (s, -10.0f, 300);

    struct Case
    {
        int intensity;
        float gateRange, compThreshold, makeup, attack, sustain, drive;
        const char* compText;
        const char* transText;
        const char* satText;
    };

    // Threshold rnd(P90 - G / 0.75) and make-up from the knee at P50 = -14.75:
    // Dezent G 2.4: -13, over -1.75 inside the knee (-0.098 dB), make-up 0;
    // Normal G 4: -15, over 0.25 (-0.660 dB), make-up 0.5; Kräftig G 5.6: -17, over 2.25 (-1.723), 1.5.
    const Case cases[] = {
        { 0, 18.0f, -13.0f, 0.0f, 15.0f, -6.0f, 2.5f,
          "4.0:1 ab -13.0 dB, Attack 25 ms, Release 80 ms – etwa 2.4 dB an lauten Stellen",
          "Anschlag +15 %, Ausklang -6 %", "Band, Drive +2.5 dB, Mix 60 %" },
        { 1, 30.0f, -15.0f, 0.5f, 25.0f, -10.0f, 4.0f,
          "4.0:1 ab -15.0 dB, Attack 25 ms, Release 80 ms – etwa 4.0 dB an lauten Stellen",
          "Anschlag +25 %, Ausklang -10 %", "Band, Drive +4.0 dB, Mix 60 %" },
        { 2, 30.0f, -17.0f, 1.5f, 35.0f, -14.0f, 5.5f,
          "4.0:1 ab -17.0 dB, Attack 25 ms, Release 80 ms – etwa 5.6 dB an lauten Stellen",
          "Anschlag +35 %, Ausklang -14 %", "Band, Drive +5.5 dB, Mix 60 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.intensity);
        const auto p = propose (s, 1, c.intensity);

        // 2 % of the energy is reached in the 50 Hz band: min (49.6 / 1.25, 30) = 30 Hz.
        EXPECT_FLOAT_EQ (valueOf (p, band (1, "freq")), 30.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (1, "slope")), 3.0f);

        // The spectrum already follows the curve (only the smoothing bends it by less than 2 dB):
        // no bells, and the target is the curve shifted by one offset.
        EXPECT_TRUE (p.hasTarget);
        EXPECT_EQ (summary (p, 0).text, "Low Cut 30 Hz (24 dB/Okt)");
        const float offset = p.targetLevels[10] - roleTargetLevel (1, thirdOctaveCentreHz (10));
        for (int i = 0; i < kNumThirdOctaveBands; ++i)
            EXPECT_NEAR (p.targetLevels[i] - roleTargetLevel (1, thirdOctaveCentreHz (i)), offset, 1e-4f);

        // Gate: P97 - P10 = 50 dB, threshold rnd(-59.75 + 20) = -40.
        EXPECT_FLOAT_EQ (valueOf (p, "gate_on"), 1.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "gate_thresh"), -40.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "gate_range"), c.gateRange);
        EXPECT_FLOAT_EQ (valueOf (p, "gate_attack"), 0.2f);
        EXPECT_FLOAT_EQ (valueOf (p, "gate_hold"), 30.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "gate_release"), 80.0f);
        EXPECT_EQ (summary (p, 1).text, utf8 ("Schwelle -40.0 dB, Bereich ") + juce::String ((int) c.gateRange)
                                            + utf8 (" dB – blendet Übersprechen in den Pausen aus"));

        EXPECT_FLOAT_EQ (valueOf (p, "comp_thresh"), c.compThreshold);
        EXPECT_FLOAT_EQ (valueOf (p, "comp_ratio"), 4.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "comp_makeup"), c.makeup);
        EXPECT_EQ (summary (p, 2).text, utf8 (c.compText));

        EXPECT_FLOAT_EQ (valueOf (p, "trans_attack"), c.attack);
        EXPECT_FLOAT_EQ (valueOf (p, "trans_sustain"), c.sustain);
        EXPECT_EQ (summary (p, 3).text, c.transText);

        EXPECT_FLOAT_EQ (valueOf (p, "sat_mode"), 1.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "sat_drive"), c.drive);
        EXPECT_FLOAT_EQ (valueOf (p, "sat_mix"), 60.0f);
        EXPECT_EQ (summary (p, 4).text, c.satText);

        for (const auto& m : p.modules)
            EXPECT_TRUE (m.active) << m.title;
    }

    // All windows in one bin: P97 - P10 = 0, no gate.
    auto even = s;
    std::fill (std::begin (even.histogram), std::end (even.histogram), 0);
    addWindows (even, -10.0f, 1000);
    const auto p = propose (even, 1);
    EXPECT_FLOAT_EQ (valueOf (p, "gate_on"), 0.0f);
    EXPECT_FALSE (has (p, "gate_thresh"));
}

// With the synth-lead capture the only deviation worth a bell is band 9 (157 Hz), where the track
// has 0 dB but the shifted target -8/3 + 4/9 = -2.22 dB. The bell is one band wide (Q 4.3, held at
// 3) and sits within 3 dB of the curve's top, so cuts are limited to -3 · scale.
TEST (TrackAssistant, OneBellTowardTheTarget)
{
    const auto s = synthLeadCapture();

    struct Case
    {
        int intensity;
        float gain;
        const char* eqText;
    };

    // rnd(-2.22 · 0.7 · scale · 2) / 2
    const Case cases[] = {
        { 0, -1.0f, "Low Cut 100 Hz (12 dB/Okt) · -1.0 dB bei 157 Hz (Dröhnen)" },
        { 1, -1.5f, "Low Cut 100 Hz (12 dB/Okt) · -1.5 dB bei 157 Hz (Dröhnen)" },
        { 2, -2.0f, "Low Cut 100 Hz (12 dB/Okt) · -2.0 dB bei 157 Hz (Dröhnen)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.intensity);
        const auto p = propose (s, 14, c.intensity);

        EXPECT_FLOAT_EQ (valueOf (p, band (1, "freq")), 100.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (2, "used")), 1.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (2, "type")), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (2, "freq")), 157.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (2, "gain")), c.gain);
        EXPECT_FLOAT_EQ (valueOf (p, band (2, "q")), 3.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (3, "used")), 0.0f);
        EXPECT_EQ (summary (p, 0).text, utf8 (c.eqText));

        EXPECT_TRUE (p.hasTarget);
        EXPECT_NEAR (p.targetLevels[9], -8.0f / 3.0f + 4.0f / 9.0f, 1e-4f);
        EXPECT_NEAR (p.targetLevels[12], 4.0f / 9.0f, 1e-4f);
    }

    const auto p = propose (s, 14);
    EXPECT_EQ (summary (p, 4).text, "Kristall, Drive +4.0 dB, Mix 40 %");
    EXPECT_EQ (summary (p, 1).text, utf8 ("nicht nötig"));
}

// The synth-lead capture with a 15 dB dip over bands 13..17. Band 15 lies 11.2 dB under the target:
// a boost capped at +4 · scale. Then bands 9..10 lie 6.5 and 5.2 dB above it: a two-band cut
// (Q 2.14 at 177 Hz) limited to -3 · scale, as the curve at 177 Hz is within 3 dB of its top.
TEST (TrackAssistant, BellGainsAreLimitedByIntensity)
{
    auto s = synthLeadCapture();
    for (int i = 13; i <= 17; ++i)
        s.bandLevels[i] = -15.0f;

    struct Case
    {
        int intensity;
        float boost, cut;
        const char* eqText;
    };

    const Case cases[] = {
        { 0, 2.4f, -1.8f, "Low Cut 100 Hz (12 dB/Okt) · +2.4 dB bei 630 Hz (Mitten) · -1.8 dB bei 177 Hz (Dröhnen)" },
        { 1, 4.0f, -3.0f, "Low Cut 100 Hz (12 dB/Okt) · +4.0 dB bei 630 Hz (Mitten) · -3.0 dB bei 177 Hz (Dröhnen)" },
        { 2, 5.6f, -4.2f, "Low Cut 100 Hz (12 dB/Okt) · +5.6 dB bei 630 Hz (Mitten) · -4.2 dB bei 177 Hz (Dröhnen)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.intensity);
        const auto p = propose (s, 14, c.intensity);

        EXPECT_FLOAT_EQ (valueOf (p, band (2, "freq")), 630.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (2, "gain")), c.boost);
        EXPECT_FLOAT_EQ (valueOf (p, band (2, "q")), 3.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (3, "freq")), 177.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (3, "gain")), c.cut);
        EXPECT_FLOAT_EQ (valueOf (p, band (3, "q")), 2.14f);
        EXPECT_FLOAT_EQ (valueOf (p, band (4, "used")), 0.0f); // what is left is under 2 dB
        EXPECT_EQ (summary (p, 0).text, utf8 (c.eqText));
    }
}

//==============================================================================
namespace
{
// A lead vocal at -20 dB per band from 100 Hz up, with sibilance at 6.3 kHz (-23 dB) and its
// neighbours (-26 dB), and long quiet pauses: 300 windows at -80 dB, 700 at -20 dB.
CaptureSnapshot vocalCapture()
{
    auto s = capture (-20.0f);
    for (int i = 0; i < 7; ++i)
        s.bandLevels[i] = -140.0f;
    s.bandLevels[24] = -26.0f;
    s.bandLevels[25] = -23.0f;
    s.bandLevels[26] = -26.0f;
    addWindows (s, -80.0f, 300);
    addWindows (s, -20.0f, 700);
    return s;
}
} // namespace

// Sibilance bands 24..26 (5.0, 6.3, 8.0 kHz) against the mids 17..21 (1..2.5 kHz):
// 10·log10((2·10^-2.6 + 10^-2.3) / (5·10^-2)) = -6.97 dB, depth (11.03 · 0.8) held at 8 dB,
// threshold rnd(-23 + 6) = -17 dB.
TEST (TrackAssistant, LeadVocalDeEsser)
{
    const auto s = vocalCapture();

    const std::pair<int, float> ranges[] = { { 0, -5.0f }, { 1, -8.0f }, { 2, -11.0f } };

    for (const auto& [intensity, range] : ranges)
    {
        SCOPED_TRACE (intensity);
        const auto p = propose (s, 16, intensity);

        // The de-esser takes the first band after the bells. The EQ texts are the low cut, the
        // bells and the de-esser, so with n texts it sits in band n.
        juce::StringArray eqTexts;
        eqTexts.addTokens (summary (p, 0).text.replace (utf8 (" · "), "|"), "|", "");
        ASSERT_GE (eqTexts.size(), 2);
        const int deEsser = eqTexts.size();

        EXPECT_EQ (eqTexts[eqTexts.size() - 1], "De-Esser 6.3 kHz (bis " + gainText (range) + ")");
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "used")), 1.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "type")), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "freq")), 6300.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "gain")), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "q")), 2.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "range")), range);
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "thresh")), -17.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "attack")), 2.0f);
        EXPECT_FLOAT_EQ (valueOf (p, band (deEsser, "release")), 80.0f);

        for (int b = 2; b < deEsser; ++b)
        {
            EXPECT_FLOAT_EQ (valueOf (p, band (b, "used")), 1.0f);
            EXPECT_FLOAT_EQ (valueOf (p, band (b, "range")), 0.0f);
        }
        for (int b = deEsser + 1; b <= 8; ++b)
            EXPECT_FLOAT_EQ (valueOf (p, band (b, "used")), 0.0f);
    }

    // Pauses 60 dB under the singing: a soft expander at rnd(P10 + 10) = rnd(-69.75) = -70 dB.
    // Compressor 3.5:1 on an even track (spread 0): reduction 3, threshold rnd(-19.75 - 4.2) = -24,
    // -19.75 dB is 4.25 dB over it, above the knee: -3.04 dB, make-up rnd(6.07) / 2 = 3.
    const auto p = propose (s, 16);
    EXPECT_EQ (summary (p, 1).text, utf8 ("sanfter Expander ab -70.0 dB (8 dB) – Rauschen und Atmer in Pausen leiser"));
    EXPECT_FLOAT_EQ (valueOf (p, "gate_thresh"), -70.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "gate_range"), 8.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "gate_attack"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "gate_hold"), 50.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "gate_release"), 200.0f);
    EXPECT_EQ (summary (p, 2).text, utf8 ("3.5:1 ab -24.0 dB, Attack 8 ms, Release 120 ms – etwa 3.0 dB an lauten Stellen (Spur ist schon gleichmäßig)"));
    EXPECT_FLOAT_EQ (valueOf (p, "comp_makeup"), 3.0f);
    EXPECT_EQ (summary (p, 3).text, utf8 ("unverändert"));
    EXPECT_EQ (summary (p, 4).text, utf8 ("Röhre, Drive +4.0 dB, Mix 40 %"));

    // Other roles get no de-esser from the same capture.
    const auto synth = propose (s, 14);
    EXPECT_FALSE (summary (synth, 0).text.contains ("De-Esser"));
}

TEST (TrackAssistant, DeEsserNeedsSibilanceAboveMinus14Db)
{
    // Three sibilance bands at h against five mid bands at -20 dB: ratio = h + 10·log10(3 / 0.05).
    const float offset = 10.0f * std::log10 (3.0f / 0.05f);

    for (const auto& [ratio, expected] : { std::pair { -14.05f, false }, std::pair { -13.95f, true } })
    {
        auto s = vocalCapture();
        for (int i = 24; i <= 26; ++i)
            s.bandLevels[i] = ratio - offset;

        const auto p = propose (s, 17);
        EXPECT_EQ (summary (p, 0).text.contains ("De-Esser"), expected) << ratio;
    }
}

//==============================================================================
// Every proposed ID is set once, names a parameter of the strip and lies in its range.
TEST (TrackAssistant, ValuesFitTheParameterLayout)
{
    MorvProcessor processor;
    const CaptureSnapshot captures[] = { vocalCapture(), synthLeadCapture(), capture (-30.0f) };

    for (int role = 1; role < kNumTrackRoles; ++role)
    {
        for (int intensity = 0; intensity < 3; ++intensity)
        {
            for (const auto& s : captures)
            {
                const auto p = propose (s, role, intensity);
                EXPECT_EQ (p.modules.size(), 5u);

                std::set<juce::String> ids;
                for (const auto& v : p.values)
                {
                    SCOPED_TRACE (juce::String (role) + " " + juce::String (intensity) + " " + v.parameterId);
                    EXPECT_TRUE (ids.insert (v.parameterId).second);

                    auto* param = processor.parameters.getParameter (v.parameterId);
                    ASSERT_NE (param, nullptr);
                    const auto range = processor.parameters.getParameterRange (v.parameterId);
                    EXPECT_GE (v.value, range.start);
                    EXPECT_LE (v.value, range.end);
                }
            }
        }
    }
}

TEST (TrackAssistant, ApplyTwiceUndoOnceRestoresTheValuesBeforeTheSecondApply)
{
    std::map<juce::String, float> params { { "gate_on", 0.0f }, { "comp_ratio", 3.0f } };
    auto read = [&] (const juce::String& id) { return params[id]; };
    auto write = [&] (const juce::String& id, float v) { params[id] = v; };

    std::vector<ProposalValue> undo;
    EXPECT_TRUE (applyProposalValues ({ { "gate_on", 1.0f }, { "comp_ratio", 4.0f } }, undo, read, write));
    EXPECT_TRUE (applyProposalValues ({ { "comp_ratio", 6.0f } }, undo, read, write));
    EXPECT_FLOAT_EQ (params["comp_ratio"], 6.0f);

    undoProposalValues (undo, write);
    EXPECT_TRUE (undo.empty());
    EXPECT_FLOAT_EQ (params["comp_ratio"], 4.0f);
    EXPECT_FLOAT_EQ (params["gate_on"], 1.0f);

    // Writing back from the last to the first: a repeated ID ends at its earliest saved value.
    undo = { { "comp_ratio", 1.0f }, { "comp_ratio", 2.0f } };
    undoProposalValues (undo, write);
    EXPECT_FLOAT_EQ (params["comp_ratio"], 1.0f);
}
