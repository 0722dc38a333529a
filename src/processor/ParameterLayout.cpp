/*
 * Builds the plugin's host parameter layout and the value texts hosts and value boxes show for it.
 * createParameterLayout adds the channel, gate, eight EQ band, compressor, transient, saturation
 * and Unmask groups in that order, each float parameter getting a range, a default and one of the
 * text functions below. Every float parameter also gets a reader for typed text that parses the
 * same notation its value text shows and nudges the result so the stored value keeps showing the
 * typed text. unmaskLimitHz snaps a frequency limit onto a masking band's centre when both would
 * show the same text.
 */
#include "processor/ParameterLayout.h"

#include "assistants/RoleTables.h"
#include "assistants/TrackRoles.h"
#include "dsp/AnalysisBands.h"

#include <charconv>
#include <cmath>

using namespace juce;

// Matches the order in which createParameterLayout adds each band's parameters, so index i here is
// the i-th parameter of every band group.
const char* const kEqBandFields[12] = { "used", "on", "type", "freq", "gain", "q",
                                        "slope", "range", "thresh", "attack", "release", "place" };

namespace
{
// Several names carry UTF-8 byte escapes; reading them as UTF-8 keeps those bytes as one character
// each.
String utf8 (const char* text) { return String::fromUTF8 (text); }

// For example fixed (2.456f, 2) gives "2.46"; whole rounds to the nearest integer and shows no
// decimals.
String fixed (float x, int decimals) { return String ((double) x, decimals); }
String whole (float x) { return String (roundToInt (x)); }

String module (int m)
{
    // Eight entries for the eight module kinds; output and mix have no ID and map to the empty
    // entries, as does any index out of range.
    static const char* const ids[] = { "gate", "eq", "comp", "trans", "sat", "unmask", "", "" };
    return isPositiveAndBelow (m, (int) numModuleKinds) ? String (ids[m]) : String();
}

using TextFn = String (*) (float, int);

// The last digit frequencyText shows, in Hz: whole Hz below 1 kHz, then hundredths and tenths of a kHz.
float shownFrequencyStep (float hz) noexcept
{
    // For example 2500 Hz gives 10 (shown "2.50 kHz"), 12000 Hz gives 100 ("12.0 kHz") and 80 Hz
    // gives 1 ("80 Hz").
    return hz >= 1000.0f ? (hz < 10000.0f ? 10.0f : 100.0f) : 1.0f;
}

// Typed text, read back in the notation of the parameter's value texts (below).
float valueFromTypedText (const String& typed, const NormalisableRange<float>& range, TextFn text);

// A linear range that snaps to multiples of step from start.
NormalisableRange<float> stepped (float start, float end, float step)
{
    return { start, end, step };
}

NormalisableRange<float> centred (float start, float end, float centre)
{
    NormalisableRange<float> r (start, end);
    r.setSkewForCentre (centre);
    return r;
}

// All parameter IDs carry version 1; the range is captured by value so the typed-text reader can
// replay how the parameter will hold a value.
std::unique_ptr<AudioParameterFloat> makeFloat (const String& id, const String& name,
                                                NormalisableRange<float> range, float def, TextFn text)
{
    return std::make_unique<AudioParameterFloat> (
        ParameterID { id, 1 }, name, range, def,
        AudioParameterFloatAttributes()
            .withStringFromValueFunction ([text] (float v, int len) { return text (v, len); })
            .withValueFromStringFunction ([range, text] (const String& t) { return valueFromTypedText (t, range, text); }));
}

// automatable is false for settings that hosts should not record as automation, such as the
// analyzer view and the assistant choices.
std::unique_ptr<AudioParameterChoice> makeChoice (const String& id, const String& name,
                                                  const StringArray& choices, int def, bool automatable)
{
    return std::make_unique<AudioParameterChoice> (ParameterID { id, 1 }, name, choices, def,
                                                   AudioParameterChoiceAttributes().withAutomatable (automatable));
}

std::unique_ptr<AudioParameterBool> makeSwitch (const String& id, const String& name, bool def, bool automatable)
{
    return std::make_unique<AudioParameterBool> (ParameterID { id, 1 }, name, def,
                                                 AudioParameterBoolAttributes().withAutomatable (automatable));
}

// The separator joins group and parameter names where a host shows them together.
std::unique_ptr<AudioProcessorParameterGroup> makeGroup (const String& id, const String& name)
{
    return std::make_unique<AudioProcessorParameterGroup> (id, name, " | ");
}
} // namespace

