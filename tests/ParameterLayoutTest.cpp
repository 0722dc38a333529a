/*
 * Checks the parameter layout that MorvProcessor publishes to hosts: the host order of IDs, the
 * top-level groups with their sizes and separator, and the names, ranges, defaults and automation
 * flags. It also checks the choice lists and the centres of skewed ranges. The free text functions
 * are tested directly and then through getText, as a host reaches them. The last tests check the
 * other direction: getValueForText must read back every shown text and many typed notations, and
 * must always give a finite value inside 0..1. Each TEST_F builds its own processor, so values
 * written in one test never reach another.
 */
#include <gtest/gtest.h>

#include "processor/MorvProcessor.h"

#include <cmath>
#include <vector>

using juce::String;

namespace
{
// Names in the tables are UTF-8 byte literals, so they are compared only after fromUTF8 has turned
// them into text.
String utf8 (const char* s) { return String::fromUTF8 (s); }

// A missing ID records a non-fatal failure naming it and still returns nullptr, so callers that
// dereference the result depend on the ID existing.
juce::RangedAudioParameter* param (MorvProcessor& p, const String& id)
{
    auto* r = p.parameters.getParameter (id);
    EXPECT_NE (r, nullptr) << id;
    return r;
}
} // namespace

// gtest constructs this fixture anew for each test, so every parameter starts at its default.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    MorvProcessor processor;
};

TEST_F (ParameterLayoutTest, HostOrderAndGroups)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), kNumParameters);

    // Host indices are counted from 1 here, so idAt (1) reads params[0]; the cast assumes every
    // host parameter is ranged.
    auto idAt = [&] (int hostIndex) { return dynamic_cast<juce::RangedAudioParameter*> (params[hostIndex - 1])->paramID; };
    EXPECT_EQ (idAt (1), "in_gain");
    EXPECT_EQ (idAt (11), "ta_intensity");
    EXPECT_EQ (idAt (12), "gate_on");
    EXPECT_EQ (idAt (17), "unmask_on");
    EXPECT_EQ (idAt (18), "gate_thresh");
    EXPECT_EQ (idAt (23), "eq_b1_used");
    EXPECT_EQ (idAt (26), "eq_b1_freq");
    EXPECT_EQ (idAt (118), "eq_b8_place");
    EXPECT_EQ (idAt (119), "comp_thresh");
    EXPECT_EQ (idAt (136), "unmask_high");

    // With false only the direct subgroups come back. Their sizes add up to 17 + 5 + 8 × 12 + 8 +
    // 2 + 3 + 5 = 136, which fits the indices above: 12–17 are the last six of channel, 23 opens
    // eqband1, 118 closes eqband8 and 136 closes unmask.
    const auto groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 14);
    const char* ids[] = { "channel", "gate", "eqband1", "eqband2", "eqband3", "eqband4", "eqband5",
                          "eqband6", "eqband7", "eqband8", "comp", "trans", "sat", "unmask" };
    const int sizes[] = { 17, 5, 12, 12, 12, 12, 12, 12, 12, 12, 8, 2, 3, 5 };
    for (int g = 0; g < 14; ++g)
    {
        EXPECT_EQ (groups[g]->getID(), ids[g]);
        EXPECT_EQ (groups[g]->getParameters (false).size(), sizes[g]) << ids[g];
        EXPECT_EQ (groups[g]->getSeparator(), " | ");
    }
    // Index 12 is the sat group and index 9 the eighth EQ band, following the order in ids.
    EXPECT_EQ (groups[12]->getName(), utf8 ("S\xc3\xa4ttigung"));
    EXPECT_EQ (groups[9]->getName(), "EQ Band 8");
}

// One expected parameter: its ID, its display name as UTF-8, its default and range bounds in plain
// units, and whether hosts may automate it.
struct ParamRow
{
    const char* id;
    const char* name; // UTF-8
    float defaultValue;
    float start, end;
    bool automatable;
};

