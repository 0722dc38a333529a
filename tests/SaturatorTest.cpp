#include <gtest/gtest.h>

#include "dsp/Saturator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr int chunk = 512;

std::vector<float> sine (double freq, double amplitude, int length, double offset = 0.0)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (offset + amplitude * std::sin (twoPi * freq * i / fs));
    return x;
}

// Processes in chunks as the signal chain does; right may be empty (mono).
void run (Saturator& s, std::vector<float>& left, std::vector<float>* right, float driveDb, int mode, float mix)
{
    const int n = (int) left.size();
    for (int offset = 0; offset < n; offset += chunk)
        s.process (left.data() + offset, right != nullptr ? right->data() + offset : nullptr,
                   std::min (chunk, n - offset), driveDb, mode, mix);
}

double meanOf (const std::vector<float>& x, int from, int count)
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += x[(size_t) i];
    return sum / count;
}

double rmsOf (const std::vector<float>& x, int from, int count)
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / count);
}

// Amplitude of the component at freq over a Hann-windowed stretch (a sine of amplitude A reads A).
double amplitudeAt (const std::vector<float>& x, int from, int count, double freq)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / count);
        const double phase = twoPi * freq * i / fs;
        re += w * x[(size_t) (from + i)] * std::cos (phase);
        im += w * x[(size_t) (from + i)] * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::hypot (re, im) / windowSum;
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }

double driveGain (double driveDb) { return std::pow (10.0, driveDb / 20.0); }
double driveNorm (double driveDb) { return std::max (0.5 * driveGain (driveDb) + 0.5, 1.0); }

// Fourier sine coefficient k of curve(w * A sin t) / norm, integrated numerically over one period.
double curveHarmonic (int mode, double driveDb, double amplitude, int k)
{
    constexpr int steps = 4096;
    double sum = 0.0;
    for (int j = 0; j < steps; ++j)
    {
        const double t = twoPi * j / steps;
        sum += saturationCurve (mode, driveGain (driveDb) * amplitude * std::sin (t)) * std::sin (k * t);
    }
    return 2.0 * sum / steps / driveNorm (driveDb);
}

Saturator& prepared (Saturator& s, int channels = 2)
{
    s.prepare (fs, channels);
    return s;
}
} // namespace

TEST (SaturationCurve, MatchesClosedForms)
{
    auto tube = [] (double x) { return std::tanh (x + 0.25) - 0.24491866; };
    auto tape = [] (double x) { return x / std::sqrt (x * x + 1.0); };
    auto warm = [] (double x) { return std::tanh (x); };
    auto crystal = [] (double x) { return x / std::pow (std::pow (std::abs (x), 6.0) + 1.0, 1.0 / 6.0); };

    for (double x : { -40.0, -3.0, -1.0, -0.5, -1e-3, 0.0, 1e-3, 0.2, 0.5, 1.0, 2.0, 3.0, 40.0 })
    {
        SCOPED_TRACE (x);
        EXPECT_NEAR (saturationCurve (satTube, x), tube (x), 1e-14);
        EXPECT_NEAR (saturationCurve (satTape, x), tape (x), 1e-14);
        EXPECT_NEAR (saturationCurve (satWarm, x), warm (x), 1e-14);
        EXPECT_NEAR (saturationCurve (satCrystal, x), crystal (x), 1e-14);
        EXPECT_EQ (saturationCurve (-1, x), x);
        EXPECT_EQ (saturationCurve (satNumModes, x), x);
    }

    EXPECT_NEAR (saturationCurve (satTape, 1.0), 1.0 / std::sqrt (2.0), 1e-15);
    EXPECT_NEAR (saturationCurve (satTube, 0.0), 2.4037e-9, 1e-13); // the small offset the DC blocker removes

    for (int mode = satTube; mode <= satCrystal; ++mode)
    {
        EXPECT_NEAR (saturationCurve (mode, 1e30), 1.0 - (mode == satTube ? 0.24491866 : 0.0), 1e-12) << mode;
        EXPECT_NEAR (saturationCurve (mode, -1e30), -1.0 - (mode == satTube ? 0.24491866 : 0.0), 1e-12) << mode;
    }
}

