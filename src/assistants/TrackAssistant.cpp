/*
 * Turns one instance's capture (level histogram, third-octave band levels, peak and seconds with
 * signal) into a TrackProposal: parameter values, one summary per module and warnings, shaped by
 * the role tables and scaled by the intensity factor. computeTrackProposal clears the proposal,
 * refuses short captures, derives level percentiles and a smoothed spectrum, then runs low cut,
 * bells, de-esser, gate, compressor, transients and saturation in that order. Every step writes
 * through one ProposalBuilder into the shared values vector, where setting an id again overwrites
 * the earlier value. applyProposalValues writes those values through caller-supplied reader and
 * writer callbacks and records the old ones so undoProposalValues can restore them.
 */
#include "assistants/TrackAssistant.h"

#include "assistants/RoleTables.h"
#include "assistants/TrackRoles.h"
#include "dsp/BandFilter.h"
#include "dsp/Captures.h"
#include "dsp/Compressor.h"
#include "processor/DecimalText.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int numBands = kNumThirdOctaveBands;

juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Proposed values are quantised with halves away from zero.
float roundAway (float x) noexcept { return std::round (x); }
// std::round rounds halves away from zero, so 1.3 becomes 2.6, then 3, then 1.5, and -1.25 becomes
// -2.5, then -3, then -1.5.
float roundToHalf (float x) noexcept { return std::round (x * 2.0f) / 2.0f; }

// Turns a level in dB into a power ratio, so -10 dB gives 0.1. Sums of these values are energy
// sums.
double powerOf (float db) noexcept { return std::pow (10.0, (double) db / 10.0); }

// Holds the centre frequency, raw level and five-band smoothed level of each band. smoothedMax
// starts at -200 so that any smoothed value replaces it.
struct Spectrum
{
    double centre[numBands];
    float raw[numBands];
    float smoothed[numBands];
    float smoothedMax = -200.0f;
};

// Averages each band with up to two neighbours on each side in the power domain, skipping bands at
// -139 dB or below. The window is cut off at the edges, so band 0 uses bands 0..2. Example: raw
// levels -10 and -20 dB with the other three at the floor give (0.1 + 0.01) / 2 = 0.055, which is
// about -12.6 dB.
Spectrum smoothSpectrum (const CaptureSnapshot& snapshot)
{
    Spectrum s;

    for (int i = 0; i < numBands; ++i)
    {
        s.centre[i] = thirdOctaveCentreHz (i);
        s.raw[i] = snapshot.bandLevels[i];
    }

    // Bands at the analyser's floor carry no information and would pull their neighbours down.
    for (int i = 0; i < numBands; ++i)
    {
        double sum = 0.0;
        int count = 0;

        for (int j = std::max (i - 2, 0); j <= std::min (i + 2, numBands - 1); ++j)
        {
            if (s.raw[j] > -139.0f)
            {
                sum += powerOf (s.raw[j]);
                ++count;
            }
        }

        // A window with no band above the floor gets -200 dB. The 1e-20 lower bound keeps the
        // logarithm finite.
        s.smoothed[i] = count > 0 ? 10.0f * (float) std::log10 (std::max (sum / count, 1e-20))
                                  : -200.0f;
        s.smoothedMax = std::max (s.smoothedMax, s.smoothed[i]);
    }

    return s;
}

// Every propose step writes through this builder. role is already clamped to 1..19 and scale is
// the intensity factor (0.6, 1.0 or 1.4).
struct ProposalBuilder
{
    TrackProposal& proposal;
    int role;
    float scale;

    void set (const juce::String& id, float value) { setProposalValue (proposal.values, id, value); }
    void setBand (int band, const char* field, float value) { set (eqBandParamId (band, field), value); }

    void addSummary (const char* title, const juce::String& summary, bool active)
    {
        proposal.modules.push_back ({ text (title), summary, active });
    }
};