// Empty for the output and mix modules and for any index out of range.
String moduleId (int m) { return module (m); }

String moduleDisplayName (int m)
{
    static const char* const names[] = { "Gate", "Equalizer", "Kompressor", "Transienten",
                                         "S\xc3\xa4ttigung", "Unmask", "Ausgang", "Mix" };
    // Unlike the IDs, all eight kinds have a display name, output and mix included.
    return isPositiveAndBelow (m, (int) numModuleKinds) ? utf8 (names[m]) : String();
}

String moduleSwitchId (int m)
{
    // Only gate through unmask have a switch: moduleSwitchId (moduleComp) is "comp_on", while
    // moduleOutput gives an empty ID.
    return isPositiveAndBelow (m, kNumSwitchedModules) ? module (m) + "_on" : String();
}

String eqBandParamId (int band, const char* field)
{
    // Band 0 with field "freq" gives "eq_b1_freq"; the band is not range-checked.
    return "eq_b" + String (band + 1) + "_" + field;
}

// ---------------------------------------------------------------------------------------------
// Text typed into a host or a value box comes back in the notation the value texts show it in.
// Numbers are read by JUCE's own reader, which always takes a decimal point whatever the process
// locale says (hosts switch it to the user's).
namespace
{
struct TypedNumber
{
    float value = 0.0f;     // 0 when the text has no leading number or it is not finite
    String rest;            // what follows the number, trimmed
};

TypedNumber readTypedNumber (const String& typed)
{
    // German speakers type a decimal comma ("2,5 kHz"); no value text uses a comma otherwise.
    const auto text = typed.containsChar ('.') ? typed : typed.replaceFirstOccurrenceOf (",", ".");
    // Leading whitespace is skipped before the number; readDoubleValue then moves end past the
    // characters it consumed.
    const auto start = text.getCharPointer().findEndOfWhitespace();
    auto end = start;
    const auto v = (float) CharacterFunctions::readDoubleValue (end);

    TypedNumber n;
    n.value = std::isfinite (v) ? v : 0.0f;
    // Whatever follows the number becomes the unit or side the notation readers look at.
    n.rest = String (end).trim();
    return n;
}

// "2.50 kHz", "2.5k", "80 Hz", "80".
float frequencyFromText (const String& text)
{
    const auto n = readTypedNumber (text);
    // Any text starting with k or K counts as kilo, so "2.5k", "2.50 kHz" and "2.5 KHZ" all read
    // as 2500 Hz.
    const bool kilo = n.rest.startsWithIgnoreCase ("k");
    const float hz = kilo ? n.value * 1000.0f : n.value;
    // A huge typed number times 1000 can overflow to infinity; that reads as 0 and the range
    // clamps it.
    return std::isfinite (hz) ? hz : 0.0f;
}

// "L 30", "R 30", "Mitte"; the side may also follow the number ("30 L"); a plain number is signed.
float panFromText (const String& text)
{
    // Maps L or R in either case to -1 or +1 and anything else to 0.
    const auto sideOf = [] (juce_wchar c) { c = CharacterFunctions::toUpperCase (c); return c == 'L' ? -1 : c == 'R' ? 1 : 0; };

    auto t = text.trim();
    // An empty text gives character 0 here, which counts as no side.
    int side = sideOf (t[0]);
    if (side != 0)
        t = t.substring (1);

    const auto n = readTypedNumber (t);
    if (side == 0)
        side = sideOf (n.rest[0]);
    // With a side, only the magnitude counts: "L 30" and "L -30" both give -30, "30 R" gives 30,
    // while "-30" keeps its own sign and "Mitte" reads as 0.
    return side == 0 ? n.value : (float) side * std::abs (n.value);
}

// Every other notation starts with its number and carries its unit behind it ("+6.0 dB", "12 ms",
// "3.0:1", "40 %").
float plainFromText (const String& typed, TextFn text)
{
    // The notation is chosen by comparing the parameter's text function pointer against the known
    // ones.
    if (text == frequencyText || text == sidechainText)
        return frequencyFromText (typed); // "aus" has no number: 0, which the range clamps to its start
    if (text == panText)
        return panFromText (typed);
    // Decibels, milliseconds, ratios, percentages and Q values carry their unit behind the number,
    // so only the number is read.
    return numberFromText (typed);
}

// Whether a value, taken in by a parameter as hosts and value boxes do (through the normalised
// form, up to three times on the way to the screen), still shows the wanted text.
bool keepsText (const NormalisableRange<float>& range, TextFn text, float value, const String& wanted)
{
    for (int pass = 0; pass < 3; ++pass)
    {
        // Each pass takes the value through the normalised form and snaps it to the range's
        // interval, as the parameter will.
        value = range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (value)));
        // The length argument is ignored by every text function, so 0 is passed.
        if (text (value, 0) != wanted)
            return false;
    }
    return true;
}