TEST (Saturator, PassesSignalUnchangedBeforePrepare)
{
    Saturator s;
    auto left = sine (1000.0, 0.8, 2000), right = sine (300.0, 0.5, 2000);
    const auto inLeft = left, inRight = right;

    run (s, left, &right, 30.0f, satWarm, 1.0f);

    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}

// With mix 0 only the oversampling filters, the DC blocker and the auto gain act: across the audio band the
// sine keeps its level and, once the gain has settled from the onset, it has nothing to correct.
class SaturatorDryPath : public ::testing::TestWithParam<double>
{
};

TEST_P (SaturatorDryPath, KeepsLevelAcrossTheBand)
{
    const double freq = GetParam();
    Saturator s;
    auto left = sine (freq, 0.5, 144000), right = left;

    run (prepared (s), left, &right, 30.0f, satWarm, 0.0f);

    const int from = 144000 - 4800;
    EXPECT_NEAR (db (amplitudeAt (left, from, 4800, freq) / 0.5), 0.0, 0.05);
    EXPECT_NEAR (db (amplitudeAt (right, from, 4800, freq) / 0.5), 0.0, 0.05);
    EXPECT_NEAR (db (s.getAutoGain()), 0.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Frequencies, SaturatorDryPath, ::testing::Values (100.0, 1000.0, 10000.0, 18000.0));

// For small signals the curves are straight with slope 1 (apart from "Röhre"), so the shaped path has
// gain w / norm; the auto gain settles where it undoes exactly that gain. Its loop rings for a few seconds
// after a large step (up to about 1 % at 3 s), hence the 6 s run.
TEST (Saturator, DriveNormalisationSetsSmallSignalGain)
{
    EXPECT_NEAR (driveNorm (6.0), 1.4976, 1e-4);

    for (int mode : { satTape, satWarm, satCrystal })
    {
        for (double driveDb : { 0.0, 6.0, 30.0 })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << ", drive " << driveDb);
            Saturator s;
            auto left = sine (1000.0, 1e-3, 288000);

            run (prepared (s, 1), left, nullptr, (float) driveDb, mode, 1.0f);

            const double smallSignalGain = driveGain (driveDb) / driveNorm (driveDb);
            EXPECT_LT (smallSignalGain, 2.0);
            EXPECT_NEAR (s.getAutoGain() * smallSignalGain, 1.0, 2e-3);
            EXPECT_NEAR (db (rmsOf (left, 288000 - 4800, 4800) / (1e-3 / std::sqrt (2.0))), 0.0, 0.02);
        }
    }
}

class SaturatorModes : public ::testing::TestWithParam<int>
{
};

TEST_P (SaturatorModes, AutoGainHoldsOutputRmsAtInputRms)
{
    const int mode = GetParam();
    Saturator s;
    auto left = sine (1000.0, 0.5, 144000), right = sine (1000.0, 0.5, 144000);

    run (prepared (s), left, &right, 24.0f, mode, 1.0f);

    const int from = 144000 - 4800;
    const double inputRms = 0.5 / std::sqrt (2.0);
    EXPECT_NEAR (db (rmsOf (left, from, 4800) / inputRms), 0.0, 0.1);
    EXPECT_NEAR (db (rmsOf (right, from, 4800) / inputRms), 0.0, 0.1);

    // The signal is really shaped.
    EXPECT_GT (db (amplitudeAt (left, from, 4800, 3000.0) / amplitudeAt (left, from, 4800, 1000.0)), -20.0);
}

