#include "AnalysisTestHelpers.h"
#include "dsp/Unmask.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <random>

using namespace analysis_test;

namespace
{
constexpr double detectorK = 1.0 / 2.9;

// Power envelope with 5 ms rise and 120 ms fall, fed by a steady sine of amplitude 1 through a
// filter: the level it settles at in units of the squared amplitude. Solved as the balance of
// rise and fall over one period, independently of the detector's code.
double settledSineEnvelope (double sampleRate)
{
    const double rise = 1.0 - std::exp (-1.0 / (0.005 * sampleRate));
    const double fall = 1.0 - std::exp (-1.0 / (0.12 * sampleRate));
    const int steps = 20000;
    auto balance = [&] (double u)
    {
        double up = 0.0, down = 0.0;
        for (int i = 0; i < steps; ++i)
        {
            const double s = std::pow (std::sin (pi * (i + 0.5) / steps), 2.0);
            (s > u ? up : down) += std::abs (s - u);
        }
        return rise * up - fall * down;
    };

    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i)
        (balance (0.5 * (lo + hi)) > 0.0 ? lo : hi) = 0.5 * (lo + hi);
    return lo;
}

// Power gain of a -6 dB peaking bell with Q 2 at f, from its analog prototype, bilinear mapped.
double bellPowerGain (double f, double fc, double sampleRate)
{
    const double A = std::pow (10.0, -6.0 / 40.0);
    const double k = 1.0 / (A * 2.0);
    const double w = std::tan (pi * f / sampleRate) / std::tan (pi * fc / sampleRate);
    const double re = (1.0 - w * w) * (1.0 - w * w);
    return (re + std::pow (k * A * A * w, 2.0)) / (re + std::pow (k * w, 2.0));
}

std::vector<float> flatTarget (float levelDb)
{
    return std::vector<float> ((size_t) kNumMaskingBands, levelDb);
}

// Feeds a continuous signal (the same on both channels, or mono) through an UnmaskProcessor in
// chunks of 512 samples, as the channel strip does.
class Feeder
{
public:
    Feeder (UnmaskProcessor& p, std::function<float (int64_t)> source, bool stereoSignal = true)
        : unmask (p), signal (std::move (source)), stereo (stereoSignal) {}

    // Returns the left output; the input of the same samples is kept in lastInput.
    std::vector<float> run (int numSamples, const float* target, const UnmaskSettings& s, bool apply = true)
    {
        std::vector<float> left ((size_t) numSamples), right ((size_t) numSamples);
        for (int n = 0; n < numSamples; ++n)
            left[(size_t) n] = right[(size_t) n] = signal (position + n);
        lastInput = left;

        for (int start = 0; start < numSamples; start += 512)
        {
            const int len = std::min (512, numSamples - start);
            unmask.process (left.data() + start, stereo ? right.data() + start : nullptr, len, target, s, apply);
        }

        if (stereo)
            EXPECT_EQ (left, right);

        position += numSamples;
        return left;
    }

    std::vector<float> lastInput;

private:
    UnmaskProcessor& unmask;
    std::function<float (int64_t)> signal;
    bool stereo;
    int64_t position = 0;
};

std::function<float (int64_t)> sineSource (double freqHz, double amplitude, double sampleRate)
{
    return [=] (int64_t n) { return (float) (amplitude * std::sin (2.0 * pi * freqHz * (double) n / sampleRate)); };
}

std::function<float (int64_t)> noiseSource (float rms)
{
    auto buffer = std::make_shared<std::vector<float>> (1 << 18);
    std::mt19937 rng (99);
    std::normal_distribution<float> d (0.0f, rms);
    for (auto& s : *buffer)
        s = d (rng);
    return [buffer] (int64_t n) { return (*buffer)[(size_t) (n % (int64_t) buffer->size())]; };
}

double rmsDb (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return toDb (sum / (double) (v.size() - from));
}

std::vector<int> cutBands (const UnmaskProcessor& u)
{
    std::vector<int> bands;
    for (int i = 0; i < kNumMaskingBands; ++i)
        if (u.getCutDb (i) < -0.02f)
            bands.push_back (i);
    return bands;
}
} // namespace

TEST (MaskingGrid, CentresAreHalfOctavesFrom62Hz)
{
    const struct { int band; double hz; } table[] = {
        { 0, 62.5 }, { 1, 88.388 }, { 2, 125.0 }, { 3, 176.777 }, { 8, 1000.0 }, { 9, 1414.214 }, { 15, 11313.708 },
    };
    for (const auto& row : table)
        EXPECT_NEAR (maskingBandCentreHz (row.band), row.hz, 0.001) << "band " << row.band;
}