// Low cut below the track's lowest 2 % of energy, no higher than the role allows. Returns its
// frequency.
float proposeLowCut (ProposalBuilder& b, const Spectrum& s, juce::StringArray& eqTexts)
{
    // The total includes floor bands as well. Their power is tiny and barely moves the 2 % point.
    double total = 0.0;
    for (int i = 0; i < numBands; ++i)
        total += powerOf (s.raw[i]);

    // energyPoint stays at 20 Hz only when the running sum never passes 2 % of the total.
    double energyPoint = 20.0, running = 0.0;
    for (int i = 0; i < numBands; ++i)
    {
        running += powerOf (s.raw[i]);
        if (running > 0.02 * total)
        {
            energyPoint = s.centre[i];
            break;
        }
    }

    const auto& row = roleLowCut[b.role];
    // The cut sits a factor 1.25 below the 2 % point, capped by the role, at least 20 Hz and
    // rounded to 5 Hz. Example: a 2 % point at 100 Hz gives 80 Hz, which stays 80 for a snare but
    // is capped to 30 for a kick.
    float f = std::min ((float) (energyPoint / 1.25), row.maxHz);
    f = std::max (f, 20.0f);
    f = roundAway (f / 5.0f) * 5.0f;

    // Writes defaults for every EQ band, so bands that get no proposal are written as unused when
    // the proposal is applied.
    for (int band = 0; band < kNumEqBands; ++band)
        resetEqBand (b.proposal.values, band);

    b.setBand (0, "used", 1.0f);
    b.setBand (0, "type", (float) eqLowCut);
    b.setBand (0, "freq", f);
    b.setBand (0, "slope", (float) row.slopeIndex);
    b.setBand (0, "q", 0.707f);

    // The slope index is clamped only for the text. The value written above is the raw table
    // entry.
    const int slopeDb = kEqSlopesDbPerOctave[juce::jlimit (0, kNumEqSlopes - 1, row.slopeIndex)];
    eqTexts.add ("Low Cut " + freqText (f) + " (" + juce::String (slopeDb) + " dB/Okt)");
    return f;
}

