#include <gtest/gtest.h>

#include "DynamicsTestSignals.h"
#include "dsp/TransientShaper.h"

#include <cmath>
#include <vector>

using namespace dynamics_test;

namespace
{
// Envelope coefficient for time constant T at the test rate: after k samples of a constant input x,
// an envelope that started at e0 stands at x + (e0 - x) * coeff^k.
double coeff (double seconds) { return std::exp (-1.0 / (sampleRate * seconds)); }

// The gain smoothing (1 ms) makes the gain lag a slowly moving target by about 48 samples.
constexpr int smoothingLag = 48;

// Decaying 180 Hz hits every 150 ms.
std::vector<float> drumHits (int numSamples)
{
    std::vector<float> v ((size_t) numSamples);
    const int period = samplesFor (0.15);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = (i % period) / sampleRate;
        v[(size_t) i] = (float) (0.8 * std::sin (twoPi * 180.0 * t) * std::exp (-t / 0.04));
    }
    return v;
}

class TransientShaperFixture : public ::testing::Test
{
protected:
    // Shapes a copy of left (and right, when given) in chunks of 512 from rest; returns the left output.
    // meters holds each chunk's meter reading.
    std::vector<float> run (std::vector<float> left, float attack, float sustain, std::vector<float>* right = nullptr)
    {
        shaper.prepare (sampleRate);
        meters.clear();
        inChunks (left.data(), right != nullptr ? right->data() : nullptr, (int) left.size(),
                  [&] (float* l, float* r, int n)
                  {
                      shaper.process (l, r, n, attack, sustain);
                      meters.push_back (shaper.getMeterDb());
                  });
        return left;
    }

    float largestMeter() const
    {
        float m = 0.0f;
        for (auto v : meters)
            if (std::abs (v) > std::abs (m))
                m = v;
        return m;
    }

    TransientShaper shaper;
    std::vector<float> meters;
};
} // namespace

TEST_F (TransientShaperFixture, ZeroAmountsAndSilenceChangeNothing)
{
    const auto hits = drumHits (samplesFor (0.5));
    EXPECT_EQ (run (hits, 0.0f, 0.0f), hits);
    EXPECT_EQ (largestMeter(), 0.0f);

    const auto silence = constant (0.0f, samplesFor (0.5));
    EXPECT_EQ (run (silence, 1.0f, -1.0f), silence);
    EXPECT_EQ (largestMeter(), 0.0f);
    EXPECT_EQ (shaper.getGainDb(), 0.0);
}

TEST_F (TransientShaperFixture, OnsetGainFollowsFastOverSlowEnvelope)
{
    // A step from rest: fast and slow envelopes rise as 1 - c^(k+1); short and long rise alike,
    // so the sustain amount has no effect on an onset.
    const auto in = constant (0.5f, samplesFor (0.3));
    const double cFast = coeff (0.0005), cSlow = coeff (0.025);

    struct Case { float attack, sustain; };
    for (const auto& c : { Case { 1.0f, 0.0f }, Case { -1.0f, 0.0f }, Case { 0.5f, 1.0f } })
    {
        const auto out = run (in, c.attack, c.sustain);
        for (double t : { 0.02, 0.04, 0.1 })
        {
            const int k = samplesFor (t);
            const int m = k - smoothingLag + 1;
            const double expected = c.attack * 20.0 * std::log10 ((1.0 - std::pow (cFast, m)) / (1.0 - std::pow (cSlow, m)));
            EXPECT_NEAR (gainDbAt (in, out, k), expected, 0.02) << "attack " << c.attack << " at " << t << " s";
        }

        // the first chunk's reading carries the onset's sign; the clamp bounds it
        EXPECT_GT (meters[0] * c.attack, 5.0f);
        EXPECT_LE (std::abs (meters[0]), 18.0f);
    }
}