// The typed text is tried first, then the text of the read value; within each, the nudges are
// tried smallest first and the first that survives all three passes wins. Typing "10" for an
// attack never matches "10" itself, so the second candidate "10 ms" decides. For a read value of 0
// every nudge is zero.
float valueFromTypedText (const String& typed, const NormalisableRange<float>& range, TextFn text)
{
    const float v = plainFromText (typed, text);

    // A skewed range holds 10 ms as 9.99999 ms, which shows "10.0 ms". Where the held value would
    // show another text than the one typed (or than the typed value's own), take the nearest value
    // that keeps it; the nudge stays far below the last digit of every text.
    for (const auto& wanted : { typed.trim(), text (v, 0) })
        for (float nudge : { 0.0f, 1e-6f, -1e-6f, 1e-5f, -1e-5f, 1e-4f, -1e-4f })
            if (keepsText (range, text, v + std::abs (v) * nudge, wanted))
                return v + std::abs (v) * nudge;
    // No nudge kept either text: the raw value goes to the parameter, which clamps and snaps it.
    return v;
}
} // namespace

// The plain reader without any unit or side notation; text without a leading finite number gives
// 0.
float numberFromText (const String& text)
{
    return readTypedNumber (text).value;
}

// ---------------------------------------------------------------------------------------------
String decibelText (float x, int)
{
    // Values that round to zero share one unsigned text instead of a signed zero.
    if (std::abs (x) < 0.05f)
        return "0.0 dB";
    // Positive values get a plus; negative ones carry the minus from fixed, so 6 shows "+6.0 dB"
    // and -3.25 shows "-3.2 dB" or "-3.3 dB" as String rounds it.
    return (x > 0.0f ? "+" : "") + fixed (x, 1) + " dB";
}

String millisecondText (float x, int)
{
    // Below 10 ms one decimal ("2.5 ms"), from 10 ms whole milliseconds ("120 ms").
    return (x < 10.0f ? fixed (x, 1) : whole (x)) + " ms";
}

String frequencyText (float x, int)
{
    const float step = shownFrequencyStep (x);
    if (step == 1.0f)
        return whole (x) + " Hz";
    // Two decimals below 10 kHz, one above: 2500 Hz shows "2.50 kHz", 12000 Hz shows "12.0 kHz".
    return fixed (x / 1000.0f, step == 10.0f ? 2 : 1) + " kHz";
}