// Up to three bells in bands 2..4 that pull the spectrum toward the role's target curve. Returns
// the number of bells placed.
int proposeBells (ProposalBuilder& b, const Spectrum& s, float lowCutHz, double sampleRate,
                  juce::StringArray& eqTexts)
{
    auto& proposal = b.proposal;
    proposal.hasTarget = true;

    float curve[numBands];
    // Only curve points above -100 can raise curveMax.
    float rawMax = -200.0f, curveMax = -100.0f;

    for (int i = 0; i < numBands; ++i)
    {
        curve[i] = roleTargetLevel (b.role, s.centre[i]);
        rawMax = std::max (rawMax, s.raw[i]);
        curveMax = std::max (curveMax, curve[i]);
    }

    bool eligible[numBands], mayBoost[numBands];
    double offsetSum = 0.0;
    int eligibleCount = 0;

    for (int i = 0; i < numBands; ++i)
    {
        const double c = s.centre[i];
        // A band takes part only when it lies at least 1.4 times above the low cut, at most at 16
        // kHz and below 0.42 times the sample rate. Its smoothed level must also be within 40 dB
        // of the loudest, and its curve value above -25. mayBoost adds tighter level limits and
        // requires the curve to be within 12 dB of its peak.
        eligible[i] = c >= 1.4 * lowCutHz && c <= 16000.0 && c < 0.42 * sampleRate
                      && s.smoothed[i] > s.smoothedMax - 40.0f && curve[i] > -25.0f;
        mayBoost[i] = eligible[i] && s.smoothed[i] > s.smoothedMax - 20.0f
                      && s.raw[i] > rawMax - 24.0f && curve[i] >= curveMax - 12.0f;

        if (eligible[i])
        {
            offsetSum += s.smoothed[i] - curve[i];
            ++eligibleCount;
        }
    }

    // The curve is shifted by the mean distance between track and curve over the eligible bands.
    // Example: if the track sits 10 dB above the curve on average, the targets move up 10 dB. With
    // no eligible band the curve is used unshifted.
    const float offset = eligibleCount > 0 ? (float) (offsetSum / eligibleCount) : 0.0f;

    float dev[numBands]; // positive: the track lacks level there
    for (int i = 0; i < numBands; ++i)
    {
        proposal.targetLevels[i] = curve[i] + offset;
        // Ineligible bands keep a deviation of 0, so they are never picked as a peak.
        dev[i] = eligible[i] ? proposal.targetLevels[i] - s.smoothed[i] : 0.0f;
    }

    // Cuts are allowed on any eligible band; boosts only where mayBoost holds.
    auto isCandidate = [&] (int i) { return eligible[i] && (dev[i] < 0.0f || mayBoost[i]); };

    int bells = 0;
    while (bells < 3)
    {
        int peak = -1;
        for (int i = 0; i < numBands; ++i)
            if (isCandidate (i) && (peak < 0 || std::abs (dev[i]) > std::abs (dev[peak])))
                peak = i;

        // Bell placement stops when the largest remaining deviation is under 2 dB.
        if (peak < 0 || std::abs (dev[peak]) < 2.0f)
            break;

        // A neighbour joins the region when it is a candidate, deviates in the same direction and
        // deviates by more than half as much as the peak. The region grows outward only while
        // joining bands are contiguous.
        auto joins = [&] (int i)
        {
            return isCandidate (i) && dev[i] * dev[peak] > 0.0f && std::abs (dev[i]) > 0.5f * std::abs (dev[peak]);
        };

        int lo = peak, hi = peak;
        while (lo > 0 && joins (lo - 1))
            --lo;
        while (hi < numBands - 1 && joins (hi + 1))
            ++hi;

        // The centre is the geometric mean of the region's outer band centres. Each band is a
        // third of an octave, so three bands give one octave and a Q of about 1.41.
        const float fc = (float) std::sqrt (s.centre[lo] * s.centre[hi]);
        const float q = bandwidthToQ ((float) (hi - lo + 1) / 3.0f);

        // Cuts stay gentler where the role's curve peaks: that region carries the instrument.
        const bool nearCurvePeak = roleTargetLevel (b.role, fc) >= curveMax - 3.0f || curve[peak] >= curveMax - 3.0f;
        const float lowerLimit = (nearCurvePeak ? -3.0f : -6.0f) * b.scale;

        // The bell corrects 70 % of the peak deviation. Example at scale 1: a deviation of -8
        // gives -5.6, which rounds to -5.5; that stays -5.5 against the -6 limit but becomes -3
        // near the curve peak. Boosts are capped at 4 dB times the scale.
        float gain = roundToHalf (dev[peak] * 0.7f * b.scale);
        if (gain < lowerLimit)
            gain = lowerLimit;
        else
            gain = std::min (gain, 4.0f * b.scale);

        // A bell under 1 dB ends the search entirely; smaller regions are not tried.
        if (std::abs (gain) < 1.0f)
            break;

        EqBandParams bell;
        bell.active = true;
        bell.type = eqBell;
        bell.freq = fc;
        bell.gain = gain;
        bell.q = q;
        const auto cascade = designBandFilter (bell, gain, sampleRate);

        // Subtracts the designed bell's actual response at every band centre, so the next search
        // sees only what remains.
        for (int i = 0; i < numBands; ++i)
            dev[i] -= (float) (20.0 * std::log10 (std::max (std::abs (cascade.response (s.centre[i], sampleRate)), 1e-9)));

        // The region and one band on each side leave the candidate set, which keeps later bells
        // from overlapping it.
        for (int i = std::max (lo - 1, 0); i <= std::min (hi + 1, numBands - 1); ++i)
            eligible[i] = false;

        // Band 0 holds the low cut, so the bells take bands 1, 2 and 3.
        const int band = 1 + bells;
        b.setBand (band, "used", 1.0f);
        b.setBand (band, "type", (float) eqBell);
        b.setBand (band, "freq", roundAway (fc));
        b.setBand (band, "gain", gain);
        // Frequency is rounded to whole hertz and Q to two decimals.
        b.setBand (band, "q", roundAway (100.0f * q) / 100.0f);

        eqTexts.add (gainText (gain) + " bei " + freqText (fc) + " (" + eqRegionName (fc, gain < 0.0f) + ")");
        ++bells;
    }

    return bells;
}

