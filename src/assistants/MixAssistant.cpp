/*
 * Turns loudness snapshots of several tracks into a mix proposal. Each included track that was
 * heard gets a target loudness: its role's level relative to a lead vocal plus a genre correction,
 * measured from an anchor track's current output loudness. All targets can then be shifted
 * together so their power sum meets a chosen sum level. Each track's gain is its target minus its
 * loudness, rounded and clamped, and the same loudness values give the sum estimate. The role and
 * genre values are clamped before they index the tables, so out-of-range input falls back to the
 * first or last row or column.
 */
#include "assistants/MixAssistant.h"

#include "assistants/TrackRoles.h"

#include <cmath>

namespace
{
// Loudness of each role relative to a lead vocal, dB.
constexpr float roleLevelBase[kNumTrackRoles] = {
    0.0f,   // Automatisch
    -1.0f,  // Kick
    -2.0f,  // Snare
    -11.0f, // Hi-Hat
    -5.0f,  // Toms
    -9.0f,  // Overheads
    -11.0f, // Raum
    -11.0f, // Percussion
    0.0f,   // Drums (Summe/Loop)
    -3.0f,  // Bass
    -5.0f,  // E-Gitarre
    -6.0f,  // Akustikgitarre
    -6.0f,  // Klavier/Keys
    -10.0f, // Pad/Fläche
    -4.0f,  // Synth-Lead
    -8.0f,  // Streicher/Bläser
    0.0f,   // Lead-Gesang
    -7.0f,  // Backing-Gesang
    -12.0f, // Effekte
    -7.0f,  // Sonstiges
};

// Each genre's correction of the role levels, dB; rows are genres, columns roles.
constexpr float genreLevelOffset[kNumMixGenres][kNumTrackRoles] = {
    //  Au  Ki  Sn  HH  To  OH  Ra  Pe  Dr  Ba  EG  AG  Kl  Pa  SL  SB  LG  BG  Ef  So
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },          // Pop
    { 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 2, 0, -1, -1, 0, 0, 0, 0, 0, 0 },        // Rock
    { 0, 2, 0, 0, 0, 0, 0, 0, 1, 1, -1, -1, 0, 2, 1, 0, 0, 0, 1, 0 },        // Elektronisch
    { 0, 2, 1, 1, 0, 0, 0, 0, 1, 2, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0 },       // Hip-Hop/R&B
    { 0, -3, -3, -2, -3, -1, -1, 0, -3, -2, -1, 2, 1, 0, 0, 1, 0, 0, 0, 0 }, // Akustik
};

// Keeps a role usable as a table index: -1 becomes 0, and anything past the last role becomes
// kNumTrackRoles - 1.
int clampRole (int role) noexcept
{
    return juce::jlimit (0, kNumTrackRoles - 1, role);
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A track counts only after at least one second of listening with loudness above -70; tracks that
// fail this keep their current gain.
bool isHeard (const TrackSnapshot& t) noexcept
{
    return t.seconds >= 1.0f && t.loudness > -70.0f;
}
} // namespace

juce::StringArray genreNames()
{
    return { "Pop", "Rock", "Elektronisch", "Hip-Hop/R&B", "Akustik" };
}

juce::StringArray makeSumTargetNames (const juce::String& firstEntry)
{
    return { firstEntry, "Summe -20 LUFS", "Summe -18 LUFS", "Summe -16 LUFS" };
}

// Role and genre are clamped separately. For example, role 2 in genre 1 gives -2 + 1 = -1 dB.
float roleLevelOffset (int role, int genre)
{
    const int r = clampRole (role);
    return roleLevelBase[r] + genreLevelOffset[juce::jlimit (0, kNumMixGenres - 1, genre)][r];
}

// A lower number makes a stronger anchor. Every role not listed shares 20, so among those roles
// the louder output decides.
int anchorPriority (int role)
{
    switch (role)
    {
        case roleLeadVocal:      return 0;
        case roleKick:           return 1;
        case roleSnare:          return 2;
        case roleDrumBus:        return 3;
        case roleBass:           return 4;
        case roleSynthLead:      return 5;
        case roleElectricGuitar: return 6;
        case roleKeys:           return 7;
        case roleAcousticGuitar: return 8;
        case roleStringsBrass:   return 9;
        default:                 return 20;
    }
}

// Option 0 and any value outside 1 to 3 mean there is no sum goal and the targets are not shifted.
std::optional<float> sumTargetLufs (int sumOption)
{
    switch (sumOption)
    {
        case 1: return -20.0f;
        case 2: return -18.0f;
        case 3: return -16.0f;
        default: return std::nullopt;
    }
}