//==============================================================================
class BandEnergyDetectorSine : public ::testing::TestWithParam<std::tuple<int, double>> {};

TEST_P (BandEnergyDetectorSine, SettlesAtTheEnvelopeOfItsBandOutput)
{
    const double fs = 48000.0;
    const auto [band, amplitude] = GetParam();
    const double f = maskingBandCentreHz (band);
    const auto sine = makeSine (f, amplitude, fs, 48000);

    BandEnergyDetector d;
    d.prepare (fs);

    // Average the envelope over the second half to look through its ripple.
    double sum[kNumMaskingBands] {};
    for (int n = 0; n < (int) sine.size(); ++n)
    {
        d.process (&sine[(size_t) n], &sine[(size_t) n], 1);
        if (n >= 24000)
            for (int i = 0; i < kNumMaskingBands; ++i)
                sum[i] += d.getEnergy (i);
    }

    const double settled = settledSineEnvelope (fs);
    const double own = sum[band] / 24000.0;
    EXPECT_NEAR (toDb (own), toDb (settled * amplitude * amplitude), 0.1);

    for (int i : { band - 1, band + 1 })
        EXPECT_NEAR (toDb (sum[i] / 24000.0) - toDb (own), toDb (bandPassPowerGain (f, maskingBandCentreHz (i), detectorK, fs)), 0.15)
            << "band " << i;

    // The level adds 3 dB to the mean square, so it lands a little above the sine's peak level.
    EXPECT_NEAR (d.getLevelDb (band), 20.0 * std::log10 (amplitude) + toDb (settled) + 3.0, 0.3);
}

INSTANTIATE_TEST_SUITE_P (Bands, BandEnergyDetectorSine,
                          ::testing::Combine (::testing::Values (4, 8, 10), ::testing::Values (1.0, 0.1)));

TEST (BandEnergyDetector, SilenceAndCancellingChannelsReadTheFloor)
{
    const auto sine = makeSine (1000.0, 0.5, 48000.0, 4800);
    auto inverted = sine;
    for (auto& s : inverted)
        s = -s;

    BandEnergyDetector d;
    d.prepare (48000.0);
    d.process (sine.data(), inverted.data(), (int) sine.size());
    for (int i = 0; i < kNumMaskingBands; ++i)
        EXPECT_FLOAT_EQ (d.getLevelDb (i), -117.0f);
}

//==============================================================================
TEST (UnmaskProcessor, InteractionMatrixIsTheSixDecibelBellsShare)
{
    const double fs = 48000.0;
    UnmaskProcessor u;
    u.prepare (fs);

    for (int c = 0; c < kNumMaskingBands; ++c)
    {
        EXPECT_NEAR (u.getInteraction (c, c), 1.0, 1e-4);

        for (int i = std::max (0, c - 2); i <= std::min (kNumMaskingBands - 1, c + 2); ++i)
        {
            const double expected = -toDb (bellPowerGain (maskingBandCentreHz (i), maskingBandCentreHz (c), fs)) / 6.0;
            EXPECT_NEAR (u.getInteraction (i, c), expected, 1e-4) << i << ", " << c;
        }
    }
}

struct CutCase
{
    float sensitivity, amountDb, trimDb, targetOffsetDb, expectedCutDb;
};

class UnmaskCutDepth : public ::testing::TestWithParam<CutCase> {};

// Own: a 4 kHz sine (band 12). The target sits targetOffsetDb from our own level in that band.
TEST_P (UnmaskCutDepth, CutIsHalfTheExcessAtMostTheAmountAndTheSignalFollows)
{
    const auto c = GetParam();
    const double fs = 48000.0;
    UnmaskProcessor u;
    u.prepare (fs);
    Feeder feed (u, sineSource (4000.0, 0.5, fs));

    UnmaskSettings s;
    s.sensitivity = c.sensitivity;
    s.amountDb = c.amountDb;
    s.trimDb = c.trimDb;
    feed.run (24000, nullptr, s);

    auto target = flatTarget (-120.0f);
    target[12] = u.getOwnDb (12) - c.trimDb + c.targetOffsetDb;
    const auto out = feed.run (96000, target.data(), s);

    for (int i = 0; i < kNumMaskingBands; ++i)
        EXPECT_NEAR (u.getCutDb (i), i == 12 ? c.expectedCutDb : 0.0f, 0.1) << "band " << i;

    EXPECT_NEAR (rmsDb (out, 48000) - rmsDb (feed.lastInput, 48000), c.expectedCutDb, 0.15);
}