// A dynamic cut on the loudest sibilance band when the 5..10 kHz region is strong against the mids.
void proposeDeEsser (ProposalBuilder& b, const Spectrum& s, int band, juce::StringArray& eqTexts)
{
    double high = 0.0, mid = 0.0;
    int loudest = -1;

    for (int i = 0; i < numBands; ++i)
    {
        const double c = s.centre[i];

        if (c >= 5000.0 && c <= 10000.0)
        {
            high += powerOf (s.raw[i]);
            if (loudest < 0 || s.raw[i] > s.raw[loudest])
                loudest = i;
        }

        if (c >= 800.0 && c <= 3000.0)
            mid += powerOf (s.raw[i]);
    }

    // The 1e-20 terms keep the ratio defined when either region has no energy. The negated
    // comparison also returns when ratio is NaN.
    const float ratio = 10.0f * (float) std::log10 ((high + 1e-20) / (mid + 1e-20));
    if (! (ratio > -14.0f))
        return;

    const float frequency = roundAway ((float) (s.centre[loudest] / 100.0)) * 100.0f;
    // Depth grows with the ratio and is kept at 3..8 dB. Example: a ratio of -10 dB gives 6.4, so
    // the range at scale 1 is -6.5 dB. The threshold sits 6 dB above the loudest sibilance band,
    // kept at -80..0.
    const float depth = juce::jlimit (3.0f, 8.0f, (ratio + 18.0f) * 0.8f);
    const float range = roundToHalf (-depth * b.scale);
    const float threshold = juce::jlimit (-80.0f, 0.0f, roundAway (s.raw[loudest] + 6.0f));

    // The de-esser takes the first band after the bells, so band 4 when three bells were placed.
    b.setBand (band, "used", 1.0f);
    b.setBand (band, "type", (float) eqBell);
    b.setBand (band, "freq", frequency);
    // The static gain is 0; only range and threshold shape this band.
    b.setBand (band, "gain", 0.0f);
    b.setBand (band, "q", 2.0f);
    b.setBand (band, "range", range);
    b.setBand (band, "thresh", threshold);
    b.setBand (band, "attack", 2.0f);
    b.setBand (band, "release", 80.0f);

    eqTexts.add ("De-Esser " + freqText (frequency) + " (bis " + gainText (range) + ")");
}

void proposeGate (ProposalBuilder& b, float p10, float p90, float p97)
{
    const int role = b.role;
    bool proposed = false;

    // Drum gates need more than 25 dB between the 10th and 97th percentiles. The threshold lies 40
    // % of the way up, so p10 -60 and p97 -10 give -40. The range is scaled down for a gentle
    // intensity but never above the role's base.
    if ((role == roleKick || role == roleSnare || role == roleToms) && p97 - p10 > 25.0f)
    {
        const float threshold = juce::jlimit (-80.0f, 0.0f, roundAway (p10 + 0.4f * (p97 - p10)));
        const float baseRange = role == roleKick ? 30.0f : role == roleSnare ? 20.0f : 40.0f;
        const float range = baseRange * std::min (b.scale, 1.0f);

        b.set ("gate_thresh", threshold);
        b.set ("gate_range", range);
        b.set ("gate_attack", 0.2f);
        b.set ("gate_hold", role == roleKick ? 30.0f : role == roleSnare ? 40.0f : 80.0f);
        b.set ("gate_release", role == roleKick ? 80.0f : role == roleSnare ? 120.0f : 200.0f);

        b.addSummary ("Gate", "Schwelle " + gainText (threshold) + ", Bereich " + juce::String (juce::roundToInt (range))
                                  + text (" dB – blendet Übersprechen in den Pausen aus"), true);
        proposed = true;
    }
    else if ((role == roleElectricGuitar || role == roleAcousticGuitar || role == roleLeadVocal || role == roleBackingVocal)
             && p10 < p90 - 40.0f)
    {
        // Guitars and vocals with p10 more than 40 dB under p90 get an 8 dB expander 10 dB above
        // p10.
        const float threshold = juce::jlimit (-80.0f, 0.0f, roundAway (p10 + 10.0f));

        b.set ("gate_thresh", threshold);
        b.set ("gate_range", 8.0f);
        b.set ("gate_attack", 2.0f);
        b.set ("gate_hold", 50.0f);
        b.set ("gate_release", 200.0f);

        b.addSummary ("Gate", "sanfter Expander ab " + gainText (threshold)
                                  + text (" (8 dB) – Rauschen und Atmer in Pausen leiser"), true);
        proposed = true;
    }
    else
    {
        b.addSummary ("Gate", text ("nicht nötig"), false);
    }

    // gate_on is written on every path, so an applied proposal switches the gate off when none is
    // proposed.
    b.set ("gate_on", proposed ? 1.0f : 0.0f);
}

