/*
 * Runs whole MorvProcessor instances on synthetic stereo tones through the chain_test helpers and
 * checks each module's audible effect, the meters, and the values published to the share slot and
 * the rings. Each test prepares a fresh processor, sets parameters by id with set(), renders a
 * buffer in place with run(), then compares input and output by RMS, sample by sample or by
 * spectral amplitude over a settled tail. Module effects come as a table of setup and check
 * functions, and each row runs on its own instance. Further tests cover transients, loudness, mono
 * buffers, the share slot counter, the mono-sum rings, many rates and block sizes, and the
 * saturating counter.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "registry/InstanceRegistry.h"

#include <functional>

using namespace chain_test;

namespace
{
// This is the default rate for Prepared and for the tones here; at it, 480 samples are 10 ms.
constexpr double fs = 48000.0;

struct Prepared
{
    MorvProcessor p;
    // Prepares in the constructor, so every test can set parameters right away.
    Prepared (double rate = fs, int block = 480) { p.prepareToPlay (rate, block); }
};
} // namespace

TEST (Chain, DefaultsLeaveAToneUnchanged)
{
    Prepared x;
    auto in = sine (1000.0, -6.0, 0.5, fs, 0.7);
    auto out = in;
    // Blocks of 333 samples do not divide the prepared 480, yet default settings must still pass
    // the tone within 1e-6 per sample.
    run (x.p, out, 333);

    for (int i = 0; i < in.size(); ++i)
    {
        ASSERT_NEAR (out.left[(size_t) i], in.left[(size_t) i], 1e-6f) << i;
        ASSERT_NEAR (out.right[(size_t) i], in.right[(size_t) i], 1e-6f) << i;
    }

    // The peak meters read the sine's -6 dB peak. Gate and compressor report exactly 0 dB while
    // off, and no Unmask target has been set.
    EXPECT_NEAR (x.p.inputPeakDb.load(), -6.0f, 0.1f);
    EXPECT_NEAR (x.p.outputPeakDb.load(), -6.0f, 0.1f);
    EXPECT_EQ (x.p.gateGainDb.load(), 0.0f);
    EXPECT_EQ (x.p.compGainReductionDb.load(), 0.0f);
    EXPECT_FALSE (x.p.unmaskTargetValid.load());
}

// One table row: a setup, a tone level and a check, each run on a fresh instance by the loop
// below.
struct ModuleCase
{
    const char* name;
    std::function<void (MorvProcessor&)> setup;
    double toneDb;
    // Given input and output of the last 0.25 s, checks the effect.
    std::function<void (const Stereo& in, const Stereo& out, int from, MorvProcessor&)> check;
};

TEST (Chain, EachModuleChangesTheSignalAsItShould)
{
    // Expected ratios: +6 dB is 10^(6/20) = 1.9953 and -6 dB is 0.50119.
    const ModuleCase cases[] = {
        { "input gain +6 dB", [] (MorvProcessor& p) { set (p, "in_gain", 6.0f); }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor&)
          { EXPECT_NEAR (rms (out.left, from) / rms (in.left, from), 1.9953, 1e-3); } },
        { "polarity", [] (MorvProcessor& p) { set (p, "phase", 1.0f); }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor&)
          {
              for (int i = from; i < in.size(); ++i)
                  ASSERT_NEAR (out.left[(size_t) i], -in.left[(size_t) i], 1e-6f);
          } },
        { "output gain -6 dB", [] (MorvProcessor& p) { set (p, "out_gain", -6.0f); }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor&)
          { EXPECT_NEAR (rms (out.right, from) / rms (in.right, from), 0.50119, 1e-3); } },
        { "pan hard right", [] (MorvProcessor& p) { set (p, "pan", 100.0f); }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor&)
          {
              // Hard right leaves the left channel silent and the right at its input level.
              EXPECT_LT (rms (out.left, from), 1e-6);
              EXPECT_NEAR (rms (out.right, from), rms (in.right, from), 1e-4);
          } },
        { "width 0 is mono", [] (MorvProcessor& p) { set (p, "width", 0.0f); }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor&)
          {
              for (int i = from; i < in.size(); ++i)
              {
                  // Width 0 makes both channels equal the mid signal, (L + R) / 2.
                  ASSERT_NEAR (out.left[(size_t) i], out.right[(size_t) i], 1e-6f);
                  ASSERT_NEAR (out.left[(size_t) i], 0.5f * (in.left[(size_t) i] + in.right[(size_t) i]), 1e-6f);
              }
          } },
        { "gate closes below its threshold", [] (MorvProcessor& p)
          { set (p, "gate_on", 1.0f); set (p, "gate_thresh", -20.0f); set (p, "gate_range", 40.0f); }, -40.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor& p)
          {
              // A -40 dB tone under a -20 dB threshold is pulled down by the whole 40 dB range,
              // and the meter must report the same gain.
              EXPECT_NEAR (ampToDb (rms (out.left, from) / rms (in.left, from)), -40.0, 0.1);
              EXPECT_NEAR (p.gateGainDb.load(), -40.0f, 0.1f);
          } },
        { "gate stays open above its threshold", [] (MorvProcessor& p)
          { set (p, "gate_on", 1.0f); set (p, "gate_thresh", -20.0f); }, -6.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor& p)
          {
              // A -6 dB tone above the threshold passes at its input level, with the gate meter at
              // 0 dB.
              EXPECT_NEAR (rms (out.left, from), rms (in.left, from), 1e-5);
              EXPECT_NEAR (p.gateGainDb.load(), 0.0f, 1e-3f);
          } },
        { "compressor above its threshold", [] (MorvProcessor& p)
          {
              set (p, "comp_on", 1.0f); set (p, "comp_thresh", -30.0f); set (p, "comp_ratio", 4.0f);
              set (p, "comp_knee", 0.0f);
              // Equal times keep the detector's ripple on a 1 kHz tone from biasing the settled gain.
              set (p, "comp_attack", 50.0f); set (p, "comp_release", 50.0f);
          }, -10.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor& p)
          {
              // Detector: a sine's mean square + 3 dB reads its peak, -10 dB: 20 dB over, 15 dB down.
              EXPECT_NEAR (ampToDb (rms (out.left, from) / rms (in.left, from)), -15.0, 0.3);
              // The meter must agree with the measured 15 dB drop, and compInputPeakDb must read
              // the tone's -10 dB peak.
              EXPECT_NEAR (p.compGainReductionDb.load(), -15.0f, 0.3f);
              EXPECT_NEAR (p.compInputPeakDb.load(), -10.0f, 0.1f);
          } },
        { "equaliser bell +6 dB at the tone", [] (MorvProcessor& p)
          {
              // Band 4 is placed on the 1 kHz tone, so the tone rises by the whole 6 dB.
              set (p, "eq_b4_used", 1.0f); set (p, "eq_b4_type", 0.0f); set (p, "eq_b4_freq", 1000.0f);
              set (p, "eq_b4_gain", 6.0f); set (p, "eq_b4_q", 1.0f);
          }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor&)
          { EXPECT_NEAR (ampToDb (rms (out.left, from) / rms (in.left, from)), 6.0, 0.05); } },
        { "equaliser off ignores its bands", [] (MorvProcessor& p)
          { set (p, "eq_b4_used", 1.0f); set (p, "eq_b4_gain", 6.0f); set (p, "eq_on", 0.0f); }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor& p)
          {
              EXPECT_NEAR (rms (out.left, from), rms (in.left, from), 1e-5);
              // With eq_on at 0, band 4's dynamic gain meter (index 3) stays exactly 0.
              EXPECT_EQ (p.eqDynamicGainDb[3].load(), 0.0f);
          } },
        { "saturation adds harmonics and keeps the level", [] (MorvProcessor& p)
          { set (p, "sat_on", 1.0f); set (p, "sat_drive", 24.0f); }, -6.0,
          [] (const Stereo& in, const Stereo& out, int from, MorvProcessor&)
          {
              const int to = in.size();
              // 24 dB of drive on a -6 dB tone must create a third harmonic at 3 kHz of at least
              // 1% of the fundamental. The input has no such harmonic, and the overall level must
              // stay within 1 dB.
              EXPECT_GT (amplitudeAt (out.left, 3000.0, fs, from, to), 0.01 * amplitudeAt (out.left, 1000.0, fs, from, to));
              EXPECT_LT (amplitudeAt (in.left, 3000.0, fs, from, to), 1e-4);
              EXPECT_NEAR (ampToDb (rms (out.left, from) / rms (in.left, from)), 0.0, 1.0);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Prepared x;
        c.setup (x.p);
        // The compressor detects the louder channel per sample: keep its channels in phase.
        auto in = sine (1000.0, c.toneDb, 1.5, fs, juce::String (c.name).startsWith ("compressor") ? 0.0 : 0.3);
        auto out = in;
        run (x.p, out);
        // The check window starts 0.25 s, 12000 samples, before the end of the 1.5 s buffer, so
        // attack and smoothing times have passed.
        c.check (in, out, in.size() - (int) (0.25 * fs), x.p);
    }
}

TEST (Chain, TransientShaperLiftsOnsets)
{
    auto burst = [] ()
    {
        // Half a second of silence, then a 200 Hz tone at 0.25 from sample 24000, so the onset is
        // a hard step.
        Stereo s { std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f) };
        for (int i = 24000; i < 48000; ++i)
            s.left[(size_t) i] = s.right[(size_t) i] = 0.25f * (float) std::sin (twoPi * 200.0 * i / fs);
        return s;
    };

    Prepared plain, shaped;
    set (shaped.p, "trans_on", 1.0f);
    set (shaped.p, "trans_attack", 100.0f);
    auto a = burst(), b = burst();
    run (plain.p, a);
    run (shaped.p, b);

    // The onset is lifted far more than the settled tone.
    const int onset = 24000, len = 480;
    // The onset window is the first 480 samples (10 ms) of the tone; the steady window is the last
    // 2000 samples.
    const double onsetLift = ampToDb (rms (b.left, onset, onset + len) / rms (a.left, onset, onset + len));
    const double steadyLift = ampToDb (rms (b.left, 46000) / rms (a.left, 46000));
    EXPECT_GT (onsetLift, 6.0);
    EXPECT_GT (onsetLift, steadyLift + 3.0);
    EXPECT_GT (shaped.p.transientGainDb.load(), 0.0f);
}

TEST (Chain, LoudnessAndPeakMetersReadStandardTones)
{
    Prepared x;
    // Four seconds of tone fill the 3 s short-term window completely. A 1 kHz sine with a -23 dB
    // peak in both channels is the loudness calibration tone and reads -23 LUFS.
    auto s = sine (1000.0, -23.0, 4.0, fs);
    run (x.p, s, 512);
    EXPECT_NEAR (x.p.shortTermLufs.load(), -23.0f, 0.1f);
    EXPECT_NEAR (x.p.momentaryLufs.load(), -23.0f, 0.1f);
    EXPECT_NEAR (x.p.outputPeakDb.load(), -23.0f, 0.05f);
    EXPECT_NEAR (x.p.inputChunkPeakDb.load(), -23.0f, 0.05f);
}

TEST (Chain, MonoBuffersUseOnlyTheOutputGain)
{
    Prepared x;
    set (x.p, "pan", 100.0f);
    set (x.p, "width", 0.0f);
    set (x.p, "out_gain", -6.0f);
    set (x.p, "phase", 1.0f);

    std::vector<float> mono (48000);
    for (int i = 0; i < 48000; ++i)
        mono[(size_t) i] = 0.5f * (float) std::sin (twoPi * 440.0 * i / fs);
    auto original = mono;

    juce::MidiBuffer midi;
    for (int offset = 0; offset < 48000; offset += 1000)
    {
        float* ch[] = { mono.data() + offset };
        // The one-channel buffer refers to the vector's memory, so processBlock writes its output
        // back into mono, 1000 samples at a time.
        juce::AudioBuffer<float> buffer (ch, 1, 1000);
        x.p.processBlock (buffer, midi);
    }

    // The expected output is the input times -0.50119: the -6 dB output gain and the polarity flip
    // both apply, while hard pan and zero width leave the single channel alone. Only the second
    // half is checked, after smoothing has settled.
    for (int i = 24000; i < 48000; ++i)
        ASSERT_NEAR (mono[(size_t) i], -0.50119f * original[(size_t) i], 1e-5f);
}

TEST (Chain, ShareSlotCarriesTheOutputBandLevels)
{
    Prepared x;
    auto& slot = InstanceRegistry::getInstance().slot (x.p.shareSlotIndex);
    const int before = slot.updateCounter.load();

    auto s = sine (1000.0, -6.0, 0.5, fs);
    run (x.p, s, 480);
    // 0.5 s in 480-sample blocks is 50 blocks, and the counter must rise by exactly 50, one update
    // per block.
    EXPECT_EQ (slot.updateCounter.load() - before, 50);

    // Band 8 of the masking grid is centred on 1 kHz, the bands far away hear almost nothing.
    EXPECT_GT (slot.levels[8].load(), -12.0f);
    EXPECT_LT (slot.levels[0].load(), slot.levels[8].load() - 30.0f);

    Stereo silence { std::vector<float> (5 * 48000, 0.0f), std::vector<float> (5 * 48000, 0.0f) };
    run (x.p, silence);
    // Five seconds of silence bring band 8 down to its floor, near -117 dB.
    EXPECT_NEAR (slot.levels[8].load(), -117.0f, 0.01f);
}

TEST (Chain, InputAndOutputRingsCarryTheMonoSum)
{
    Prepared x;
    set (x.p, "out_gain", -6.0f);
    auto s = sine (500.0, -6.0, 0.1, fs, 1.0);
    const auto in = s;
    run (x.p, s, 480);

    const auto fromInput = drain (x.p.inputRing);
    const auto fromOutput = drain (x.p.outputRing);
    // Each ring must hold exactly one value per processed sample, drained in order.
    ASSERT_EQ ((int) fromInput.size(), in.size());
    ASSERT_EQ ((int) fromOutput.size(), in.size());

    for (int i = 0; i < in.size(); ++i)
        ASSERT_NEAR (fromInput[(size_t) i], 0.5f * (in.left[(size_t) i] + in.right[(size_t) i]), 1e-6f);
    // The output ring is checked from 0.05 s on, after the -6 dB output gain has settled, against
    // the mono average of the processed buffer.
    for (int i = (int) (0.05 * fs); i < in.size(); ++i)
        ASSERT_NEAR (fromOutput[(size_t) i], 0.5f * (s.left[(size_t) i] + s.right[(size_t) i]), 1e-6f);
}

TEST (Chain, AnyRateAndBlockSizeStaysFiniteAndSteady)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (int block : { 1, 7, 64, 511, 513, 1000, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            MorvProcessor p;
            p.prepareToPlay (rate, block);
            // Every module is switched on, with band 1 at its steepest slope and band 2 at 20 kHz
            // with a -12 dB range.
            for (const char* id : { "gate_on", "comp_on", "trans_on", "sat_on", "unmask_on", "eq_b1_used", "eq_b2_used" })
                set (p, id, 1.0f);
            set (p, "eq_b1_type", 3.0f);
            set (p, "eq_b1_slope", 5.0f);
            set (p, "eq_b2_range", -12.0f);
            set (p, "eq_b2_freq", 20000.0f);

            auto s = sine (997.0, -12.0, 0.4, rate);
            run (p, s, block);

            for (int i = 0; i < s.size(); ++i)
                ASSERT_TRUE (std::isfinite (s.left[(size_t) i]) && std::isfinite (s.right[(size_t) i])) << i;

            // Once the dynamics have caught the tone, its level moves smoothly: no jump between
            // neighbouring 5 ms windows (block edges included).
            const int window = (int) (0.005 * rate);
            // A previous value of 0.0 means no window has been measured yet; the first window only
            // records its level.
            double previous = 0.0;
            // The check starts at 0.1 s and uses 5 ms windows, 240 samples at 48 kHz, so with most
            // block sizes the windows straddle block edges.
            for (int from = (int) (0.1 * rate); from + window <= s.size(); from += window)
            {
                const double level = ampToDb (rms (s.left, from, from + window));
                if (previous != 0.0)
                    ASSERT_NEAR (level, previous, 0.5) << "at " << from;
                previous = level;
            }
        }
    }
}

TEST (Chain, StaleCounterSaturates)
{
    // saturatingAdd returns the plain sum when it fits. Past the int maximum it stays at the
    // maximum instead of wrapping negative.
    EXPECT_EQ (saturatingAdd (5, 7), 12);
    EXPECT_EQ (saturatingAdd (std::numeric_limits<int>::max() - 10, 512), std::numeric_limits<int>::max());
    EXPECT_EQ (saturatingAdd (std::numeric_limits<int>::max(), 512), std::numeric_limits<int>::max());
}