// Entries line up with tracks by index, and each starts at its current outGain, so excluded and
// unheard tracks are proposed unchanged.
MixProposal computeMixProposal (const std::vector<TrackSnapshot>& tracks, int genre, int sumOption)
{
    MixProposal proposal;
    proposal.entries.resize (tracks.size());

    std::vector<size_t> active;
    int roleCount[kNumTrackRoles] {};

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& t = tracks[i];
        auto& e = proposal.entries[i];
        e.gainDb = t.outGain;

        if (! t.include)
        {
            e.label = "ausgeschlossen";
        }
        else if (! isHeard (t))
        {
            e.label = utf8 ("kein Signal geh\xc3\xb6rt");
        }
        else
        {
            active.push_back (i);
            ++roleCount[clampRole (t.role)];
        }
    }

    if (active.empty())
    {
        proposal.notes.add (utf8 ("Keine Spur hat beim Zuh\xc3\xb6ren Signal geliefert. Song abspielen, "
                                  "w\xc3\xa4hrend der Assistent zuh\xc3\xb6rt."));
        return proposal;
    }

    // The anchor: the last focused active track, else the best by role priority, then by the
    // louder output (the earlier track keeps a tie).
    size_t anchor = active.front();
    bool anchorByFocus = false;

    // A later focused track overwrites an earlier one, so the last focused active track wins.
    for (auto i : active)
    {
        if (tracks[i].focus)
        {
            anchor = i;
            anchorByFocus = true;
        }
    }

    if (! anchorByFocus)
    {
        for (auto i : active)
        {
            const auto& best = tracks[anchor];
            const auto& t = tracks[i];
            const int pBest = anchorPriority (best.role), p = anchorPriority (t.role);

            // The comparison is strict, so on equal priority and equal output the earlier track
            // stays the anchor.
            if (p < pBest || (p == pBest && t.outGain + t.loudness > best.outGain + best.loudness))
                anchor = i;
        }
    }

    proposal.anchorIndex = (int) anchor;

    // Several tracks of one role share its level, except where every instance carries its own
    // part (toms, effects, anything else).
    auto offsetOf = [&] (const TrackSnapshot& t)
    {
        const int r = clampRole (t.role);
        float offset = roleLevelOffset (r, genre);
        // Shared roles are lowered by 8·log10(count): two bass tracks each lose about 2.4 dB,
        // three lose about 3.8 dB.
        if (roleCount[r] > 1 && r != roleToms && r != roleEffects && r != roleOther)
            offset -= 8.0f * std::log10 ((float) roleCount[r]);
        return offset;
    };

    const auto& anchorTrack = tracks[anchor];
    const float reference = anchorTrack.outGain + anchorTrack.loudness;
    const float anchorOffset = offsetOf (anchorTrack);

    std::vector<float> targets;
    targets.reserve (active.size());
    double power = 0.0;

    for (auto i : active)
    {
        // Targets are relative to the anchor, which gets exactly the reference. For example, with
        // a reference of -20, an anchor offset of 0 and a track offset of -3, the track's target
        // is -23.
        const float t = reference + offsetOf (tracks[i]) - anchorOffset;
        targets.push_back (t);
        power += std::pow (10.0, (double) t / 10.0);
    }

    const auto goal = sumTargetLufs (sumOption);
    // The shift moves every target equally so that their power sum equals the goal: two tracks at
    // -20 sum to about -17, and a goal of -18 gives a shift of about -1.
    const float shift = (goal.has_value() && power > 0.0) ? *goal - (float) (10.0 * std::log10 (power)) : 0.0f;

    double estimate = 0.0;

    for (size_t k = 0; k < active.size(); ++k)
    {
        const auto i = active[k];
        const auto& t = tracks[i];
        auto& e = proposal.entries[i];

        e.targetLufs = targets[k] + shift;

        const float raw = e.targetLufs - t.loudness;
        // The gain is rounded to 0.1 dB and then clamped: a raw 30.04 becomes 30.0 and then 24.
        const float gain = juce::jlimit (-48.0f, 24.0f, std::round (10.0f * raw) / 10.0f);
        e.gainDb = gain;
        e.changed = std::abs (gain - t.outGain) >= 0.05f;

        e.label = roleName (t.role);
        if (i == anchor)
            e.label << utf8 (" \xc2\xb7 Anker");
        // Rounding moves the gain by at most 0.05, so a gap above 0.2 comes only from the clamp.
        if (std::abs (raw - gain) > 0.2f)
            e.label << utf8 (" \xc2\xb7 Grenze erreicht, Spur am Fader nachregeln");

        estimate += std::pow (10.0, (double) (gain + t.loudness) / 10.0);
    }

    // The estimate uses the clamped gains, so it can miss the goal. The 1e-12 floor keeps the
    // logarithm finite and bottoms out at -120.
    proposal.sumLufs = (float) (10.0 * std::log10 (std::max (estimate, 1.0e-12)));

    auto anchorNote = "Anker: " + anchorTrack.trackName + " (" + roleName (anchorTrack.role) + ")";
    if (anchorByFocus)
        anchorNote << utf8 (", als Fokus gew\xc3\xa4hlt");
    proposal.notes.add (anchorNote);

    if (goal.has_value())
        proposal.notes.add (utf8 ("Summe gesch\xc3\xa4tzt auf ") + juce::String ((double) proposal.sumLufs, 1) + " LUFS eingepegelt");

    return proposal;
}
