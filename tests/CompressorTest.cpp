#include <gtest/gtest.h>

#include "DynamicsTestSignals.h"
#include "dsp/Compressor.h"

#include <cmath>
#include <vector>

using namespace dynamics_test;

namespace
{
// A sine of peak P dB has mean square A^2/2; the detector adds 3 dB, so it reads P + 3 - 10*log10(2).
double sineDetectorLevelDb (double peakDb) { return peakDb + 3.0 - 10.0 * std::log10 (2.0); }

CompressorSettings makeSettings (float thresholdDb, float ratio, float kneeDb, float makeupDb = 0.0f,
                                 float mix = 1.0f, float sidechainHz = 20.0f)
{
    CompressorSettings s;
    s.thresholdDb = thresholdDb;
    s.ratio = ratio;
    s.kneeDb = kneeDb;
    s.makeupDb = makeupDb;
    s.mix = mix;
    s.sidechainHz = sidechainHz;
    s.attackMs = 10.0f;
    s.releaseMs = 100.0f;
    return s;
}

class CompressorFixture : public ::testing::Test
{
protected:
    // Compresses a copy of left (and right, when given) in chunks of 512; returns the left output.
    std::vector<float> run (const CompressorSettings& s, std::vector<float> left,
                            std::vector<float>* right = nullptr)
    {
        comp.prepare (sampleRate);
        comp.setSettings (s);
        inChunks (left.data(), right != nullptr ? right->data() : nullptr, (int) left.size(),
                  [this] (float* l, float* r, int n) { comp.process (l, r, n); });
        return left;
    }

    Compressor comp;
};
} // namespace