INSTANTIATE_TEST_SUITE_P (Cases, UnmaskCutDepth, ::testing::Values (
    CutCase { 0.0f, 6.0f, 0.0f, -10.0f, -5.0f },   // 10 dB over the target: half of it
    CutCase { 0.0f, 3.0f, 0.0f, -10.0f, -3.0f },   // ... limited by the amount
    CutCase { 0.0f, 0.0f, 0.0f, -10.0f, 0.0f },
    CutCase { 0.0f, 12.0f, 0.0f, 1.0f, 0.0f },     // quieter than the target: no cut at sensitivity 0
    CutCase { 1.0f, 12.0f, 0.0f, 10.0f, -5.0f },   // full sensitivity allows 20 dB below the target
    CutCase { 0.5f, 12.0f, 0.0f, 5.0f, -2.5f },
    CutCase { 0.0f, 12.0f, 6.0f, -4.0f, -5.0f })); // the trim raises our level as the target hears it

struct RangeCase
{
    double sampleRate;
    float lowHz, highHz;
    std::vector<int> cutBands;
};

class UnmaskRange : public ::testing::TestWithParam<RangeCase> {};

// Own: white noise; the target 5 dB below us everywhere: every allowed band is cut by the full
// amount, however the noise's band levels wander.
TEST_P (UnmaskRange, OnlyBandsInsideTheRangeAndBelowNyquistAreCut)
{
    const auto c = GetParam();
    UnmaskProcessor u;
    u.prepare (c.sampleRate);
    Feeder feed (u, noiseSource (0.1f));

    UnmaskSettings s;
    s.sensitivity = 1.0f;
    s.amountDb = 6.0f;
    s.lowHz = c.lowHz;
    s.highHz = c.highHz;
    feed.run ((int) c.sampleRate / 2, nullptr, s);

    std::vector<float> target ((size_t) kNumMaskingBands);
    for (int i = 0; i < kNumMaskingBands; ++i)
        target[(size_t) i] = u.getOwnDb (i) - 5.0f;
    feed.run ((int) c.sampleRate, target.data(), s);

    EXPECT_EQ (cutBands (u), c.cutBands);
    for (int i : c.cutBands)
        EXPECT_NEAR (u.getCutDb (i), -6.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Cases, UnmaskRange, ::testing::Values (
    RangeCase { 48000.0, 1000.0f, 4000.0f, { 8, 9, 10, 11, 12 } },
    RangeCase { 48000.0, 1000.0f, 1000.0f, { 8 } },
    RangeCase { 48000.0, 5000.0f, 1000.0f, {} },
    RangeCase { 48000.0, 40.0f, 16000.0f, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
    RangeCase { 16000.0, 40.0f, 16000.0f, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 } })); // 0.45 fs = 7.2 kHz

TEST (UnmaskProcessor, TargetCountsOnlyAboveMinus65AndWithin30DbOfItsLoudestBand)
{
    UnmaskProcessor u;
    u.prepare (48000.0);
    Feeder feed (u, noiseSource (0.1f));

    UnmaskSettings s;
    s.sensitivity = 1.0f;
    s.lowHz = 40.0f;
    s.highHz = 16000.0f;

    auto quiet = flatTarget (-60.0f);
    quiet[3] = -66.0f; // within 30 dB of the loudest band, but not above -65
    feed.run (48000, quiet.data(), s);
    EXPECT_EQ (cutBands (u).size(), 15u);
    EXPECT_EQ (u.getCutDb (3), 0.0f);

    auto loud = flatTarget (-30.0f);
    loud[6] = -61.0f; // 31 dB below the loudest band
    loud[7] = -59.0f; // 29 dB below
    feed.run (96000, loud.data(), s);
    EXPECT_GT (u.getCutDb (6), -0.02f);
    EXPECT_NEAR (u.getCutDb (7), -6.0f, 0.01f);
    EXPECT_EQ (cutBands (u).size(), 15u);
}

TEST (UnmaskProcessor, AdjacentCutsCombineToAboutTheWantedDepth)
{
    const double fs = 48000.0;
    const double freqs[] = { maskingBandCentreHz (8), maskingBandCentreHz (9), maskingBandCentreHz (10) };
    UnmaskProcessor u;
    u.prepare (fs);
    Feeder feed (u, [&] (int64_t n) {
        double x = 0.0;
        for (double f : freqs)
            x += 0.2 * std::sin (2.0 * pi * f * (double) n / fs);
        return (float) x;
    });

    UnmaskSettings s;
    s.sensitivity = 1.0f;
    auto target = flatTarget (-120.0f);
    target[8] = target[9] = target[10] = -10.0f;
    const auto out = feed.run (3 * 48000, target.data(), s);

    // Hann-windowed DFT over the last second: the gain of each tone through the bells.
    auto amplitude = [&] (const std::vector<float>& v, double f)
    {
        std::complex<double> acc;
        const size_t from = v.size() - 48000;
        for (size_t n = 0; n < 48000; ++n)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) n / 48000.0);
            acc += w * (double) v[from + n] * std::polar (1.0, -2.0 * pi * f * (double) (from + n) / fs);
        }
        return std::abs (acc);
    };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (u.getCutDb (8 + i), -6.0f, 0.01f);
        const double gainDb = 20.0 * std::log10 (amplitude (out, freqs[i]) / amplitude (feed.lastInput, freqs[i]));
        EXPECT_NEAR (gainDb, -6.0, 1.0) << "band " << 8 + i;
    }
}

