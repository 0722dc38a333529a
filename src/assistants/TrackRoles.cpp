/*
 * Works out a track's role from the user's choice, its name or its sound. resolveRole tries these
 * in that order. A name is first split by nameTokens into lower-cased runs of letters and digits.
 * The ordered keyword rules in nameRules are then tried against those tokens, and the first rule
 * that passes decides the role. With no usable name, guessRoleFromSpectrum makes a coarse guess
 * from the listening capture. The role names and the parsed rule list are each built once into
 * function-local statics.
 */
#include "assistants/TrackRoles.h"

#include "dsp/ThirdOctaveGrid.h"
#include "dsp/Captures.h"

#include <cwctype>
#include <vector>

// Builds a new array on each call; the order must follow TrackRoleValue, because roleName indexes
// this list by role value.
juce::StringArray roleNames()
{
    // Some literals are split after a \x escape because an escape reads on through any following
    // hex digit, such as the c that begins the next part.
    static const char* const names[] = {
        "Automatisch", "Kick", "Snare", "Hi-Hat", "Toms", "Overheads", "Raum", "Percussion",
        "Drums (Summe/Loop)", "Bass", "E-Gitarre", "Akustikgitarre", "Klavier/Keys",
        "Pad/Fl\xc3\xa4" "che", "Synth-Lead", "Streicher/Bl\xc3\xa4" "ser", "Lead-Gesang",
        "Backing-Gesang", "Effekte", "Sonstiges"
    };

    juce::StringArray result;
    for (auto* n : names)
        result.add (juce::String::fromUTF8 (n));
    return result;
}

juce::String roleName (int role)
{
    static const juce::StringArray names = roleNames();
    // Clamped index, e.g. role 25 gives entry 19 and role -1 gives entry 0.
    return names[juce::jlimit (0, kNumTrackRoles - 1, role)];
}

//==============================================================================
namespace
{
// The C library's wide-character functions follow the process locale; under the "C" locale that
// most hosts and test runners keep, they neither lower "Ä" nor count "ä" or "ß" as a letter. Track
// names are German, so Latin-1 and Latin Extended are handled here and only other scripts are left
// to the C library.
juce::juce_wchar lowerCaseNameChar (juce::juce_wchar c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');

    // Latin-1 capitals sit 0x20 below their small forms, e.g. 0xC4 becomes 0xE4; 0xD7 is the
    // multiplication sign and is kept as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // À..Þ without ×
        return c + 0x20;

    if (c == 0x1E9E) // capital sharp s
        return 0xDF;

    // The rest of ASCII, digits and punctuation included, comes back unchanged and never reaches
    // the locale-dependent towlower.
    if (c < 0x80)
        return c;

    return (juce::juce_wchar) std::towlower ((wint_t) c);
}

bool isNameLetterOrDigit (juce::juce_wchar c) noexcept
{
    // Anything else in ASCII, including space, underscore and hyphen, ends a token.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

    if (c < 0x100)
        return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);

    // The whole range 0x100..0x24F counts as letters without asking the locale.
    if (c < 0x250) // Latin Extended-A and -B: letters only
        return true;

    return std::iswalnum ((wint_t) c) != 0;
}

enum class NameTest
{
    contains,
    startsWith,
    equals,
    leadAndSynth // one token starts with "lead" and one (maybe another) with a keyword
};

struct NameRule
{
    NameTest test;
    juce::StringArray keywords;
    // The role returned when this rule passes.
    int role;
};