String percentText (float x, int) { return whole (x) + " %"; }

String signedPercentText (float x, int)
{
    // The threshold matches the rounding, so 0.4 shows "0 %" with no plus while 0.6 shows "+1 %";
    // negatives get their minus from whole.
    return (x > 0.5f ? "+" : "") + whole (x) + " %";
}

String panText (float x, int)
{
    // Rounded first, so -0.4 shows "Mitte" and -30.2 shows "L 30".
    const int n = roundToInt (x);
    if (n == 0)
        return "Mitte";
    return n < 0 ? "L " + String (-n) : "R " + String (n);
}

String ratioText (float x, int)
{
    // Below 10 one decimal, "3.0:1"; from 10 up, 12.5 shows "12.5:1" and 20 shows "20:1".
    if (x < 10.0f)
        return fixed (x, 1) + ":1";

    // Up to six significant digits without trailing zeros, with a point whatever the process
    // locale says (printf's %g would follow it).
    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), (double) x, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the length comes from the returned end pointer.
    return String (buffer, (size_t) (result.ptr - buffer)) + ":1";
}

String qText (float x, int)
{
    // The 0.707 default shows "0.71"; from 10 up one decimal, as "12.5".
    return fixed (x, x < 10.0f ? 2 : 1);
}

String sidechainText (float x, int)
{
    // The side-chain range starts at 20 Hz with a default of 20, so the default shows "aus";
    // typing "aus" reads 0, which clamps back to 20.
    return x <= 25.0f ? String ("aus") : frequencyText (x);
}

float unmaskLimitHz (float hz) noexcept
{
    // Zero, negative and NaN limits are returned unchanged; the negated comparison also catches
    // NaN.
    if (! (hz > 0.0f))
        return hz;

    // The shown texts of neighbouring centres (half an octave apart) are far apart: only the
    // nearest centre can show the limit's text.
    const int band = jlimit (0, kNumMaskingBands - 1, (int) std::lround (2.0 * std::log2 (hz / 62.5)));
    const auto centre = (float) maskingBandCentreHz (band);
    const float step = shownFrequencyStep (hz);
    // Both must use the same last digit and round to the same multiple of it; with the header's
    // example, 354 Hz and a centre of 353.55 Hz both round to 354 at step 1, so the centre is
    // returned.
    const bool shownAlike = shownFrequencyStep (centre) == step
                            && std::nearbyint (centre / (double) step) == std::nearbyint (hz / (double) step);
    return shownAlike ? centre : hz;
}