TEST (UnmaskProcessor, CutsFollowTheSpeedAndReleaseFourTimesSlower)
{
    const double fs = 48000.0;

    for (float speedMs : { 5.0f, 60.0f, 200.0f })
    {
        UnmaskProcessor u;
        u.prepare (fs);
        Feeder feed (u, sineSource (4000.0, 0.5, fs));

        UnmaskSettings s;
        s.speedMs = speedMs;
        s.sensitivity = 1.0f;
        s.amountDb = 6.0f;
        feed.run (24000, nullptr, s);

        // Far enough over the target that the wanted cut is the full amount from the first block.
        auto target = flatTarget (-120.0f);
        target[12] = u.getOwnDb (12);

        const int attackSamples = 32 * (int) std::lround (speedMs * 0.001 * fs / 32.0);
        feed.run (attackSamples, target.data(), s);
        const double attackSeconds = attackSamples / fs;
        EXPECT_NEAR (u.getCutDb (12), -6.0 * (1.0 - std::exp (-attackSeconds / (speedMs * 0.001))), 0.01) << speedMs;

        feed.run (96000 * 2, target.data(), s);
        const float settled = u.getCutDb (12);
        EXPECT_NEAR (settled, -6.0f, 1e-3f);

        const int releaseSamples = 4 * attackSamples;
        feed.run (releaseSamples, nullptr, s);
        EXPECT_NEAR (u.getCutDb (12), settled * std::exp (-(releaseSamples / fs) / (4.0 * speedMs * 0.001)), 0.01) << speedMs;
    }
}

// The host decides the call sizes: the cuts must follow the same path, and the signal come out
// the same, whether the audio arrives sample by sample, in odd sizes or in whole chunks.
TEST (UnmaskProcessor, CutsAndOutputDoNotDependOnTheCallSizes)
{
    const double fs = 48000.0;
    const int total = 24000;
    const auto source = noiseSource (0.1f);
    const auto target = flatTarget (-10.0f);

    UnmaskSettings s;
    s.sensitivity = 1.0f;
    s.speedMs = 50.0f;

    // Runs the signal in calls cycling through `sizes`; after each call, the cut of every band is
    // kept at the position the call ended, so runs can be compared where they both stopped.
    struct Run
    {
        std::vector<float> out;
        std::vector<std::vector<float>> cutsAt; // empty where no call ended
    };
    auto render = [&] (std::vector<int> sizes)
    {
        UnmaskProcessor u;
        u.prepare (fs);
        Run r;
        r.cutsAt.resize ((size_t) total + 1);
        std::vector<float> left ((size_t) total), right ((size_t) total);
        for (int n = 0; n < total; ++n)
            left[(size_t) n] = right[(size_t) n] = source (n);

        for (int pos = 0, call = 0; pos < total; ++call)
        {
            const int len = std::min (sizes[(size_t) call % sizes.size()], total - pos);
            u.process (left.data() + pos, right.data() + pos, len, target.data(), s, true);
            pos += len;
            for (int i = 0; i < kNumMaskingBands; ++i)
                r.cutsAt[(size_t) pos].push_back (u.getCutDb (i));
        }
        EXPECT_EQ (left, right);
        r.out = left;
        return r;
    };

    const auto reference = render ({ 1 });
    EXPECT_LT (reference.cutsAt[(size_t) total][8], -1.0f); // the cuts did move

    for (const auto& sizes : std::vector<std::vector<int>> { { 7 }, { 32 }, { 512 }, { 5, 512, 1, 100, 31 } })
    {
        SCOPED_TRACE (::testing::PrintToString (sizes));
        const auto r = render (sizes);
        for (int pos = 1; pos <= total; ++pos)
            if (! r.cutsAt[(size_t) pos].empty())
                ASSERT_EQ (r.cutsAt[(size_t) pos], reference.cutsAt[(size_t) pos]) << "at " << pos;
        EXPECT_EQ (r.out, reference.out);
    }
}