const std::vector<NameRule>& nameRules()
{
    struct RuleText
    {
        NameTest test;
        const char* keywords; // UTF-8, separated by spaces
        int role;
    };

    // The order decides: the first rule that passes wins.
    static const RuleText texts[] = {
        { NameTest::startsWith, "backing chor choir harm dbl double adlib bgv bvox", roleBackingVocal },
        { NameTest::equals, "bv bvs bg ooh aah", roleBackingVocal },
        { NameTest::contains, "kick bassdrum", roleKick },
        { NameTest::equals, "bd kik", roleKick },
        { NameTest::contains, "snare", roleSnare },
        { NameTest::equals, "sn sd rim rimshot clap claps", roleSnare },
        { NameTest::contains, "hihat hat", roleHiHat },
        { NameTest::equals, "hh", roleHiHat },
        { NameTest::startsWith, "tom floortom", roleToms },
        { NameTest::equals, "ft rt", roleToms },
        { NameTest::startsWith, "overhead cymbal crash ride becken", roleOverheads },
        { NameTest::equals, "oh ohs", roleOverheads },
        { NameTest::startsWith, "room raum amb", roleRoom },
        { NameTest::startsWith, "perc shaker tamb conga bongo cowbell cajon triangel triangle", rolePercussion },
        { NameTest::startsWith, "drum schlagzeug loop beat break", roleDrumBus },
        { NameTest::equals, "kit drums", roleDrumBus },
        { NameTest::contains, "bass", roleBass },
        { NameTest::startsWith, "808", roleBass },
        { NameTest::equals, "sub bs", roleBass },
        { NameTest::startsWith, "vox vocal voc gesang stimme sing s\xc3\xa4nger saenger voice rap", roleLeadVocal },
        { NameTest::equals, "vo lv ld", roleLeadVocal },
        { NameTest::startsWith, "piano klavier keys key rhodes wurli fl\xc3\xbcgel fluegel clav hammond cembalo epiano", roleKeys },
        { NameTest::contains, "orgel organ piano klavier", roleKeys },
        { NameTest::equals, "ep pno kb", roleKeys },
        { NameTest::startsWith, "akustik acoustic agtr agit western nylon konzertgit", roleAcousticGuitar },
        { NameTest::equals, "ag ac", roleAcousticGuitar },
        { NameTest::contains, "gtr guit gitar", roleElectricGuitar },
        { NameTest::startsWith, "git riff", roleElectricGuitar },
        { NameTest::equals, "eg gt", roleElectricGuitar },
        { NameTest::startsWith, "string streich violin viol geige cello brass horn trump tromp sax trombone posaun "
                                "bl\xc3\xa4ser blaeser flute fl\xc3\xb6te floete orch kontrabass", roleStringsBrass },
        { NameTest::equals, "str strs", roleStringsBrass },
        { NameTest::leadAndSynth, "synth syn", roleSynthLead },
        { NameTest::startsWith, "leadsynth synthlead pluck", roleSynthLead },
        { NameTest::startsWith, "pad synth atmo fl\xc3\xa4" "che flaeche drone arp", rolePad },
        { NameTest::startsWith, "sfx riser impact sweep noise whoosh uplifter downlifter effekt fx", roleEffects },
        { NameTest::equals, "fx", roleEffects },
        { NameTest::startsWith, "lead main haupt", roleLeadVocal },
    };

    // Parsed once on first use. Order matters: "Bass Drum" gives "bass" and "drum", and the
    // startsWith "drum" rule (drum bus) comes before the contains "bass" rule. "Lead Synth"
    // reaches leadAndSynth before the final "lead" rule, and a plain "Lead" falls through to lead
    // vocal.
    static const std::vector<NameRule> rules = []
    {
        std::vector<NameRule> result;
        // Split on spaces only, with no quote characters.
        for (const auto& t : texts)
            result.push_back ({ t.test, juce::StringArray::fromTokens (juce::String::fromUTF8 (t.keywords), " ", ""), t.role });
        return result;
    }();

    return rules;
}

// Stops at the first matching pair; empty tokens or keywords give false.
template <typename Test>
bool anyTokenAndKeyword (const juce::StringArray& tokens, const juce::StringArray& keywords, Test&& test)
{
    for (const auto& token : tokens)
        for (const auto& keyword : keywords)
            if (test (token, keyword))
                return true;

    return false;
}

bool rulePasses (const NameRule& rule, const juce::StringArray& tokens)
{
    switch (rule.test)
    {
        case NameTest::contains:     return anyTokenContains (tokens, rule.keywords);
        case NameTest::startsWith:   return anyTokenStartsWith (tokens, rule.keywords);
        case NameTest::equals:       return anyTokenEquals (tokens, rule.keywords);
        // The two checks are independent, so "lead" and the synth keyword are normally found in
        // different tokens.
        case NameTest::leadAndSynth: return anyTokenStartsWith (tokens, { "lead" })
                                         && anyTokenStartsWith (tokens, rule.keywords);
    }

    // Reached only for a test value outside the enum.
    return false;
}
} // namespace

