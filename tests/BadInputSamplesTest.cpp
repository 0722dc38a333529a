// Samples from a host or a damaged file that are no audio (NaN, ±Inf, levels far beyond any
// signal) count as silence: they reach no module, meter, capture, ring or share slot, and an
// instance whose Unmask listens to this one does not notice them either.
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "RegistryTestSupport.h"

#include <cmath>

using namespace chain_test;

namespace
{
// Every module at work: gate, a steep low cut, a dynamic bell, compressor, transient shaper,
// saturation and Unmask (given a target by the caller).
void switchEveryModuleOn (MorvProcessor& p)
{
    for (const char* id : { "gate_on", "comp_on", "trans_on", "sat_on", "unmask_on", "eq_b1_used", "eq_b2_used" })
        set (p, id, 1.0f);
    set (p, "gate_thresh", -60.0f);
    set (p, "eq_b1_type", (float) eqLowCut);
    set (p, "eq_b1_slope", 5.0f);
    set (p, "eq_b2_freq", 3000.0f);
    set (p, "eq_b2_gain", 3.0f);
    set (p, "eq_b2_range", -6.0f);
    set (p, "trans_attack", 50.0f);
    set (p, "trans_sustain", -30.0f);
    set (p, "unmask_sens", 100.0f);
}

// Everything the instance hands to the editor, the assistants and other instances after a block
// (the rings drained as the editor drains them).
std::vector<float> published (MorvProcessor& p)
{
    std::vector<float> v;
    for (auto* a : { &p.inputPeakDb, &p.outputPeakDb, &p.shortTermLufs, &p.momentaryLufs, &p.gateGainDb,
                     &p.compGainReductionDb, &p.transientGainDb, &p.inputChunkPeakDb, &p.compInputPeakDb })
        v.push_back (a->load());
    for (auto& a : p.eqDynamicGainDb)
        v.push_back (a.load());
    for (auto* bands : { &p.unmaskOwnDb, &p.unmaskTargetDb, &p.unmaskReductionDb,
                         &InstanceRegistry::getInstance().slot (p.shareSlotIndex).levels })
        for (auto& a : *bands)
            v.push_back (a.load());
    for (auto* ring : { &p.inputRing, &p.outputRing })
        for (float x : drain (*ring))
            v.push_back (x);

    const auto track = p.copyTrackSnapshot();
    v.insert (v.end(), std::begin (track.bandLevels), std::end (track.bandLevels));
    v.insert (v.end(), std::begin (track.histogram), std::end (track.histogram));
    v.insert (v.end(), { track.peakDb, track.rmsDb, track.secondsWithSignal });

    const auto mixValues = p.readMixCapture();
    v.insert (v.end(), std::begin (mixValues.bandLevels), std::end (mixValues.bandLevels));
    v.insert (v.end(), { mixValues.loudness, mixValues.seconds, mixValues.peakDb, mixValues.rmsDb });
    return v;
}

// An instance and a second one whose Unmask targets it (and is its target in turn), with a track
// and a mix listening run going, fed a file block by block.
struct Pair
{
    MorvProcessor p, follower;
    Stereo file, followerFile;

    Pair (double fs, int block, bool everyModule, Stereo in) : file (std::move (in))
    {
        followerFile = mix (sine (3000.0, -12.0, file.size() / fs, fs), sine (250.0, -20.0, file.size() / fs, fs));
        for (auto* x : { &p, &follower })
            x->prepareToPlay (fs, block);
        if (everyModule)
            switchEveryModuleOn (p);
        set (follower, "unmask_on", 1.0f);
        set (follower, "unmask_sens", 100.0f);
        follower.setUnmaskTarget (p.instanceId.load());
        p.setUnmaskTarget (follower.instanceId.load());
        p.startTrackListening();
    }

    void runBlock (int offset, int n)
    {
        chain_test::runBlock (p, file, offset, n);
        chain_test::runBlock (follower, followerFile, offset, n);
    }
};

class BadInputSamples : public RegistryInstancesTest
{
};
} // namespace

// The file with bad samples and the same file with silence in their place, rendered side by side
// at each host rate and block size: every output sample, the second instance's output and every
// published value agree exactly after every block, and all of them are finite.
TEST_F (BadInputSamples, CountAsSilenceEverywhere)
{
    InstanceRegistry::getInstance().startListening();

    // One case; a failure ends the case, not the table.
    auto check = [] (const Stereo& tones, const BadSamples& bad, double fs, int block, bool everyModule)
    {
        Pair spoilt (fs, block, everyModule, bad.applyTo (tones));
        Pair clean (fs, block, everyModule, bad.applyTo (tones, true));

        for (int offset = 0; offset < tones.size(); offset += block)
        {
            const int n = std::min (block, tones.size() - offset);
            spoilt.runBlock (offset, n);
            clean.runBlock (offset, n);

            const auto values = published (spoilt.p);
            ASSERT_EQ (values, published (clean.p)) << "block at " << offset;
            ASSERT_TRUE (std::all_of (values.begin(), values.end(), [] (float x) { return std::isfinite (x); }))
                << "block at " << offset;
        }

        EXPECT_TRUE (allFinite (spoilt.file));
        EXPECT_EQ (spoilt.file.left, clean.file.left);
        EXPECT_EQ (spoilt.file.right, clean.file.right);
        EXPECT_EQ (spoilt.followerFile.left, clean.followerFile.left);
        // The follower keeps cutting at 3 kHz, where this instance is loud.
        EXPECT_LT (spoilt.follower.unmaskReductionDb[11].load(), -1.0f);
    };

    auto checkAll = [&] (double fs, int block, bool everyModule)
    {
        const auto tones = mix (sine (100.0, -12.0, 0.26, fs), sine (3000.0, -12.0, 0.26, fs, 0.5));
        for (const auto& bad : badSampleCases (fs))
        {
            SCOPED_TRACE (juce::String (bad.name) + ", " + juce::String (fs) + " Hz, block " + juce::String (block)
                          + (everyModule ? ", every module on" : ", defaults"));
            check (tones, bad, fs, block, everyModule);
        }
    };

    // Every module on at each host rate and block size; the defaults, where only meters, captures
    // and the share slot could keep a bad value, once per rate.
    for (double fs : { 44100.0, 96000.0, 192000.0 })
        for (int block : { 1, 17, 4096 })
            checkAll (fs, block, true);
    checkAll (44100.0, 1, false);
    checkAll (96000.0, 17, false);
    checkAll (192000.0, 4096, false);

    InstanceRegistry::getInstance().stopListening();
}
