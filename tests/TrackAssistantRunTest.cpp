#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "assistants/RoleTables.h"
#include "registry/InstanceRegistry.h"

using namespace chain_test;

namespace
{
constexpr double fs = 48000.0;

// A kick drum: every half second a 55 Hz tone that decays in 60 ms, opened by a short click,
// over a faint noise floor.
Stereo kickTrack (double seconds)
{
    const int n = (int) (seconds * fs);
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    juce::Random rng (5);
    for (int i = 0; i < n; ++i)
    {
        const double t = std::fmod (i / fs, 0.5);
        const double body = 0.8 * std::exp (-t / 0.06) * std::sin (twoPi * 55.0 * t);
        const double click = t < 0.003 ? 0.5 * (1.0 - t / 0.003) * (rng.nextFloat() * 2.0 - 1.0) : 0.0;
        const float v = (float) (body + click) + 0.0005f * (rng.nextFloat() * 2.0f - 1.0f);
        s.left[(size_t) i] = s.right[(size_t) i] = v;
    }
    return s;
}

float proposed (const TrackProposal& p, const char* id)
{
    for (const auto& v : p.values)
        if (v.parameterId == id)
            return v.value;
    ADD_FAILURE() << "no value for " << id;
    return 0.0f;
}

// The level below which the fraction q of the histogram's windows lies, at its bin's centre.
float percentile (const CaptureSnapshot& s, double q)
{
    long total = 0;
    for (int c : s.histogram)
        total += c;
    const long wanted = std::max (1L, (long) std::ceil (total * q));
    long running = 0;
    for (int k = 0; k < CaptureSnapshot::numHistogramBins; ++k)
        if ((running += s.histogram[k]) >= wanted)
            return -110.0f + 0.5f * ((float) k + 0.5f);
    return 10.0f;
}

// A prepared processor on a track of that name that has listened to the kick for a while.
std::unique_ptr<MorvProcessor> afterListening (const char* trackName, double seconds)
{
    auto p = std::make_unique<MorvProcessor>();
    juce::AudioProcessor::TrackProperties t;
    t.name = trackName;
    p->updateTrackProperties (t);
    p->prepareToPlay (fs, 512);
    p->startTrackListening();
    auto track = kickTrack (seconds);
    run (*p, track, 512);
    p->stopTrackListening();
    return p;
}
} // namespace

TEST (TrackAssistantRun, ListeningToAKickProposesWhatItsCaptureCallsFor)
{
    auto listened = afterListening ("Kick In", 6.0);
    auto& p = *listened;

    const auto snapshot = p.copyTrackSnapshot();
    ASSERT_GT (snapshot.secondsWithSignal, 3.0f);
    EXPECT_EQ (p.getEffectiveRole(), 1);

    const auto proposal = p.buildTrackProposal();
    EXPECT_EQ (proposal.role, 1);
    ASSERT_FALSE (proposal.values.empty());

    // Low cut: a fifth below the band where the lowest 2 % of the energy is reached, at most the
    // kick's limit, in steps of 5 Hz.
    double total = 0.0, running = 0.0;
    for (float level : snapshot.bandLevels)
        total += std::pow (10.0, level / 10.0);
    double edge = 20.0;
    for (int i = 0; i < 31; ++i)
        if ((running += std::pow (10.0, snapshot.bandLevels[i] / 10.0)) > 0.02 * total)
        {
            edge = 1000.0 * std::pow (2.0, (i - 17) / 3.0);
            break;
        }
    const float lowCut = 5.0f * std::round (std::max (20.0f, std::min ((float) edge / 1.25f, roleLowCut[1].maxHz)) / 5.0f);
    EXPECT_FLOAT_EQ (proposed (proposal, "eq_b1_used"), 1.0f);
    EXPECT_FLOAT_EQ (proposed (proposal, "eq_b1_type"), 3.0f);
    EXPECT_FLOAT_EQ (proposed (proposal, "eq_b1_freq"), lowCut);
    EXPECT_FLOAT_EQ (proposed (proposal, "eq_b1_slope"), (float) roleLowCut[1].slopeIndex);

    // Compressor: the kick's row at normal intensity, threshold from the capture's percentiles.
    const auto& row = roleCompressor[1];
    const float p50 = percentile (snapshot, 0.5), p90 = percentile (snapshot, 0.9);
    float reduction = row.reductionDb;
    if (p90 - p50 < 3.0f)
        reduction *= 0.5f;
    const float threshold = juce::jlimit (-60.0f, 0.0f, std::round (p90 - reduction / (1.0f - 1.0f / row.ratio)));
    EXPECT_FLOAT_EQ (proposed (proposal, "comp_on"), 1.0f);
    EXPECT_FLOAT_EQ (proposed (proposal, "comp_ratio"), row.ratio);
    EXPECT_FLOAT_EQ (proposed (proposal, "comp_thresh"), threshold);
    EXPECT_FLOAT_EQ (proposed (proposal, "comp_attack"), row.attackMs);

    // The kick's decays leave long quiet stretches: the gate is proposed.
    const float p10 = percentile (snapshot, 0.1), p97 = percentile (snapshot, 0.97);
    ASSERT_GT (p97 - p10, 25.0f);
    EXPECT_FLOAT_EQ (proposed (proposal, "gate_on"), 1.0f);
    EXPECT_FLOAT_EQ (proposed (proposal, "gate_thresh"), std::round (p10 + 0.4f * (p97 - p10)));
}