TEST (CompressorCurve, MatchesHandComputedPoints)
{
    struct Case { float level, threshold, ratio, knee, expected; const char* what; };
    const Case cases[] = {
        { -23.0f, -20.0f, 4.0f, 0.0f, 0.0f, "hard knee, below threshold" },
        { -20.0f, -20.0f, 4.0f, 0.0f, 0.0f, "hard knee, at threshold" },
        { -17.0f, -20.0f, 4.0f, 0.0f, -2.25f, "hard knee, 3 dB over at 4:1" },
        { -17.0f, -20.0f, 4.0f, 0.005f, -2.25f, "knee below 0.01 is hard" },
        { 10.0f, -60.0f, 20.0f, 0.0f, -66.5f, "70 dB over at 20:1" },
        { -24.0f, -20.0f, 4.0f, 6.0f, 0.0f, "below the knee" },
        { -23.0f, -20.0f, 4.0f, 6.0f, 0.0f, "lower knee edge" },
        { -20.0f, -20.0f, 4.0f, 6.0f, -0.5625f, "knee centre: 3^2 * -0.75 / 12" },
        { -19.0f, -20.0f, 4.0f, 6.0f, -1.0f, "inside the knee: 4^2 * -0.75 / 12" },
        { -17.0f, -20.0f, 4.0f, 6.0f, -2.25f, "upper knee edge meets the line" },
        { -10.0f, -20.0f, 2.0f, 6.0f, -5.0f, "above the knee at 2:1" },
        { -30.0f, -30.0f, 20.0f, 24.0f, -2.85f, "wide knee centre: 12^2 * -0.95 / 48" },
        { 0.0f, -40.0f, 1.0f, 6.0f, 0.0f, "ratio 1 never reduces" },
        { 0.0f, -40.0f, 0.5f, 0.0f, 0.0f, "ratio below 1 acts as 1" },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (gainReductionDb (c.level, c.threshold, c.ratio, c.knee), c.expected, 1.0e-5) << c.what;
}

TEST (CompressorCurve, IsContinuousMonotonicAndNeverBoosts)
{
    struct Setting { float threshold, ratio, knee; };
    const Setting settings[] = { { -18.0f, 3.0f, 6.0f }, { -40.0f, 20.0f, 24.0f }, { 0.0f, 1.5f, 0.0f },
                                 { -60.0f, 8.0f, 0.01f } };
    const float step = 0.01f;

    for (const auto& s : settings)
    {
        float previousGr = gainReductionDb (-100.0f, s.threshold, s.ratio, s.knee);
        for (int i = 1; i <= 12000; ++i)
        {
            const float level = -100.0f + (float) i * step;
            const float gr = gainReductionDb (level, s.threshold, s.ratio, s.knee);
            ASSERT_LE (gr, 0.0f) << level;
            // the output level level + gr never falls, and the curve has no jumps
            ASSERT_GE (gr - previousGr, -step - 1.0e-4f) << "at " << level << " dB, threshold " << s.threshold;
            ASSERT_LE (gr - previousGr, 1.0e-4f) << "at " << level << " dB, threshold " << s.threshold;
            previousGr = gr;
        }
    }
}

TEST_F (CompressorFixture, SteadySignalSettlesOnTheStaticCurve)
{
    struct Case { bool dc; double peakDb; CompressorSettings s; double expectedGainDb, expectedMeterDb; const char* what; };
    // Expected values worked out by hand from the detector level (sine: peak - 0.0103 dB; DC: level + 3 dB).
    const Case cases[] = {
        { false, -8.0, makeSettings (-20.0f, 4.0f, 0.0f), -8.99228, -8.99228, "sine, hard knee: 11.99 dB over at 4:1" },
        { false, -8.0, makeSettings (-20.0f, 4.0f, 0.0f, 5.0f), -3.99228, -8.99228, "make-up adds, meter excludes it" },
        { false, -20.0, makeSettings (-26.0f, 2.0f, 0.0f), -2.99485, -2.99485, "sine reads its peak level" },
        { true, -20.0, makeSettings (-26.0f, 2.0f, 0.0f), -4.5, -4.5, "DC reads 3 dB over its level" },
        { false, -17.0, makeSettings (-20.0f, 3.0f, 12.0f), -2.24485, -2.24485, "inside a 12 dB knee" },
        { false, -30.0, makeSettings (-20.0f, 4.0f, 6.0f), 0.0, 0.0, "below the knee" },
    };

    const int n = samplesFor (1.0);
    const int from = n - samplesFor (0.2);

    for (const auto& c : cases)
    {
        const auto in = c.dc ? constant ((float) std::pow (10.0, c.peakDb / 20.0), n) : sine (1000.0, c.peakDb, n);
        const auto out = run (c.s, in);
        EXPECT_NEAR (gainDbOver (in, out, from, n), c.expectedGainDb, 0.05) << c.what;
        EXPECT_NEAR (comp.getMeterDb(), c.expectedMeterDb, 0.1) << c.what;
        EXPECT_LE (comp.getMeterDb(), 0.0f) << c.what;
    }

}

TEST_F (CompressorFixture, SidechainHighPassCompressesLowToneLess)
{
    // 250 Hz at -6 dB peak, threshold -30, 4:1, hard knee. Equal attack and release keep the detector's
    // ripple at twice the tone frequency from biasing the settled gain.
    auto settings = [] (float sidechainHz)
    {
        auto s = makeSettings (-30.0f, 4.0f, 0.0f, 0.0f, 1.0f, sidechainHz);
        s.attackMs = s.releaseMs = 50.0f;
        return s;
    };
    const int n = samplesFor (1.5);
    const int from = n - samplesFor (0.5);
    const auto in = sine (250.0, -6.0, n);

    const auto unfiltered = run (settings (20.0f), in);
    const double expectedUnfiltered = -0.75 * (sineDetectorLevelDb (-6.0) + 30.0);
    EXPECT_NEAR (gainDbOver (in, unfiltered, from, n), expectedUnfiltered, 0.05);

    // Butterworth high-pass at 500 Hz, bilinear with pre-warped corner: |H| = w^2 / sqrt(1 + w^4).
    const double w = std::tan (M_PI * 250.0 / sampleRate) / std::tan (M_PI * 500.0 / sampleRate);
    const double hpDb = 20.0 * std::log10 (w * w / std::sqrt (1.0 + w * w * w * w));
    const double expectedFiltered = -0.75 * (sineDetectorLevelDb (-6.0) + hpDb + 30.0);
    const auto filtered = run (settings (500.0f), in);
    EXPECT_TRUE (comp.isSidechainOn());
    // the audio itself is not filtered: the RMS ratio is the detector-driven gain alone
    EXPECT_NEAR (gainDbOver (in, filtered, from, n), expectedFiltered, 0.05);
    EXPECT_GT (gainDbOver (in, filtered, from, n), expectedUnfiltered + 8.0);

    // 25 Hz and below means no detector filter; just above it filters.
    EXPECT_EQ (run (settings (25.0f), in), unfiltered);
    EXPECT_FALSE (comp.isSidechainOn());
    EXPECT_NE (run (settings (26.0f), in), unfiltered);
}

TEST_F (CompressorFixture, MakeupWithoutReductionIsAPlainGain)
{
    const auto in = sine (440.0, 0.0, 4096);
    const auto out = run (makeSettings (-40.0f, 1.0f, 6.0f, 6.0f), in);
    const double g = std::pow (10.0, 6.0 / 20.0);

    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i] * g, 1.0e-6) << i;
    EXPECT_EQ (comp.getMeterDb(), 0.0f);
}