void proposeCompressor (ProposalBuilder& b, float p50, float p90)
{
    const auto& row = roleCompressor[b.role];

    // A ratio of 0, or any ratio up to 1, means the role gets no compressor.
    if (! (row.ratio > 1.0f))
    {
        b.set ("comp_on", 0.0f);
        b.addSummary ("Kompressor", text ("nicht nötig für ") + roleName (b.role), false);
        return;
    }

    const float r = row.ratio;
    const float spread = p90 - p50;
    float reduction = b.scale * row.reductionDb;
    if (spread < 3.0f)
        reduction *= 0.5f; // an already even track needs less

    // Above threshold T a ratio r takes (p90 - T)(1 - 1/r) off at p90; solving for the wanted
    // reduction gives T. Example: p90 -12, reduction 6, r 4 give 6 / 0.75 = 8, so T = -20.
    const float threshold = juce::jlimit (-60.0f, 0.0f, roundAway (p90 - reduction / (1.0f - 1.0f / r)));
    // Makeup restores the reduction computed at the median level, with the role's knee, and is
    // kept at 0..12 dB.
    const float makeup = juce::jlimit (0.0f, 12.0f, roundToHalf (-gainReductionDb (p50, threshold, r, row.kneeDb)));

    b.set ("comp_on", 1.0f);
    b.set ("comp_thresh", threshold);
    b.set ("comp_ratio", r);
    b.set ("comp_attack", row.attackMs);
    b.set ("comp_release", row.releaseMs);
    b.set ("comp_knee", row.kneeDb);
    b.set ("comp_makeup", makeup);
    b.set ("comp_mix", 100.0f);
    b.set ("comp_sc", row.sidechainHz);

    auto summary = juce::String (r, 1) + ":1 ab " + gainText (threshold)
                   + ", Attack " + juce::String (juce::roundToInt (row.attackMs))
                   + " ms, Release " + juce::String (juce::roundToInt (row.releaseMs))
                   + text (" ms – etwa ") + juce::String (reduction, 1) + " dB an lauten Stellen";
    if (spread < 3.0f)
        summary += text (" (Spur ist schon gleichmäßig)");

    b.addSummary ("Kompressor", summary, true);
}

void proposeTransients (ProposalBuilder& b)
{
    const auto& row = roleTransientSaturation[b.role];
    const float attack = roundAway (b.scale * row.attackPercent);
    const float sustain = roundAway (b.scale * row.sustainPercent);

    // Both values are scaled and rounded first. The module is on only if either of them is still
    // nonzero.
    if (std::abs (attack) > 0.5f || std::abs (sustain) > 0.5f)
    {
        b.set ("trans_on", 1.0f);
        b.set ("trans_attack", attack);
        b.set ("trans_sustain", sustain);

        auto part = [] (const char* name, float percent)
        {
            return juce::String (name) + (percent > 0.0f ? "+" : "") + juce::String (juce::roundToInt (percent)) + " %";
        };

        juce::StringArray parts;
        if (std::abs (attack) > 0.5f)
            parts.add (part ("Anschlag ", attack));
        if (std::abs (sustain) > 0.5f)
            parts.add (part ("Ausklang ", sustain));

        b.addSummary ("Transienten", parts.joinIntoString (", "), true);
    }
    else
    {
        b.set ("trans_on", 0.0f);
        b.set ("trans_attack", 0.0f);
        b.set ("trans_sustain", 0.0f);
        b.addSummary ("Transienten", text ("unverändert"), false);
    }
}