TEST_F (ParameterLayoutTest, NamesRangesDefaultsAndFlags)
{
    // Choice and switch parameters appear with their index as the plain value and 0..count−1 as
    // their range. For example, role's 0..19 matches the twenty entries checked in ChoiceLists.
    const ParamRow rows[] = {
        { "in_gain", "Eingang", 0.0f, -24.0f, 24.0f, true },
        { "out_gain", "Ausgang", 0.0f, -48.0f, 24.0f, true },
        { "pan", "Panorama", 0.0f, -100.0f, 100.0f, true },
        { "width", "Stereobreite", 100.0f, 0.0f, 200.0f, true },
        { "phase", "Phase drehen", 0.0f, 0.0f, 1.0f, true },
        { "analyzer", "Analyzer", 3.0f, 0.0f, 3.0f, false },
        { "eq_scale", "EQ-Skala", 1.0f, 0.0f, 3.0f, false },
        { "role", "Instrument", 0.0f, 0.0f, 19.0f, false },
        { "mix_include", "Im Mix-Assistenten", 1.0f, 0.0f, 1.0f, false },
        { "mix_focus", "Fokus-Spur", 0.0f, 0.0f, 1.0f, false },
        { "ta_intensity", "Spur-Assistent Intensit\xc3\xa4t", 1.0f, 0.0f, 2.0f, false },
        { "gate_on", "Gate aktiv", 0.0f, 0.0f, 1.0f, true },
        { "eq_on", "Equalizer aktiv", 1.0f, 0.0f, 1.0f, true },
        { "sat_on", "S\xc3\xa4ttigung aktiv", 0.0f, 0.0f, 1.0f, true },
        { "gate_attack", "Gate Attack", 0.5f, 0.05f, 50.0f, true },
        { "gate_release", "Gate Release", 120.0f, 5.0f, 2000.0f, true },
        { "eq_b1_freq", "EQ 1 Frequenz", 80.0f, 10.0f, 30000.0f, true },
        { "eq_b4_freq", "EQ 4 Frequenz", 1000.0f, 10.0f, 30000.0f, true },
        { "eq_b8_freq", "EQ 8 Frequenz", 16000.0f, 10.0f, 30000.0f, true },
        { "eq_b3_q", "EQ 3 Q", 0.707f, 0.1f, 30.0f, true },
        { "eq_b2_slope", "EQ 2 Steilheit", 3.0f, 0.0f, 5.0f, true },
        { "eq_b5_on", "EQ 5 aktiv", 1.0f, 0.0f, 1.0f, true },
        { "eq_b5_used", "EQ 5 vorhanden", 0.0f, 0.0f, 1.0f, true },
        { "eq_b6_place", "EQ 6 Kanal", 0.0f, 0.0f, 4.0f, true },
        { "comp_ratio", "Komp Ratio", 3.0f, 1.0f, 20.0f, true },
        { "comp_sc", "Komp Seitenkette Hochpass", 20.0f, 20.0f, 500.0f, true },
        { "trans_attack", "Anschlag", 0.0f, -100.0f, 100.0f, true },
        { "sat_drive", "S\xc3\xa4ttigung Drive", 6.0f, 0.0f, 30.0f, true },
        { "sat_mode", "S\xc3\xa4ttigung Art", 0.0f, 0.0f, 3.0f, true },
        { "unmask_low", "Unmask von", 100.0f, 40.0f, 2000.0f, true },
        { "unmask_high", "Unmask bis", 12000.0f, 1000.0f, 16000.0f, true },
    };

    for (const auto& row : rows)
    {
        auto* p = param (processor, row.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), utf8 (row.name)) << row.id;
        // The tolerance grows with the default. For 16000 Hz it is 0.016 + 0.00001; for a default
        // of 0 it is just 1e-5. The round trip through the normalised default gets ten times as
        // much, because that path goes through the skew.
        const float tolerance = std::abs (row.defaultValue) * 1e-6f + 1e-5f;
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, tolerance * 10.0f) << row.id;
        EXPECT_NEAR (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue, tolerance) << row.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, row.start) << row.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, row.end) << row.id;
        EXPECT_EQ (p->isAutomatable(), row.automatable) << row.id;
        // Every parameter carries version hint 1 and an empty label; units appear through the text
        // functions instead.
        EXPECT_EQ (p->getVersionHint(), 1) << row.id;
        EXPECT_TRUE (p->getLabel().isEmpty()) << row.id;
    }
}