TEST_F (TransientShaperFixture, TailGainFollowsLongOverShortEnvelope)
{
    // A settled level A drops to B: short and long fall as B + (A - B) * c^(k+1) with 40 and 350 ms;
    // fast and slow fall together (80 ms both), so the attack amount has no effect on a decay.
    const double a = 1.0, b = 0.1;
    const int drop = samplesFor (1.0);
    const auto in = concat (constant ((float) a, drop), constant ((float) b, samplesFor (0.5)));
    const double cShort = coeff (0.04), cLong = coeff (0.35);

    for (float sustain : { 1.0f, -1.0f, 0.5f })
    {
        const auto out = run (in, 0.0f, sustain);
        for (double t : { 0.02, 0.05, 0.1, 0.2, 0.4 })
        {
            const int m = samplesFor (t) - smoothingLag + 1;
            const double expected = 0.7 * sustain * 20.0
                                  * std::log10 ((b + (a - b) * std::pow (cLong, m)) / (b + (a - b) * std::pow (cShort, m)));
            EXPECT_NEAR (gainDbAt (in, out, drop + samplesFor (t)), expected, 0.01) << "sustain " << sustain << " at " << t << " s";
        }
        EXPECT_GT (meters.back() * sustain, 1.0f);
    }

    const auto out = run (in, 1.0f, 0.0f);
    for (int i = drop; i < (int) in.size(); i += 100)
        ASSERT_NEAR (gainDbAt (in, out, i), 0.0, 0.01) << i;
}

TEST_F (TransientShaperFixture, GainIsClampedTo18Db)
{
    // An onset from rest: the unclamped attack target would take the gain to about +22 dB.
    const auto onset = constant (0.5f, samplesFor (0.1));
    for (float attack : { 1.0f, -1.0f })
    {
        const auto out = run (onset, attack, 0.0f);
        double peak = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            peak = std::max (peak, std::abs (gainDbAt (onset, out, (int) i)));
        EXPECT_LE (peak, 18.0 + 1.0e-4) << attack;
        EXPECT_GT (peak, 17.0) << attack;
    }

    // A drop of 80 dB: long over short soon exceeds 18 dB / 0.7 and holds the gain at the limit.
    const int drop = samplesFor (1.0);
    const auto tail = concat (constant (1.0f, drop), constant (1.0e-4f, samplesFor (0.5)));
    for (float sustain : { 1.0f, -1.0f })
    {
        const auto out = run (tail, 0.0f, sustain);
        EXPECT_NEAR (gainDbAt (tail, out, drop + samplesFor (0.45)), 18.0 * sustain, 1.0e-3) << sustain;
        EXPECT_NEAR (meters.back(), 18.0f * sustain, 1.0e-3f) << sustain;
    }
}

TEST_F (TransientShaperFixture, SteadyTones)
{
    const int n = samplesFor (2.0);
    const int from = n - samplesFor (0.1);

    // A square wave has a constant magnitude: all four envelopes meet it and the gain returns to 0 dB.
    std::vector<float> square ((size_t) n);
    for (int i = 0; i < n; ++i)
        square[(size_t) i] = (i / 240) % 2 == 0 ? 0.5f : -0.5f;
    const auto squareOut = run (square, 1.0f, 1.0f);
    for (int i = from; i < n; ++i)
        ASSERT_NEAR (gainDbAt (square, squareOut, i), 0.0, 0.01) << i;
    EXPECT_NEAR (meters.back(), 0.0f, 0.01f);

    // On a sine the fast envelope rides the peaks while the slow one sits lower, and the long one
    // stays above the short one: both terms settle positive and flip with the amount's sign.
    const auto tone = sine (1000.0, -6.0, n);
    struct Case { float attack, sustain; double atLeast; };
    for (const auto& c : { Case { 1.0f, 0.0f, 1.5 }, Case { 0.0f, 1.0f, 0.1 } })
    {
        const double up = gainDbOver (tone, run (tone, c.attack, c.sustain), from, n);
        const double down = gainDbOver (tone, run (tone, -c.attack, -c.sustain), from, n);
        EXPECT_GT (up, c.atLeast);
        EXPECT_NEAR (down, -up, 1.0e-3);
        EXPECT_NEAR (meters.back(), (float) down, 0.3f);
    }
}

TEST_F (TransientShaperFixture, StereoDetectsTheLouderChannelMonoTheLeft)
{
    const int n = samplesFor (0.6);
    const auto hits = drumHits (n);
    std::vector<float> soft (hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        soft[i] = 0.25f * hits[i];

    const auto mono = run (hits, 0.8f, -0.6f);

    // louder channel on the right: the left gets the right's gain
    auto right = hits;
    const auto left = run (soft, 0.8f, -0.6f, &right);
    EXPECT_EQ (right, mono);
    for (size_t i = 0; i < hits.size(); ++i)
        ASSERT_NEAR (left[i], 0.25f * mono[i], 1.0e-6f) << i;

    // a silent right channel changes nothing against mono
    auto silentRight = constant (0.0f, n);
    EXPECT_EQ (run (hits, 0.8f, -0.6f, &silentRight), mono);
    EXPECT_EQ (silentRight, constant (0.0f, n));
}