//==============================================================================
void addNameToken (juce::StringArray& tokens, const juce::String& token)
{
    // Skips the empty run left by consecutive separators or a leading separator.
    if (token.isEmpty())
        return;

    tokens.add (token);

    // "kick2" also adds "kick"; "808" trims to empty and stays "808" alone, which the startsWith
    // "808" rule relies on.
    const auto trimmed = token.trimCharactersAtEnd ("0123456789");
    if (trimmed.isNotEmpty() && trimmed != token)
        tokens.add (trimmed);
}

juce::StringArray nameTokens (const juce::String& trackName)
{
    juce::StringArray tokens;
    juce::String current;

    for (auto p = trackName.getCharPointer(); ! p.isEmpty();)
    {
        // Lower-cased first, so the letter test and the lower-case keywords see the same form.
        const auto c = lowerCaseNameChar (p.getAndAdvance());

        if (isNameLetterOrDigit (c))
        {
            current += juce::String::charToString (c);
        }
        else
        {
            // A separator closes the current run, e.g. "Kick_In 2" gives "kick", "in" and "2".
            addNameToken (tokens, current);
            current.clear();
        }
    }

    // Flushes the last run, which no separator has closed.
    addNameToken (tokens, current);
    return tokens;
}

bool anyTokenContains (const juce::StringArray& tokens, const juce::StringArray& keywords)
{
    // Substring test, so "kick" also matches inside a token such as "kickin".
    return anyTokenAndKeyword (tokens, keywords, [] (const juce::String& t, const juce::String& k) { return t.contains (k); });
}

bool anyTokenStartsWith (const juce::StringArray& tokens, const juce::StringArray& keywords)
{
    return anyTokenAndKeyword (tokens, keywords, [] (const juce::String& t, const juce::String& k) { return t.startsWith (k); });
}

bool anyTokenEquals (const juce::StringArray& tokens, const juce::StringArray& keywords)
{
    return anyTokenAndKeyword (tokens, keywords, [] (const juce::String& t, const juce::String& k) { return t == k; });
}

int detectRoleFromName (const juce::String& trackName)
{
    const auto tokens = nameTokens (trackName);
    // A name that is empty or only separators skips the rules.
    if (tokens.isEmpty())
        return roleAutomatic;

    for (const auto& rule : nameRules())
        if (rulePasses (rule, tokens))
            return rule.role;

    return roleAutomatic;
}

int guessRoleFromSpectrum (const MixCaptureValues& mix)
{
    // Written negated so that NaN seconds or loudness also give roleOther; it needs at least one
    // second and loudness above -70.
    if (! (mix.seconds >= 1.0f && mix.loudness > -70.0f))
        return roleOther;

    // The power-weighted mean of log2 of the band centres gives a geometric spectral centroid.
    // With equal power at 100 Hz and 400 Hz, the mean of the logs gives a centroid of 200 Hz.
    double power = 0.0, weightedOctaves = 0.0;
    for (int i = 0; i < kNumThirdOctaveBands; ++i)
    {
        const double p = std::pow (10.0, mix.bandLevels[i] / 10.0);
        power += p;
        weightedOctaves += p * std::log2 (thirdOctaveCentreHz (i));
    }

    // Happens when every band level is -infinity dB.
    if (power <= 0.0)
        return roleOther;

    const double centroid = std::pow (2.0, weightedOctaves / power);
    // Crest factor in dB, e.g. peak -3 dB and RMS -22 dB give 19.
    const float crest = mix.peakDb - mix.rmsDb;

    // Below 180 Hz, a punchy signal (crest over 16 dB) is taken as a kick and a steadier one as
    // bass.
    if (centroid < 180.0)
        return crest > 16.0f ? roleKick : roleBass;

    if (centroid > 5000.0)
        return crest > 14.0f ? roleHiHat : roleOverheads;

    // A centroid between 180 Hz and 5 kHz gives no specific guess.
    return roleOther;
}

int resolveRole (int roleChoice, const juce::String& trackName, const MixCaptureValues& mix)
{
    // Any non-zero choice is returned without a range check.
    if (roleChoice != roleAutomatic)
        return roleChoice;

    if (const int fromName = detectRoleFromName (trackName); fromName != roleAutomatic)
        return fromName;

    return guessRoleFromSpectrum (mix);
}