TEST_F (CompressorFixture, MixBlendsDryAndWetLinearly)
{
    const auto in = sine (200.0, -3.0, samplesFor (0.5));

    // fully dry: the input comes through untouched whatever the reduction and make-up
    EXPECT_EQ (run (makeSettings (-40.0f, 20.0f, 0.0f, 12.0f, 0.0f), in), in);
    EXPECT_LT (comp.getMeterDb(), -20.0f);

    // half: the average of the dry and the fully wet signal, sample by sample
    const auto wet = run (makeSettings (-40.0f, 20.0f, 0.0f, 6.0f, 1.0f), in);
    const auto half = run (makeSettings (-40.0f, 20.0f, 0.0f, 6.0f, 0.5f), in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (half[i], 0.5f * (wet[i] + in[i]), 1.0e-6f) << i;

    // out-of-range mix is clamped
    EXPECT_EQ (run (makeSettings (-40.0f, 20.0f, 0.0f, 6.0f, 1.7f), in), wet);
}

TEST_F (CompressorFixture, StereoIsLinkedByTheLouderChannel)
{
    const int n = samplesFor (0.3);
    const auto loud = sine (300.0, -6.0, n);
    std::vector<float> quiet (loud.size());
    for (size_t i = 0; i < loud.size(); ++i)
        quiet[i] = 0.1f * loud[i];

    // with the detector high-pass on, each channel needs its own filter state
    const auto s = makeSettings (-30.0f, 4.0f, 6.0f, 0.0f, 1.0f, 100.0f);
    const auto monoLoud = run (s, loud);

    for (bool loudOnLeft : { true, false })
    {
        auto right = loudOnLeft ? quiet : loud;
        const auto left = run (s, loudOnLeft ? loud : quiet, &right);
        const auto& outLoud = loudOnLeft ? left : right;
        const auto& outQuiet = loudOnLeft ? right : left;

        // the loud channel sees exactly the mono result; the quiet one gets the same gain
        EXPECT_EQ (outLoud, monoLoud);
        for (size_t i = 0; i < loud.size(); ++i)
            ASSERT_NEAR (outQuiet[i], 0.1f * monoLoud[i], 1.0e-6f) << i;
    }
}

TEST_F (CompressorFixture, ReductionStartsExactlyAtTheKneeEdge)
{
    // DC reads 3 dB over its level. Just below the knee's lower edge nothing happens; just above it
    // the (tiny) reduction of the curve is there.
    struct Case { float knee, edgeDb; };
    for (const auto& c : { Case { 0.0f, -20.0f }, Case { 6.0f, -23.0f } })
    {
        for (double offsetDb : { -0.01, 0.01 })
        {
            const double levelDb = c.edgeDb + offsetDb;
            const auto in = constant ((float) std::pow (10.0, (levelDb - 3.0) / 20.0), samplesFor (0.5));
            run (makeSettings (-20.0f, 4.0f, c.knee), in);
            const float expected = offsetDb < 0.0 ? 0.0f : gainReductionDb ((float) levelDb, -20.0f, 4.0f, c.knee);
            EXPECT_NEAR (comp.getMeterDb(), expected, 1.0e-3f * std::abs (expected)) << c.knee << " " << offsetDb;
            EXPECT_EQ (comp.getMeterDb() < 0.0f, offsetDb > 0.0) << c.knee << " " << offsetDb;
        }
    }
}

TEST_F (CompressorFixture, AttackAndReleaseFollowTheirTimeConstants)
{
    // DC steps: quiet (-60 dB) -> loud (-6 dB) -> quiet, threshold -40, 20:1, hard knee.
    auto s = makeSettings (-40.0f, 20.0f, 0.0f);
    s.attackMs = 50.0f;
    s.releaseMs = 200.0f;
    const int seg = samplesFor (1.0);
    const auto in = concat (concat (constant (0.001f, seg), constant (0.5f, seg)), constant (0.001f, seg));
    const auto out = run (s, in);

    EXPECT_EQ (out[(size_t) seg - 1], in[(size_t) seg - 1]); // nothing happens below the threshold

    // Once the 5 ms detector has settled the gain approaches its target exponentially:
    // 100 ms apart the attack's remaining distance shrinks by e^-2, 200 ms apart the release's by e^-1.
    const double target = -0.95 * (20.0 * std::log10 (0.5) + 3.0 + 40.0);
    const double a1 = gainDbAt (in, out, seg + samplesFor (0.1)) - target;
    const double a2 = gainDbAt (in, out, seg + samplesFor (0.2)) - target;
    EXPECT_NEAR (a2 / a1, std::exp (-2.0), 0.002);
    EXPECT_NEAR (gainDbAt (in, out, 2 * seg - 1), target, 0.01);

    const double r1 = gainDbAt (in, out, 2 * seg + samplesFor (0.1));
    const double r2 = gainDbAt (in, out, 2 * seg + samplesFor (0.3));
    EXPECT_NEAR (r2 / r1, std::exp (-1.0), 0.002);
}

TEST_F (CompressorFixture, QuietSignalAndResetLeaveAudioUntouched)
{
    const auto loud = sine (1000.0, 0.0, 4096);
    run (makeSettings (-20.0f, 4.0f, 6.0f), loud);
    EXPECT_LT (comp.getGainDb(), -10.0f);

    comp.reset();
    EXPECT_EQ (comp.getGainDb(), 0.0f);
    EXPECT_EQ (comp.getMeterDb(), 0.0f);

    auto quiet = sine (1000.0, -40.0, 4096);
    const auto original = quiet;
    inChunks (quiet.data(), nullptr, (int) quiet.size(), [this] (float* l, float* r, int n) { comp.process (l, r, n); });
    EXPECT_EQ (quiet, original);
    EXPECT_EQ (comp.getMeterDb(), 0.0f);
}