TEST_F (ParameterLayoutTest, ChoiceLists)
{
    // The cast assumes the ID names a choice parameter.
    auto choices = [&] (const char* id) { return dynamic_cast<juce::AudioParameterChoice*> (param (processor, id))->choices; };

    EXPECT_EQ (choices ("eq_scale").joinIntoString ("|"), utf8 ("\xc2\xb1" "6 dB|\xc2\xb1" "12 dB|\xc2\xb1" "24 dB|\xc2\xb1" "30 dB"));
    EXPECT_EQ (choices ("eq_b1_type").joinIntoString ("|"), "Glocke|Low Shelf|High Shelf|Low Cut|High Cut|Notch|Bandpass");
    EXPECT_EQ (choices ("eq_b1_slope").joinIntoString ("|"), "6 dB/Okt|12 dB/Okt|18 dB/Okt|24 dB/Okt|36 dB/Okt|48 dB/Okt");
    EXPECT_EQ (choices ("eq_b8_place").joinIntoString ("|"), "Stereo|Links|Rechts|Mid|Side");
    EXPECT_EQ (choices ("sat_mode").joinIntoString ("|"), utf8 ("R\xc3\xb6hre|Band|Warm|Kristall"));
    EXPECT_EQ (choices ("ta_intensity").joinIntoString ("|"), utf8 ("Dezent|Normal|Kr\xc3\xa4" "ftig"));
    EXPECT_EQ (choices ("analyzer").joinIntoString ("|"), "Aus|Eingang|Ausgang|Beide");

    const auto roles = choices ("role");
    ASSERT_EQ (roles.size(), 20);
    EXPECT_EQ (roles[0], "Automatisch");
    EXPECT_EQ (roles[8], "Drums (Summe/Loop)");
    EXPECT_EQ (roles[13], utf8 ("Pad/Fl\xc3\xa4" "che"));
    EXPECT_EQ (roles[15], utf8 ("Streicher/Bl\xc3\xa4" "ser"));
    EXPECT_EQ (roles[19], "Sonstiges");
}

TEST_F (ParameterLayoutTest, SkewedRangesPutTheCentreInTheMiddle)
{
    // Each ID paired with the plain value that normalised 0.5 must map to. The tolerance is
    // relative, so 1000 Hz may be off by 0.1 Hz and 2 ms by 0.0002 ms.
    const std::pair<const char*, float> centres[] = {
        { "eq_b1_freq", 1000.0f }, { "gate_attack", 2.0f }, { "gate_hold", 50.0f }, { "comp_ratio", 4.0f },
        { "comp_sc", 100.0f }, { "unmask_speed", 60.0f }, { "unmask_low", 200.0f }, { "unmask_high", 5000.0f },
        { "eq_b2_q", 1.0f }, { "eq_b7_release", 150.0f },
    };
    for (const auto& [id, centre] : centres)
        EXPECT_NEAR (param (processor, id)->convertFrom0to1 (0.5f), centre, centre * 1e-4f) << id;

    // Linear ranges carry their step.
    EXPECT_FLOAT_EQ (param (processor, "eq_b1_gain")->getNormalisableRange().interval, 0.01f);
    EXPECT_FLOAT_EQ (param (processor, "in_gain")->getNormalisableRange().interval, 0.1f);
    EXPECT_FLOAT_EQ (param (processor, "pan")->getNormalisableRange().interval, 1.0f);
}

// fn has the shape (value, maximum length) of JUCE's value-to-text functions.
struct TextCase
{
    String (*fn) (float, int);
    float value;
    const char* text;
};