TEST_P (SaturatorModes, OversamplingKeepsAliasingLow)
{
    // At 48 kHz the 7th harmonic of 5 kHz (35 kHz) folds to 13 kHz and the 9th (45 kHz) to 3 kHz. Shaping
    // at the base rate, as a reference, shows them; the oversampled path filters them out. (At 96 kHz only
    // far higher harmonics land there, so with much harder clipping than this the gain shrinks to ~30 dB.)
    const int mode = GetParam();
    const float driveDb = 30.0f;
    const int length = 48000, from = length - 9600;

    Saturator s;
    auto input = sine (5000.0, 0.1, length);
    auto output = input;
    run (prepared (s, 1), output, nullptr, driveDb, mode, 1.0f);

    std::vector<float> reference (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        reference[i] = (float) (saturationCurve (mode, driveGain (driveDb) * input[i]) / driveNorm (driveDb));

    const double outFundamental = amplitudeAt (output, from, 9600, 5000.0);
    const double refFundamental = amplitudeAt (reference, from, 9600, 5000.0);

    for (double alias : { 13000.0, 3000.0 })
    {
        SCOPED_TRACE (alias);
        const double refAlias = db (amplitudeAt (reference, from, 9600, alias) / refFundamental);
        const double outAlias = db (amplitudeAt (output, from, 9600, alias) / outFundamental);
        EXPECT_GT (refAlias, -45.0);
        EXPECT_LT (outAlias, -80.0);
        EXPECT_LT (outAlias, refAlias - 40.0);
    }
}

INSTANTIATE_TEST_SUITE_P (AllModes, SaturatorModes, ::testing::Values (satTube, satTape, satWarm, satCrystal));

TEST (Saturator, AutoGainStaysWithinTwelveDecibels)
{
    // Heavy shaping loses far more than 12 dB of power; the gain stops at 4. A sudden drop to silence
    // afterwards must not push it outside 0.25..4 either.
    Saturator s;
    prepared (s);
    float lowest = 4.0f, highest = 0.0f;
    auto track = [&] { lowest = std::min (lowest, s.getAutoGain()); highest = std::max (highest, s.getAutoGain()); };

    auto left = sine (1000.0, 0.5, 96000), right = left;
    for (int offset = 0; offset < 96000; offset += chunk, track())
        s.process (left.data() + offset, right.data() + offset, std::min (chunk, 96000 - offset), 30.0f, satWarm, 1.0f);

    EXPECT_GT (s.getAutoGain(), 3.95f);

    std::vector<float> silenceL (96000, 0.0f), silenceR (96000, 0.0f);
    for (int offset = 0; offset < 96000; offset += chunk, track())
        s.process (silenceL.data() + offset, silenceR.data() + offset, std::min (chunk, 96000 - offset), 30.0f,
                   satWarm, 1.0f);

    EXPECT_LE (highest, 4.0f);
    EXPECT_GE (lowest, 0.25f);
    EXPECT_LT (rmsOf (silenceL, 96000 - 4800, 4800), 1e-6);
    EXPECT_TRUE (std::all_of (silenceL.begin(), silenceL.end(), [] (float v) { return std::isfinite (v); }));
}

TEST (Saturator, DcBlockerRemovesOffset)
{
    // An input with a DC offset through the asymmetric curve: shaped without a blocker the output's mean is
    // far from zero; through the saturator it is gone.
    const float driveDb = 12.0f;
    Saturator s;
    auto left = sine (1000.0, 0.3, 96000, 0.2);
    const auto input = left;

    run (prepared (s, 1), left, nullptr, driveDb, satTube, 1.0f);

    double shapedMean = 0.0;
    for (int i = 0; i < 48; ++i)
        shapedMean += saturationCurve (satTube, driveGain (driveDb) * input[(size_t) i]) / driveNorm (driveDb) / 48.0;

    EXPECT_GT (std::abs (shapedMean), 0.05);
    EXPECT_LT (std::abs (meanOf (left, 96000 - 4800, 4800)), 1e-4);
    EXPECT_GT (rmsOf (left, 96000 - 4800, 4800), 0.1);
}

// Mixing dry and wet before the blocker and the gain: the ratio of the 3rd harmonic to the fundamental
// does not depend on the auto gain and follows from the curve's Fourier coefficients.
class SaturatorMix : public ::testing::TestWithParam<float>
{
};

TEST_P (SaturatorMix, BlendsDryAndShapedSignal)
{
    const float mix = GetParam();
    const double amplitude = 0.5, driveDb = 12.0;
    Saturator s;
    auto left = sine (1000.0, amplitude, 96000), right = left;

    run (prepared (s), left, &right, (float) driveDb, satWarm, mix);

    const double fundamental = (1.0 - mix) * amplitude + mix * curveHarmonic (satWarm, driveDb, amplitude, 1);
    const double third = mix * std::abs (curveHarmonic (satWarm, driveDb, amplitude, 3));
    const int from = 96000 - 4800;
    const double measured = amplitudeAt (left, from, 4800, 3000.0) / amplitudeAt (left, from, 4800, 1000.0);

    EXPECT_NEAR (measured, third / fundamental, 1e-4 + 0.01 * third / fundamental);
}

INSTANTIATE_TEST_SUITE_P (Amounts, SaturatorMix, ::testing::Values (0.0f, 0.25f, 0.5f, 1.0f));

TEST (Saturator, MonoCallMatchesStereoWithEqualChannels)
{
    // A mono chunk on a stereo oversampler, a mono oversampler and a stereo call with equal channels all
    // give the same signal.
    const auto input = sine (700.0, 0.7, 20000);

    Saturator stereo, stereoForMono, mono;
    auto l = input, r = input, monoOnStereo = input, monoOnly = input;
    run (prepared (stereo), l, &r, 18.0f, satTube, 0.7f);
    run (prepared (stereoForMono), monoOnStereo, nullptr, 18.0f, satTube, 0.7f);
    run (prepared (mono, 1), monoOnly, nullptr, 18.0f, satTube, 0.7f);

    EXPECT_EQ (monoOnStereo, l);
    EXPECT_EQ (monoOnly, l);
    EXPECT_EQ (r, l);
}

TEST (Saturator, ResetAndLongCallsMatchAFreshRun)
{
    const auto input = sine (440.0, 0.6, 6000);

    Saturator fresh;
    auto expected = input;
    run (prepared (fresh), expected, nullptr, 20.0f, satCrystal, 0.8f);

    // Reset after other material restores every state (filters, blocker, powers, gain).
    Saturator reused;
    auto other = sine (3000.0, 0.9, 7000);
    run (prepared (reused), other, nullptr, 30.0f, satTube, 1.0f);
    reused.reset();
    auto afterReset = input;
    run (reused, afterReset, nullptr, 20.0f, satCrystal, 0.8f);
    EXPECT_EQ (afterReset, expected);

    // A call longer than the oversampler's block is split, not cut short.
    Saturator longCall;
    auto oneCall = input;
    prepared (longCall).process (oneCall.data(), nullptr, (int) oneCall.size(), 20.0f, satCrystal, 0.8f);
    EXPECT_EQ (oneCall, expected);

    // Preparing again starts from rest as well.
    prepared (reused);
    auto afterPrepare = input;
    run (reused, afterPrepare, nullptr, 20.0f, satCrystal, 0.8f);
    EXPECT_EQ (afterPrepare, expected);
}

// The automatic gain compares input and output power sample by sample, so how the host cuts the
// audio into calls changes nothing: an onset gives the same output in calls of any size.
TEST (Saturator, OutputDoesNotDependOnTheCallSizes)
{
    const int length = 48000;
    std::vector<float> input ((size_t) length, 0.0f);
    const auto tone = sine (220.0, 0.5, length - 4800);
    std::copy (tone.begin(), tone.end(), input.begin() + 4800);

    auto render = [&] (int callSize)
    {
        Saturator s;
        prepared (s);
        auto left = input, right = input;
        for (int offset = 0; offset < length; offset += callSize)
            s.process (left.data() + offset, right.data() + offset, std::min (callSize, length - offset), 24.0f,
                       satWarm, 1.0f);
        return left;
    };

    const auto reference = render (512);
    for (int callSize : { 1, 7, 100, 511 })
        EXPECT_EQ (render (callSize), reference) << "calls of " << callSize;
}