TEST (UnmaskProcessor, WithoutTargetTheCutsReleaseAndTheSignalPassesUnchanged)
{
    const double fs = 48000.0;
    UnmaskProcessor u;
    u.prepare (fs);
    Feeder feed (u, noiseSource (0.1f));
    UnmaskSettings s;
    s.sensitivity = 1.0f;

    // A fresh processor without a target leaves the signal alone.
    EXPECT_EQ (feed.run (4800, nullptr, s), feed.lastInput);

    const auto target = flatTarget (0.0f);
    feed.run (48000, target.data(), s);
    EXPECT_FALSE (cutBands (u).empty());

    // With apply off the cuts still form but nothing is filtered.
    EXPECT_EQ (feed.run (4800, target.data(), s, false), feed.lastInput);

    feed.run (5 * 48000, nullptr, s);
    EXPECT_TRUE (cutBands (u).empty());
    EXPECT_EQ (feed.run (4800, nullptr, s), feed.lastInput);
}

TEST (UnmaskProcessor, MonoFiltersTheLeftChannelAsStereoFiltersBoth)
{
    const double fs = 48000.0;
    UnmaskProcessor mono, stereo;
    mono.prepare (fs);
    stereo.prepare (fs);
    Feeder monoFeed (mono, noiseSource (0.1f), false);
    Feeder stereoFeed (stereo, noiseSource (0.1f), true);

    UnmaskSettings s;
    const auto target = flatTarget (-10.0f);
    const auto monoOut = monoFeed.run (48000, target.data(), s);
    EXPECT_EQ (monoOut, stereoFeed.run (48000, target.data(), s));
    EXPECT_NE (monoOut, monoFeed.lastInput);
}

TEST (UnmaskProcessor, ResetStartsOverButKeepsTheOwnLevels)
{
    const double fs = 48000.0;
    UnmaskProcessor used, fresh;
    used.prepare (fs);
    fresh.prepare (fs);
    UnmaskSettings s;
    s.sensitivity = 1.0f;
    const auto target = flatTarget (0.0f);

    Feeder usedFeed (used, sineSource (300.0, 0.8, fs));
    usedFeed.run (48000, target.data(), s);
    EXPECT_FALSE (cutBands (used).empty());

    float ownBefore[kNumMaskingBands];
    for (int i = 0; i < kNumMaskingBands; ++i)
        ownBefore[i] = used.getOwnDb (i);

    used.reset();
    for (int i = 0; i < kNumMaskingBands; ++i)
    {
        EXPECT_EQ (used.getCutDb (i), 0.0f);
        EXPECT_EQ (used.getOwnDb (i), ownBefore[i]);
    }

    // From here on it behaves exactly as a freshly prepared processor.
    Feeder a (used, noiseSource (0.1f)), b (fresh, noiseSource (0.1f));
    EXPECT_EQ (a.run (24000, target.data(), s), b.run (24000, target.data(), s));
    for (int i = 0; i < kNumMaskingBands; ++i)
        EXPECT_EQ (used.getCutDb (i), fresh.getCutDb (i));
}

TEST (UnmaskProcessor, NonNumberSettingsKeepTheSignalFinite)
{
    UnmaskProcessor u;
    u.prepare (48000.0);
    Feeder feed (u, noiseSource (0.1f));
    const auto target = flatTarget (0.0f);

    UnmaskSettings s;
    s.sensitivity = 1.0f;
    s.speedMs = std::numeric_limits<float>::quiet_NaN();
    s.amountDb = std::numeric_limits<float>::quiet_NaN();
    for (float x : feed.run (4800, target.data(), s))
        ASSERT_TRUE (std::isfinite (x));

    s.amountDb = 6.0f;
    for (float x : feed.run (48000, target.data(), s))
        ASSERT_TRUE (std::isfinite (x));
    for (int i = 0; i < kNumMaskingBands; ++i)
        EXPECT_TRUE (std::isfinite (u.getCutDb (i)));
}