TEST (ParameterTexts, FormatsOfEveryTextFunction)
{
    // The cases sit on rounding and notation edges. 0.04 dB shows as 0.0 with no sign, while 0.05
    // already rounds to +0.1. 9.96 ms keeps one decimal (10.0) but exactly 10 drops it. 999.9 Hz
    // stays in Hz as 1000 Hz while 1000 switches to 1.00 kHz, and kHz loses a decimal from 10000.
    // The sidechain still reads aus at 25 Hz.
    const TextCase cases[] = {
        { decibelText, 0.04f, "0.0 dB" },       { decibelText, -0.04f, "0.0 dB" },    { decibelText, 6.0f, "+6.0 dB" },
        { decibelText, -18.0f, "-18.0 dB" },    { decibelText, 0.05f, "+0.1 dB" },    { millisecondText, 0.5f, "0.5 ms" },
        { millisecondText, 120.0f, "120 ms" },  { millisecondText, 9.96f, "10.0 ms" },{ millisecondText, 10.0f, "10 ms" },
        { frequencyText, 80.0f, "80 Hz" },      { frequencyText, 2500.0f, "2.50 kHz" },{ frequencyText, 12000.0f, "12.0 kHz" },
        { frequencyText, 999.9f, "1000 Hz" },   { frequencyText, 1000.0f, "1.00 kHz" },{ frequencyText, 9999.0f, "10.00 kHz" },
        { frequencyText, 10000.0f, "10.0 kHz" },{ percentText, 100.0f, "100 %" },     { signedPercentText, 25.0f, "+25 %" },
        { signedPercentText, -40.0f, "-40 %" }, { signedPercentText, 0.5f, "0 %" },   { panText, -30.0f, "L 30" },
        { panText, 0.4f, "Mitte" },             { panText, 30.0f, "R 30" },           { ratioText, 3.0f, "3.0:1" },
        { ratioText, 12.5f, "12.5:1" },         { ratioText, 20.0f, "20:1" },         { ratioText, 12.3f, "12.3:1" },
        { qText, 0.707f, "0.71" },              { qText, 12.0f, "12.0" },             { sidechainText, 20.0f, "aus" },
        { sidechainText, 25.0f, "aus" },        { sidechainText, 25.01f, "25 Hz" },   { sidechainText, 100.0f, "100 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.fn (c.value, 0), String (c.text)) << c.value;
}

TEST_F (ParameterLayoutTest, HostsSeeTheTextFunctions)
{
    // Converts the plain value to normalised first, as a host sends it, and allows 1024 characters
    // so no text is cut.
    auto text = [&] (const char* id, float plain)
    {
        auto* p = param (processor, id);
        return p->getText (p->convertTo0to1 (plain), 1024);
    };

    EXPECT_EQ (text ("in_gain", 6.0f), "+6.0 dB");
    EXPECT_EQ (text ("pan", -30.0f), "L 30");
    EXPECT_EQ (text ("eq_b1_freq", 2500.0f), "2.50 kHz");
    EXPECT_EQ (text ("comp_sc", 20.0f), "aus");
    EXPECT_EQ (text ("comp_ratio", 3.0f), "3.0:1");
    EXPECT_EQ (text ("sat_mode", 0.0f), String::fromUTF8 ("R\xc3\xb6hre"));
    EXPECT_EQ (text ("eq_b1_slope", 3.0f), "24 dB/Okt");
}

// A host shows a parameter's text and sends back what the user typed: every text a parameter shows,
// typed back, must give a value that shows the same text again.
TEST_F (ParameterLayoutTest, EveryShownTextTypedBackShowsTheSameText)
{
    // Normalised points spread over each range, applied to every parameter whatever its kind.
    const float normalisedSpread[] = { 0.0f, 0.02f, 0.1f, 0.2f, 0.25f, 0.33f, 0.5f, 0.61f, 0.75f, 0.87f, 0.95f, 1.0f };
    // Values at or next to where a notation changes (Hz/kHz, decimals, sides, "aus").
    const float plainSpread[] = { -30.0f, -6.0f, -1.0f, 0.5f, 1.0f, 9.96f, 10.0f, 25.0f, 26.0f, 100.0f,
                                  250.0f, 999.9f, 1000.0f, 2500.0f, 4000.0f, 9999.0f, 10000.0f, 12000.0f };

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);

        std::vector<float> values (std::begin (normalisedSpread), std::end (normalisedSpread));
        // The default is probed too, since it is often the value a user first sees and retypes.
        values.push_back (p->getDefaultValue());
        const auto& range = ranged->getNormalisableRange();
        // A plain value is added only where it lies inside the parameter's own range, so each
        // parameter is probed at those notation edges it can reach.
        for (float plain : plainSpread)
            if (plain >= range.start && plain <= range.end)
                values.push_back (ranged->convertTo0to1 (plain));

        for (float v : values)
        {
            p->setValueNotifyingHost (v);
            // The text is taken from getValue, not from v, because storing v can snap it to the
            // parameter's step. The check asks for text that is unchanged after one round trip,
            // not for v itself.
            const auto shown = p->getText (p->getValue(), 1024);
            p->setValueNotifyingHost (p->getValueForText (shown));
            EXPECT_EQ (p->getText (p->getValue(), 1024), shown) << ranged->paramID << " at " << v;
        }
    }
}