TEST (TrackAssistantRun, ApplyAndUndoAsTheHostSeesThem)
{
    auto listened = afterListening ("Snare top", 5.0);
    auto& p = *listened;
    const auto proposal = p.buildTrackProposal();
    ASSERT_FALSE (proposal.values.empty());

    auto hostValue = [&] (const juce::String& id) { return p.parameters.getParameter (id)->getValue(); };
    std::map<juce::String, float> before;
    for (const auto& v : proposal.values)
        before[v.parameterId] = hostValue (v.parameterId);

    auto& registry = InstanceRegistry::getInstance();
    int revision = registry.revision.load();
    p.applyTrackProposal (proposal);
    EXPECT_NE (registry.revision.load(), revision);
    for (const auto& v : proposal.values)
    {
        auto* param = p.parameters.getParameter (v.parameterId);
        EXPECT_NEAR (hostValue (v.parameterId), param->convertTo0to1 (v.value), 1e-6f) << v.parameterId;
    }

    // Applying the same proposal again and undoing once leaves the proposal in place.
    p.applyTrackProposal (proposal);
    p.undoTrackProposal();
    for (const auto& v : proposal.values)
        EXPECT_NEAR (hostValue (v.parameterId), p.parameters.getParameter (v.parameterId)->convertTo0to1 (v.value), 1e-6f);

    // A first-time apply and undo restore what was there before.
    MorvProcessor fresh;
    fresh.applyTrackProposal (proposal);
    revision = registry.revision.load();
    fresh.undoTrackProposal();
    EXPECT_NE (registry.revision.load(), revision);
    EXPECT_TRUE (fresh.proposalUndo.empty());
    for (const auto& [id, value] : before)
        EXPECT_NEAR (fresh.parameters.getParameter (id)->getValue(), value, 1e-6f) << id;

    // Undo with nothing saved changes nothing but still announces itself.
    revision = registry.revision.load();
    fresh.undoTrackProposal();
    EXPECT_NE (registry.revision.load(), revision);
}

TEST (TrackAssistantRun, TooLittleSignalChangesNothing)
{
    auto listened = afterListening ("", 1.0);
    auto& p = *listened;

    const auto proposal = p.buildTrackProposal();
    EXPECT_TRUE (proposal.values.empty());
    ASSERT_EQ (proposal.warnings.size(), 1);

    const auto revision = InstanceRegistry::getInstance().revision.load();
    const float eqOn = p.parameters.getParameter ("eq_b1_used")->getValue();
    p.applyTrackProposal (proposal);
    EXPECT_EQ (InstanceRegistry::getInstance().revision.load(), revision);
    EXPECT_EQ (p.parameters.getParameter ("eq_b1_used")->getValue(), eqOn);
}

// Applied to the drum they listened to, the kick, snare and tom proposals shape its peaks with everything
// they set; the saturation in them, whose automatic gain holds the output power at the input power, adds
// next to nothing to the peak.
TEST (TrackAssistantRun, DrumProposalsOweTheirPeaksToWhatTheySet)
{
    const struct { const char* trackName; int role; } drums[] = { { "Kick In", 1 }, { "Snare top", 2 }, { "Tom 1", 4 } };

    for (const auto& drum : drums)
    {
        SCOPED_TRACE (drum.trackName);
        const auto proposal = afterListening (drum.trackName, 5.0)->buildTrackProposal();
        ASSERT_EQ (proposal.role, drum.role);
        ASSERT_FLOAT_EQ (proposed (proposal, "sat_on"), 1.0f);

        // The peak of the drum's last 3 of 5 s with the proposal applied, with or without its saturation.
        auto peakWith = [&] (bool saturation)
        {
            MorvProcessor p;
            p.prepareToPlay (fs, 512);
            p.applyTrackProposal (proposal);
            if (! saturation)
                set (p, "sat_on", 0.0f);
            auto track = kickTrack (5.0);
            run (p, track, 512);
            float peak = 0.0f;
            for (int i = (int) (2.0 * fs); i < track.size(); ++i)
                peak = std::max ({ peak, std::abs (track.left[(size_t) i]), std::abs (track.right[(size_t) i]) });
            return ampToDb (peak);
        };

        const double with = peakWith (true), without = peakWith (false);
        EXPECT_LT (with, without + 1.0) << "without saturation " << without << " dBFS";
    }
}