void proposeSaturation (ProposalBuilder& b)
{
    const auto& row = roleTransientSaturation[b.role];

    if (row.satMode < 0)
    {
        b.set ("sat_on", 0.0f);
        b.addSummary ("Sättigung", "aus", false);
        return;
    }

    // Only the drive follows the intensity; the mix comes straight from the table.
    const float drive = roundToHalf (row.driveDb * b.scale);

    b.set ("sat_on", 1.0f);
    b.set ("sat_mode", (float) row.satMode);
    b.set ("sat_drive", drive);
    b.set ("sat_mix", row.mixPercent);

    b.addSummary ("Sättigung", saturationModeWord (row.satMode) + ", Drive " + gainText (drive)
                                   + ", Mix " + juce::String (juce::roundToInt (row.mixPercent)) + " %", true);
}
} // namespace

//==============================================================================
void computeTrackProposal (TrackProposal& proposal, const CaptureSnapshot& snapshot, int role, int intensity)
{
    proposal = TrackProposal {};
    // Role 0 is clamped to 1, so the table rows for 0 are never read.
    proposal.role = juce::jlimit (1, kNumTrackRoles - 1, role);

    ProposalBuilder b { proposal, proposal.role, intensityScale (intensity) };

    // A capture under 3 seconds leaves only this warning. values stays empty, so
    // applyProposalValues returns false.
    if (snapshot.secondsWithSignal < 3.0f)
    {
        proposal.warnings.add (text ("Zu wenig Signal gehört. Die Spur mindestens ein paar Sekunden abspielen."));
        return;
    }

    const float p10 = levelPercentile (snapshot, 0.1);
    const float p50 = levelPercentile (snapshot, 0.5);
    const float p90 = levelPercentile (snapshot, 0.9);
    const float p97 = levelPercentile (snapshot, 0.97);

    const auto spectrum = smoothSpectrum (snapshot);
    // The smoothed levels are copied into the proposal's band levels.
    std::copy (std::begin (spectrum.smoothed), std::end (spectrum.smoothed), std::begin (proposal.bandLevels));

    juce::StringArray eqTexts;
    const float lowCutHz = proposeLowCut (b, spectrum, eqTexts);

    int bells = 0;
    // Roles without a target curve get the low cut only, apart from the vocal de-esser.
    if (hasTargetCurve (b.role))
        bells = proposeBells (b, spectrum, lowCutHz, snapshot.sampleRate, eqTexts);

    if (b.role == roleLeadVocal || b.role == roleBackingVocal)
        proposeDeEsser (b, spectrum, 1 + bells, eqTexts);

    // The EQ is switched on on every path past the signal check.
    b.set ("eq_on", 1.0f);
    b.addSummary ("Equalizer", eqTexts.joinIntoString (text (" · ")), true);

    proposeGate (b, p10, p90, p97);
    proposeCompressor (b, p50, p90);
    proposeTransients (b);
    proposeSaturation (b);

    // Only one of the two level warnings can appear.
    if (snapshot.peakDb > -0.5f)
        proposal.warnings.add ("Die Spur kommt fast bis 0 dBFS an. Eingangspegel etwas senken.");
    else if (snapshot.peakDb < -40.0f)
        proposal.warnings.add ("Die Spur ist sehr leise. Eingangspegel anheben, sonst arbeiten Gate und Kompressor ungenau.");
}