TEST_F (ParameterLayoutTest, TypedNotationsAndPlainNumbers)
{
    struct Typed { const char* id; const char* text; float expected; };
    // Pan takes its side letter before or after the number, in either case and with or without a
    // space. Bare signed numbers also work, and frequencies accept k or K as kHz. Non-numbers and
    // overflows still give in-range values: in_gain expects 0, eq_b1_freq its start of 10, and
    // out_gain 999 its end of 24.
    const Typed cases[] = {
        { "pan", "L 30", -30.0f },       { "pan", "R 30", 30.0f },       { "pan", "Mitte", 0.0f },
        { "pan", "l30", -30.0f },        { "pan", "30 R", 30.0f },       { "pan", "-30", -30.0f },
        { "pan", "30", 30.0f },
        { "eq_b1_freq", "2.50 kHz", 2500.0f }, { "eq_b1_freq", "2.5k", 2500.0f }, { "eq_b1_freq", "2.5 K", 2500.0f },
        { "eq_b1_freq", "12.0 kHz", 12000.0f }, { "eq_b1_freq", "80 Hz", 80.0f }, { "eq_b1_freq", "440", 440.0f },
        { "unmask_high", "4 kHz", 4000.0f },   { "comp_sc", "aus", 20.0f },      { "comp_sc", "120 Hz", 120.0f },
        { "in_gain", "-6 dB", -6.0f },   { "in_gain", "+6.0 dB", 6.0f }, { "in_gain", " 3.5", 3.5f },
        { "comp_ratio", "3.0:1", 3.0f }, { "comp_ratio", "20:1", 20.0f }, { "gate_attack", "0.5 ms", 0.5f },
        { "width", "150 %", 150.0f },    { "trans_attack", "+25 %", 25.0f }, { "eq_b2_q", "0.71", 0.71f },
        // Nothing a user types gives a value outside the range or not a number.
        { "in_gain", "nan", 0.0f },      { "in_gain", "NaN", 0.0f },     { "in_gain", "inf", 0.0f },
        { "in_gain", "-inf", 0.0f },     { "in_gain", "1e999", 0.0f },   { "eq_b1_freq", "nan", 10.0f },
        { "eq_b1_freq", "1e38 kHz", 10.0f }, { "pan", "L nan", 0.0f },   { "out_gain", "999", 24.0f },
        { "eq_b1_freq", "kHz", 10.0f },
        // A decimal comma, as German speakers type it.
        { "eq_b1_freq", "2,5 kHz", 2500.0f }, { "comp_ratio", "12,5:1", 12.5f }, { "in_gain", "-3,5 dB", -3.5f },
    };

    for (const auto& c : cases)
    {
        auto* p = param (processor, c.id);
        const float normalised = p->getValueForText (c.text);
        // ASSERT ends the whole test on a non-finite result, since the range and value checks
        // below would mean nothing.
        ASSERT_TRUE (std::isfinite (normalised)) << c.id << " " << c.text;
        EXPECT_GE (normalised, 0.0f);
        EXPECT_LE (normalised, 1.0f);
        // The tolerance mixes absolute and relative parts: 1e-3 for 0, about 0.026 for 2500 Hz.
        EXPECT_NEAR (p->convertFrom0to1 (normalised), c.expected, std::abs (c.expected) * 1e-5f + 1e-3f) << c.id << " " << c.text;
    }
}

TEST (ParameterIds, ModuleTableAndBandIds)
{
    // Band indices count from 0 while IDs count from 1, so band 0 is eq_b1.
    EXPECT_EQ (eqBandParamId (0, "used"), "eq_b1_used");
    EXPECT_EQ (eqBandParamId (2, "freq"), "eq_b3_freq");
    EXPECT_EQ (eqBandParamId (7, "place"), "eq_b8_place");

    const char* names[] = { "Gate", "Equalizer", "Kompressor", "Transienten", "S\xc3\xa4ttigung", "Unmask", "Ausgang", "Mix" };
    // names must have at least numModuleKinds entries for this loop.
    for (int m = 0; m < numModuleKinds; ++m)
        EXPECT_EQ (moduleDisplayName (m), utf8 (names[m]));
    EXPECT_EQ (moduleSwitchId (moduleTrans), "trans_on");
    // The output module has no switch, and a module index past the table gives an empty name
    // rather than failing.
    EXPECT_TRUE (moduleSwitchId (moduleOutput).isEmpty());
    EXPECT_TRUE (moduleDisplayName (8).isEmpty());
}
