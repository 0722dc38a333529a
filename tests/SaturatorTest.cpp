#include <gtest/gtest.h>

#include "dsp/LoudnessMeter.h"
#include "dsp/Saturator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr int chunk = 512;

std::vector<float> sineAt (double rate, double freq, double amplitude, int length, double offset = 0.0)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (offset + amplitude * std::sin (twoPi * freq * i / rate));
    return x;
}

std::vector<float> sine (double freq, double amplitude, int length, double offset = 0.0)
{
    return sineAt (fs, freq, amplitude, length, offset);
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
// gain w / norm; the auto gain settles where it undoes exactly that gain.
TEST (Saturator, DriveNormalisationSetsSmallSignalGain)
{
    EXPECT_NEAR (driveNorm (6.0), 1.4976, 1e-4);

    for (int mode : { satTape, satWarm, satCrystal })
    {
        for (double driveDb : { 0.0, 6.0, 30.0 })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << ", drive " << driveDb);
            Saturator s;
            auto left = sine (1000.0, 1e-3, 96000);

            run (prepared (s, 1), left, nullptr, (float) driveDb, mode, 1.0f);

            const double smallSignalGain = driveGain (driveDb) / driveNorm (driveDb);
            EXPECT_LT (smallSignalGain, 2.0);
            EXPECT_NEAR (s.getAutoGain() * smallSignalGain, 1.0, 2e-3);
            EXPECT_NEAR (db (rmsOf (left, 96000 - 4800, 4800) / (1e-3 / std::sqrt (2.0))), 0.0, 0.02);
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

//==============================================================================
// The automatic gain on steady signals and after events, at the host rates it meets.
namespace
{
const double hostRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

// Pink noise (white noise through a set of one-pole sections), scaled to the given RMS.
std::vector<float> pinkNoise (double rmsDb, int length)
{
    std::vector<float> x ((size_t) length);
    std::mt19937 rng (7);
    std::normal_distribution<double> white (0.0, 1.0);
    double b[7] = {};
    double sum = 0.0;
    for (auto& v : x)
    {
        const double w = white (rng);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        const double p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        v = (float) p;
        sum += p * p;
    }
    const double scale = std::pow (10.0, rmsDb / 20.0) / std::sqrt (sum / length);
    for (auto& v : x)
        v = (float) (v * scale);
    return x;
}

// Settings that change at given samples (the chain hands them over per chunk).
struct SettingsStep
{
    int at;
    float driveDb;
    int mode;
    float mix;
};

// Runs mono in chunks of 512 with the settings in force at each chunk's start; resets where asked (the
// chain's off path) and records the gain after every chunk, in dB.
std::vector<double> runSteps (Saturator& s, std::vector<float>& x, const std::vector<SettingsStep>& steps,
                              int resetAt = -1)
{
    std::vector<double> gains;
    size_t step = 0;
    for (int offset = 0; offset < (int) x.size(); offset += chunk)
    {
        while (step + 1 < steps.size() && steps[step + 1].at <= offset)
            ++step;
        if (offset == resetAt)
            s.reset();
        const auto& st = steps[step];
        s.process (x.data() + offset, nullptr, std::min (chunk, (int) x.size() - offset), st.driveDb, st.mode, st.mix);
        gains.push_back (db (s.getAutoGain()));
    }
    return gains;
}

// The highest 50 ms RMS level in [from, to), in 5 ms steps, over the level of the last 0.5 s before to.
double worstRiseOverSettled (const std::vector<float>& x, int from, int to, double rate)
{
    const int window = (int) (0.05 * rate), hop = (int) (0.005 * rate), tail = (int) (0.5 * rate);
    const double settled = rmsOf (x, to - tail, tail);
    double worst = -200.0;
    for (int a = from; a + window <= to; a += hop)
        worst = std::max (worst, db (rmsOf (x, a, window) / settled));
    return worst;
}

// Gains (dB, one per chunk) from chunk first on, as they travel to the last: none beyond the range from
// where they start to where they end, that is no overshoot and no swing.
void expectNoOvershoot (const std::vector<double>& gains, size_t first, size_t last, double slackDb = 0.1)
{
    const double lo = std::min (gains[first], gains[last]) - slackDb;
    const double hi = std::max (gains[first], gains[last]) + slackDb;
    for (size_t k = first; k <= last; ++k)
    {
        ASSERT_GE (gains[k], lo) << "chunk " << k;
        ASSERT_LE (gains[k], hi) << "chunk " << k;
    }
}

// A kick: decaying 50 Hz bursts with a falling pitch, 0.3 s long, two per second, silence between.
std::vector<float> kickBursts (double rate, double peakDb, double seconds)
{
    std::vector<float> x ((size_t) std::lround (seconds * rate), 0.0f);
    const double amplitude = std::pow (10.0, peakDb / 20.0);
    const int period = (int) std::lround (0.5 * rate), length = (int) std::lround (0.3 * rate);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const int k = (int) (i % (size_t) period);
        if (k < length)
        {
            const double t = k / rate;
            const double phase = twoPi * (50.0 * t + 1.8 * (1.0 - std::exp (-t / 0.03)));
            x[i] = (float) (amplitude * std::exp (-t / 0.07) * std::sin (phase));
        }
    }
    return x;
}

double integratedLoudness (double rate, const std::vector<float>& x)
{
    LoudnessMeter meter;
    meter.prepare (rate);
    for (size_t offset = 0; offset < x.size(); offset += (size_t) chunk)
        meter.process (x.data() + offset, nullptr, (int) std::min (x.size() - offset, (size_t) chunk));
    meter.updateIntegrated();
    return meter.getIntegrated();
}
} // namespace

// The gain settles where output and input power meet, or at its +12 dB limit; these are the levels it
// settled to before it became a follower. Every combination not listed settled at the input's level
// (pink noise within the wobble a 300 ms average leaves on noise).
TEST (SaturatorAutoGain, SettlesWhereItAlwaysDidOnSteadySignals)
{
    struct Signal { const char* name; std::vector<float> (*make) (double rate, int length); double tolerance; };
    const Signal signals[] = {
        { "1 kHz at -6 dBFS", [] (double r, int n) { return sineAt (r, 1000.0, 0.5, n); }, 0.05 },
        { "80 Hz at -18 dBFS", [] (double r, int n) { return sineAt (r, 80.0, std::pow (10.0, -0.9), n); }, 0.05 },
        { "pink noise at -18 dB RMS", [] (double, int n) { return pinkNoise (-18.0, n); }, 0.2 },
    };
    // 1 kHz at -6 dBFS and 30 dB drive: the shaped signal lacks more than 12 dB, the gain stops at +12 dB.
    const double clampedAt30Db[satNumModes] = { -3.38, -3.48, -3.38, -3.34 };

    for (double rate : hostRates)
    {
        const int length = (int) (3.0 * rate), tail = (int) (2.0 * rate);
        for (const auto& signal : signals)
        {
            const auto input = signal.make (rate, length);
            for (int mode = satTube; mode <= satCrystal; ++mode)
            {
                for (float driveDb : { 0.0f, 6.0f, 12.0f, 18.0f, 24.0f, 30.0f })
                {
                    SCOPED_TRACE (::testing::Message() << rate << " Hz, " << signal.name << ", mode " << mode
                                                       << ", drive " << driveDb);
                    Saturator s;
                    s.prepare (rate, 1);
                    auto output = input;
                    run (s, output, nullptr, driveDb, mode, 1.0f);

                    const bool clamped = signal.name[0] == '1' && driveDb == 30.0f;
                    EXPECT_NEAR (db (rmsOf (output, length - tail, tail) / rmsOf (input, length - tail, tail)),
                                 clamped ? clampedAt30Db[mode] : 0.0, signal.tolerance);
                }
            }
        }
    }
}

// After an onset, a switch-on, or a change of mix or drive the output comes to its level from below or
// within a decibel, and the gain goes to its new value without overshoot: it follows the powers instead of
// correcting itself against its own output. (The first few periods after an onset from silence tilt the
// power ratio one way or the other; from 50 ms on the gain only travels.)
class SaturatorAutoGainEvents : public ::testing::TestWithParam<double>
{
};

TEST_P (SaturatorAutoGainEvents, OutputNeverRisesAboveItsSettledLevel)
{
    const double rate = GetParam();
    const int second = (int) rate;
    const int event = 300 * chunk; // about 3 s at 48 kHz, on a chunk boundary as the chain hands over settings

    struct Case
    {
        const char* name;
        std::vector<float> input;
        std::vector<SettingsStep> steps;
        int resetAt = -1;
    };

    auto silenceThen = [&] (std::vector<float> tone)
    {
        std::vector<float> x ((size_t) event, 0.0f);
        x.insert (x.end(), tone.begin(), tone.end());
        return x;
    };
    const int after = 3 * second;
    const auto loudSine = sineAt (rate, 1000.0, 0.5, event + after);

    const Case cases[] = {
        { "onset, small-signal gain +6 dB", silenceThen (sineAt (rate, 1000.0, 0.005, after)), { { 0, 30.0f, satWarm, 1.0f } } },
        { "onset, soft drive", silenceThen (sineAt (rate, 1000.0, 0.1, after)), { { 0, 6.0f, satTape, 1.0f } } },
        { "onset of a loud low tone", silenceThen (sineAt (rate, 100.0, 0.5, after)), { { 0, 18.0f, satTube, 1.0f } } },
        { "switch-on while playing", sineAt (rate, 200.0, 0.1, event + after), { { 0, 18.0f, satCrystal, 1.0f } }, event },
        { "mix 100 % to 0 % at 30 dB", loudSine, { { 0, 30.0f, satWarm, 1.0f }, { event, 30.0f, satWarm, 0.0f } } },
        { "mix 0 % to 100 % at 30 dB", loudSine, { { 0, 30.0f, satWarm, 0.0f }, { event, 30.0f, satWarm, 1.0f } } },
        { "drive 30 dB to 0 dB", loudSine, { { 0, 30.0f, satWarm, 1.0f }, { event, 0.0f, satWarm, 1.0f } } },
        { "drive 0 dB to 30 dB", loudSine, { { 0, 0.0f, satCrystal, 1.0f }, { event, 30.0f, satCrystal, 1.0f } } },
        { "drive 18 dB to 6 dB, mode and mix", sineAt (rate, 200.0, 0.1, event + after),
          { { 0, 18.0f, satTape, 1.0f }, { event, 6.0f, satTube, 0.6f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << rate << " Hz, " << c.name);
        Saturator s;
        s.prepare (rate, 1);
        auto output = c.input;
        const auto gains = runSteps (s, output, c.steps, c.resetAt);

        const int end = (int) output.size();
        EXPECT_LT (worstRiseOverSettled (output, event, end, rate), 1.0);
        expectNoOvershoot (gains, (size_t) ((event + (int) (0.05 * rate)) / chunk), gains.size() - 1);
        EXPECT_LE (*std::max_element (output.begin() + event, output.end()), 1.0f); // no burst at the seam
    }
}

// A 1 s burst 40 dB above a quiet tone: the gain travels to the burst's value and back without overshoot,
// and the burst itself never comes out louder than it settles. Once the burst is over, the quiet tone
// starts with the gain the burst needed, so it comes back as much louder than it settles as the curve
// squeezed the burst harder than the tone (about 1 dB with the kick's settings, 5 dB at 12 dB drive), and
// that fades as the 300 ms averages forget the burst.
TEST_P (SaturatorAutoGainEvents, BurstAboveTheRestLeavesNoSwing)
{
    const double rate = GetParam();
    const int second = (int) rate;
    const int burstFrom = 2 * second, burstTo = 3 * second, end = 7 * second;
    const int fade = (int) (0.01 * rate);

    auto input = sineAt (rate, 300.0, 0.005, end);
    for (int i = burstFrom; i < burstTo; ++i)
    {
        const double edge = std::min ({ 1.0, (double) (i - burstFrom) / fade, (double) (burstTo - i) / fade });
        input[(size_t) i] *= (float) (1.0 + 99.0 * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge)));
    }

    for (const SettingsStep settings : { SettingsStep { 0, 4.0f, satTape, 0.6f }, SettingsStep { 0, 12.0f, satWarm, 1.0f } })
    {
        SCOPED_TRACE (::testing::Message() << rate << " Hz, drive " << settings.driveDb);
        Saturator s;
        s.prepare (rate, 1);
        auto output = input;
        const auto gains = runSteps (s, output, { settings });

        const size_t burstStart = (size_t) (burstFrom / chunk), burstEnd = (size_t) (burstTo / chunk);
        expectNoOvershoot (gains, burstStart, burstEnd);
        expectNoOvershoot (gains, burstEnd + 1, gains.size() - 1);
        EXPECT_LT (worstRiseOverSettled (output, burstFrom + fade, burstTo - fade, rate), 1.0);
    }
}

// A kick with the track assistant's kick settings: the gain stays put instead of running between its
// limits, and with the mix at 0 the loudness stays the input's.
TEST_P (SaturatorAutoGainEvents, KickKeepsItsGainAndLoudness)
{
    const double rate = GetParam();
    const auto input = kickBursts (rate, -6.0, 8.0);

    for (float mix : { 0.6f, 0.0f })
    {
        SCOPED_TRACE (::testing::Message() << rate << " Hz, mix " << mix);
        Saturator s;
        s.prepare (rate, 1);
        auto output = input;
        const auto gains = runSteps (s, output, { { 0, 4.0f, satTape, mix } });

        const auto settled = gains.begin() + (std::ptrdiff_t) (rate / chunk); // from 1 s on
        const auto [lowest, highest] = std::minmax_element (settled, gains.end());
        EXPECT_LT (*highest - *lowest, 1.0);
        EXPECT_LT (std::abs (*highest), 2.0);
        EXPECT_LT (std::abs (*lowest), 2.0);

        if (mix == 0.0f)
            EXPECT_NEAR (integratedLoudness (rate, output), integratedLoudness (rate, input), 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, SaturatorAutoGainEvents, ::testing::ValuesIn (hostRates));