// Walks the cumulative histogram and returns the centre of the first bin where the count reaches
// ceil(total * q), at least 1. Example: 200 entries and q 0.1 stop at the 20th. An empty histogram
// gives -120; 10 is returned only when the target is never reached.
float levelPercentile (const CaptureSnapshot& snapshot, double q)
{
    juce::int64 total = 0;
    for (int count : snapshot.histogram)
        total += count;

    if (total == 0)
        return -120.0f;

    const double target = std::max (1.0, std::ceil ((double) total * q));
    juce::int64 running = 0;

    for (int k = 0; k < CaptureSnapshot::numHistogramBins; ++k)
    {
        running += snapshot.histogram[k];
        if ((double) running >= target)
            return CaptureSnapshot::histogramFloorDb + CaptureSnapshot::histogramBinDb * ((float) k + 0.5f);
    }

    return 10.0f;
}

// Linear search by id. A repeated set overwrites the value in place, so each id appears once and
// keeps its first position.
void setProposalValue (std::vector<ProposalValue>& values, const juce::String& parameterId, float value)
{
    for (auto& v : values)
    {
        if (v.parameterId == parameterId)
        {
            v.value = value;
            return;
        }
    }

    values.push_back ({ parameterId, value });
}

// The freq and slope fields are left untouched.
void resetEqBand (std::vector<ProposalValue>& values, int band)
{
    setProposalValue (values, eqBandParamId (band, "used"), 0.0f);
    setProposalValue (values, eqBandParamId (band, "on"), 1.0f);
    setProposalValue (values, eqBandParamId (band, "type"), 0.0f);
    setProposalValue (values, eqBandParamId (band, "gain"), 0.0f);
    setProposalValue (values, eqBandParamId (band, "q"), 0.707f);
    setProposalValue (values, eqBandParamId (band, "range"), 0.0f);
    setProposalValue (values, eqBandParamId (band, "place"), 0.0f);
}

juce::String gainText (double db)
{
    // Zero and negative values get no plus sign; negatives carry their own minus.
    return (db > 0.0 ? "+" : "") + decimalText (db, 1) + " dB";
}

juce::String freqText (double hz)
{
    // From 1 kHz one decimal in kHz, so 2500 gives "2.5 kHz"; below that whole hertz.
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 1) + " kHz";

    return juce::String (juce::roundToInt (hz)) + " Hz"; // halves to even
}

juce::String eqRegionName (double hz, bool problem)
{
    struct Region
    {
        double below;
        const char* boost;
        const char* cut;
    };

    static constexpr Region regions[] = {
        { 100.0, "Fundament", "Wummern" },
        { 250.0, "Wärme", "Dröhnen" },
        { 600.0, "Körper", "Mulm" },
        { 1500.0, "Mitten", "nasal, pappig" },
        { 5000.0, "Präsenz", "Härte" },
        { 10000.0, "Glanz", "Schärfe" },
    };

    // The first region whose upper bound lies above hz wins; 10 kHz and up gets the last pair.
    for (const auto& r : regions)
        if (hz < r.below)
            return text (problem ? r.cut : r.boost);

    return text (problem ? "Zischeln" : "Luft");
}

float bandwidthToQ (float octaves)
{
    // The width is kept at 0.3..4 octaves; Q = sqrt(2^N) / (2^N - 1), kept at 0.4..3. Example: one
    // octave gives about 1.41.
    const double a = std::pow (2.0, (double) juce::jlimit (0.3f, 4.0f, octaves));
    return juce::jlimit (0.4f, 3.0f, (float) (std::sqrt (a) / (a - 1.0)));
}

//==============================================================================
bool applyProposalValues (const std::vector<ProposalValue>& values, std::vector<ProposalValue>& undo,
                          const ProposalParameterReader& read, const ProposalParameterWriter& write)
{
    // An empty list returns false and leaves the undo list as it was.
    if (values.empty())
        return false;

    // The undo list is replaced, not extended. Each old value is read just before its write.
    undo.clear();
    for (const auto& v : values)
    {
        undo.push_back ({ v.parameterId, read (v.parameterId) });
        write (v.parameterId, v.value);
    }

    return true;
}

void undoProposalValues (std::vector<ProposalValue>& undo, const ProposalParameterWriter& write)
{
    // Restores in reverse order, so an id recorded twice ends with its earliest value. The undo
    // list is then emptied, so a second call writes nothing.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        write (it->parameterId, it->value);

    undo.clear();
}