// ---------------------------------------------------------------------------------------------
AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Parameters are added in the order hosts list them, 136 in all, the count kNumParameters
    // holds.
    AudioProcessorValueTreeState::ParameterLayout layout;

    {
        auto g = makeGroup ("channel", "Kanal");
        g->addChild (makeFloat ("in_gain", "Eingang", stepped (-24.0f, 24.0f, 0.1f), 0.0f, decibelText));
        g->addChild (makeFloat ("out_gain", "Ausgang", stepped (-48.0f, 24.0f, 0.1f), 0.0f, decibelText));
        g->addChild (makeFloat ("pan", "Panorama", stepped (-100.0f, 100.0f, 1.0f), 0.0f, panText));
        g->addChild (makeFloat ("width", "Stereobreite", stepped (0.0f, 200.0f, 1.0f), 100.0f, percentText));
        g->addChild (makeSwitch ("phase", "Phase drehen", false, true));
        // The default index 3 shows both analyzer traces.
        g->addChild (makeChoice ("analyzer", "Analyzer", { "Aus", "Eingang", "Ausgang", "Beide" }, 3, false));
        g->addChild (makeChoice ("eq_scale", "EQ-Skala",
                                 { utf8 ("\xc2\xb1" "6 dB"), utf8 ("\xc2\xb1" "12 dB"),
                                   utf8 ("\xc2\xb1" "24 dB"), utf8 ("\xc2\xb1" "30 dB") }, 1, false));
        g->addChild (makeChoice ("role", "Instrument", roleNames(), 0, false));
        g->addChild (makeSwitch ("mix_include", "Im Mix-Assistenten", true, false));
        g->addChild (makeSwitch ("mix_focus", "Fokus-Spur", false, false));
        g->addChild (makeChoice ("ta_intensity", utf8 ("Spur-Assistent Intensit\xc3\xa4t"), intensityNames(), 1, false));

        // One power switch per switched module; only the equaliser starts on.
        for (int m = 0; m < kNumSwitchedModules; ++m)
            g->addChild (makeSwitch (moduleSwitchId (m), moduleDisplayName (m) + " aktiv", m == moduleEq, true));

        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("gate", "Gate");
        g->addChild (makeFloat ("gate_thresh", "Gate Schwelle", stepped (-80.0f, 0.0f, 0.1f), -50.0f, decibelText));
        g->addChild (makeFloat ("gate_range", "Gate Bereich", stepped (0.0f, 80.0f, 0.1f), 40.0f, decibelText));
        g->addChild (makeFloat ("gate_attack", "Gate Attack", centred (0.05f, 50.0f, 2.0f), 0.5f, millisecondText));
        g->addChild (makeFloat ("gate_hold", "Gate Hold", centred (0.0f, 500.0f, 50.0f), 40.0f, millisecondText));
        g->addChild (makeFloat ("gate_release", "Gate Release", centred (5.0f, 2000.0f, 150.0f), 120.0f, millisecondText));
        layout.add (std::move (g));
    }

    {
        const StringArray types { "Glocke", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Bandpass" };
        StringArray slopes;
        for (int s : { 6, 12, 18, 24, 36, 48 })
            slopes.add (String (s) + " dB/Okt");
        const StringArray places { "Stereo", "Links", "Rechts", "Mid", "Side" };
        // One default per band, so this list must change with kNumEqBands.
        const float freqDefaults[kNumEqBands] = { 80.0f, 200.0f, 500.0f, 1000.0f, 2500.0f, 5000.0f, 10000.0f, 16000.0f };

        for (int b = 0; b < kNumEqBands; ++b)
        {
            // Band numbers in names and IDs are 1-based.
            const String n (b + 1);
            const String prefix = "EQ " + n + " ";
            auto id = [b] (const char* field) { return eqBandParamId (b, field); };

            auto g = makeGroup ("eqband" + n, "EQ Band " + n);
            // Bands start absent but switched on, so a band made present is active at once.
            g->addChild (makeSwitch (id ("used"), prefix + "vorhanden", false, true));
            g->addChild (makeSwitch (id ("on"), prefix + "aktiv", true, true));
            g->addChild (makeChoice (id ("type"), prefix + "Typ", types, 0, true));
            // From 10 Hz to 30 kHz, with 1 kHz at mid-travel.
            g->addChild (makeFloat (id ("freq"), prefix + "Frequenz", centred (10.0f, 30000.0f, 1000.0f), freqDefaults[b], frequencyText));
            g->addChild (makeFloat (id ("gain"), prefix + "Gain", stepped (-30.0f, 30.0f, 0.01f), 0.0f, decibelText));
            g->addChild (makeFloat (id ("q"), prefix + "Q", centred (0.1f, 30.0f, 1.0f), 0.707f, qText));
            // Index 3 is the 24 dB/Okt slope.
            g->addChild (makeChoice (id ("slope"), prefix + "Steilheit", slopes, 3, true));
            g->addChild (makeFloat (id ("range"), prefix + "Dynamik", stepped (-30.0f, 30.0f, 0.01f), 0.0f, decibelText));
            g->addChild (makeFloat (id ("thresh"), prefix + "Schwelle", stepped (-80.0f, 0.0f, 0.1f), -24.0f, decibelText));
            g->addChild (makeFloat (id ("attack"), prefix + "Attack", centred (0.1f, 200.0f, 10.0f), 10.0f, millisecondText));
            g->addChild (makeFloat (id ("release"), prefix + "Release", centred (5.0f, 2000.0f, 150.0f), 120.0f, millisecondText));
            g->addChild (makeChoice (id ("place"), prefix + "Kanal", places, 0, true));
            layout.add (std::move (g));
        }
    }

    {
        auto g = makeGroup ("comp", "Kompressor");
        g->addChild (makeFloat ("comp_thresh", "Komp Schwelle", stepped (-60.0f, 0.0f, 0.1f), -18.0f, decibelText));
        g->addChild (makeFloat ("comp_ratio", "Komp Ratio", centred (1.0f, 20.0f, 4.0f), 3.0f, ratioText));
        g->addChild (makeFloat ("comp_attack", "Komp Attack", centred (0.1f, 200.0f, 10.0f), 10.0f, millisecondText));
        g->addChild (makeFloat ("comp_release", "Komp Release", centred (5.0f, 2000.0f, 150.0f), 120.0f, millisecondText));
        g->addChild (makeFloat ("comp_knee", "Komp Knie", stepped (0.0f, 24.0f, 0.1f), 6.0f, decibelText));
        g->addChild (makeFloat ("comp_makeup", "Komp Aufholen", stepped (-12.0f, 24.0f, 0.1f), 0.0f, decibelText));
        g->addChild (makeFloat ("comp_mix", "Komp Mix", stepped (0.0f, 100.0f, 1.0f), 100.0f, percentText));
        // Shown through sidechainText, so the lowest settings read "aus".
        g->addChild (makeFloat ("comp_sc", "Komp Seitenkette Hochpass", centred (20.0f, 500.0f, 100.0f), 20.0f, sidechainText));
        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("trans", "Transienten");
        g->addChild (makeFloat ("trans_attack", "Anschlag", stepped (-100.0f, 100.0f, 1.0f), 0.0f, signedPercentText));
        g->addChild (makeFloat ("trans_sustain", "Ausklang", stepped (-100.0f, 100.0f, 1.0f), 0.0f, signedPercentText));
        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("sat", utf8 ("S\xc3\xa4ttigung"));
        g->addChild (makeFloat ("sat_drive", utf8 ("S\xc3\xa4ttigung Drive"), stepped (0.0f, 30.0f, 0.1f), 6.0f, decibelText));
        g->addChild (makeChoice ("sat_mode", utf8 ("S\xc3\xa4ttigung Art"),
                                 { utf8 ("R\xc3\xb6hre"), "Band", "Warm", "Kristall" }, 0, true));
        g->addChild (makeFloat ("sat_mix", utf8 ("S\xc3\xa4ttigung Mix"), stepped (0.0f, 100.0f, 1.0f), 100.0f, percentText));
        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("unmask", "Unmask");
        g->addChild (makeFloat ("unmask_amount", "Unmask Menge", stepped (0.0f, 12.0f, 0.1f), 6.0f, decibelText));
        g->addChild (makeFloat ("unmask_sens", "Unmask Empfindlichkeit", stepped (0.0f, 100.0f, 1.0f), 50.0f, percentText));
        g->addChild (makeFloat ("unmask_speed", "Unmask Tempo", centred (5.0f, 500.0f, 60.0f), 60.0f, millisecondText));
        g->addChild (makeFloat ("unmask_low", "Unmask von", centred (40.0f, 2000.0f, 200.0f), 100.0f, frequencyText));
        g->addChild (makeFloat ("unmask_high", "Unmask bis", centred (1000.0f, 16000.0f, 5000.0f), 12000.0f, frequencyText));
        layout.add (std::move (g));
    }

    // The groups were moved into the layout, so the local pointers are empty here.
    return layout;
}
