#include "AnalysisTestHelpers.h"
#include "dsp/ThirdOctaveAnalyzer.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <random>

using namespace analysis_test;

namespace
{
constexpr double bandK = 1.0 / 4.32;

ThirdOctaveAnalyzer::Levels analyse (const std::vector<float>& left, const std::vector<float>* right,
                                     double sampleRate)
{
    ThirdOctaveAnalyzer a;
    a.prepare (sampleRate);
    a.process (left.data(), right != nullptr ? right->data() : nullptr, (int) left.size());
    return a.getLevels();
}

// Periodic pink noise: every FFT bin below Nyquist gets the power 1/f and a random phase, so the
// spectrum is exactly pink and the band powers carry no random scatter.
struct PinkNoise
{
    std::vector<float> samples;
    std::vector<double> binPower; // power of each bin k (k = 0 .. N/2), after scaling
    double binHz = 0.0;
};

PinkNoise makePink (int order, double sampleRate)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    std::mt19937 rng (1234);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * pi);

    PinkNoise pink;
    pink.binHz = sampleRate / size;
    pink.binPower.assign ((size_t) (size / 2 + 1), 0.0);

    for (int k = 1; k < size / 2; ++k)
    {
        const double magnitude = 1.0 / std::sqrt (k * pink.binHz);
        const double p = phase (rng);
        data[(size_t) (2 * k)] = (float) (magnitude * std::cos (p));
        data[(size_t) (2 * k + 1)] = (float) (magnitude * std::sin (p));
        pink.binPower[(size_t) k] = 1.0 / (k * pink.binHz);
    }

    fft.performRealOnlyInverseTransform (data.data());
    pink.samples.assign (data.begin(), data.begin() + size);

    // Scale to a mean square of 0.01 and the bin powers with it, whatever the FFT's own scaling.
    double meanSquare = 0.0;
    for (float s : pink.samples)
        meanSquare += (double) s * s;
    meanSquare /= size;

    double totalBinPower = 0.0;
    for (double p : pink.binPower)
        totalBinPower += p;

    const double gain = std::sqrt (0.01 / meanSquare);
    for (auto& s : pink.samples)
        s = (float) (s * gain);
    for (auto& p : pink.binPower)
        p *= 0.01 / totalBinPower;

    return pink;
}
} // namespace

TEST (ThirdOctaveGrid, CentresFollowThirdOctavesAroundOneKilohertz)
{
    const struct { int band; double hz; double tolerance; } table[] = {
        { 0, 19.686, 0.001 }, { 5, 62.5, 1e-9 }, { 8, 125.0, 1e-9 }, { 11, 250.0, 1e-9 },
        { 14, 500.0, 1e-9 }, { 17, 1000.0, 1e-9 }, { 20, 2000.0, 1e-9 }, { 23, 4000.0, 1e-9 },
        { 26, 8000.0, 1e-9 }, { 29, 16000.0, 1e-9 }, { 30, 20158.737, 0.001 },
    };

    for (const auto& row : table)
        EXPECT_NEAR (thirdOctaveCentreHz (row.band), row.hz, row.tolerance) << "band " << row.band;

    for (int i = 1; i < kNumThirdOctaveBands; ++i)
        EXPECT_NEAR (thirdOctaveCentreHz (i) / thirdOctaveCentreHz (i - 1), std::cbrt (2.0), 1e-12);
}

TEST (ThirdOctaveAnalyzer, BandsWithoutValueReadTheFloor)
{
    ThirdOctaveAnalyzer a;
    a.prepare (48000.0);
    for (float level : a.getLevels())
        EXPECT_EQ (level, -140.0f);

    const float zero = 0.0f;
    a.process (&zero, &zero, 1);
    for (float level : a.getLevels())
        EXPECT_EQ (level, -140.0f);

    // Band 30 (20.2 kHz) lies above 0.45 fs at 44.1 kHz but not at 48 kHz.
    const auto noise = [] {
        std::vector<float> v (48000);
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        for (auto& s : v)
            s = d (rng);
        return v;
    }();

    const auto at44 = analyse (noise, nullptr, 44100.0);
    const auto at48 = analyse (noise, nullptr, 48000.0);
    EXPECT_EQ (at44[30], -140.0f);
    EXPECT_GT (at44[29], -60.0f);
    for (float level : at48)
        EXPECT_GT (level, -60.0f);
}

class ThirdOctaveSine : public ::testing::TestWithParam<int> {};

TEST_P (ThirdOctaveSine, FullScaleSineReadsItsMeanSquareInItsBandAndLessAround)
{
    const double fs = 48000.0;
    const int band = GetParam();
    const double f = thirdOctaveCentreHz (band);
    // Long enough that the band-pass's build-up at the start costs well under 0.1 dB.
    const auto sine = makeSine (f, 1.0, fs, 8 * 48000);
    const auto levels = analyse (sine, &sine, fs);

    EXPECT_NEAR (levels[(size_t) band], toDb (0.5), 0.1);

    for (int i = 0; i < kNumThirdOctaveBands; ++i)
    {
        if (i == band)
            continue;

        EXPECT_LT (levels[(size_t) i], levels[(size_t) band] - 6.0) << "band " << i;

        if (std::abs (i - band) == 1)
            EXPECT_NEAR (levels[(size_t) i], toDb (0.5 * bandPassPowerGain (f, thirdOctaveCentreHz (i), bandK, fs)), 0.1)
                << "band " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Bands, ThirdOctaveSine, ::testing::Values (1, 5, 11, 17, 23, 27));

TEST (ThirdOctaveAnalyzer, PinkNoiseReadsFlat)
{
    const double fs = 48000.0;
    const auto pink = makePink (19, fs);
    const auto levels = analyse (pink.samples, nullptr, fs);

    // Each band against the exact expectation: the pink bins weighted by the band-pass.
    for (int i = 0; i < kNumThirdOctaveBands; ++i)
    {
        double expected = 0.0;
        for (size_t k = 1; k < pink.binPower.size(); ++k)
            expected += pink.binPower[k] * bandPassPowerGain ((double) k * pink.binHz, thirdOctaveCentreHz (i), bandK, fs);

        EXPECT_NEAR (levels[(size_t) i], toDb (expected), 0.15) << "band " << i;
    }

    // Constant-Q bands see equal power from pink noise; the bilinear mapping narrows the bands
    // only towards Nyquist.
    const float reference = levels[17];
    for (int i = 0; i <= 23; ++i)
        EXPECT_NEAR (levels[(size_t) i], reference, 0.4) << "band " << i;
}

TEST (ThirdOctaveAnalyzer, MonoIsTheLeftChannelAndStereoTheMeanOfBoth)
{
    const double fs = 48000.0;
    const auto sine = makeSine (440.0, 0.5, fs, 24000);
    auto inverted = sine;
    for (auto& s : inverted)
        s = -s;

    EXPECT_EQ (analyse (sine, nullptr, fs), analyse (sine, &sine, fs));

    for (float level : analyse (sine, &inverted, fs))
        EXPECT_EQ (level, -140.0f);
}

TEST (ThirdOctaveAnalyzer, AveragesOverEverythingSinceResetWhateverTheChunking)
{
    const double fs = 48000.0;
    const auto loud = makeSine (1000.0, 1.0, fs, 24000);
    const auto quiet = makeSine (1000.0, 0.1, fs, 24000);
    const auto expected = analyse (quiet, nullptr, fs);

    ThirdOctaveAnalyzer a;
    a.prepare (fs);
    a.process (loud.data(), nullptr, (int) loud.size());
    a.reset();

    for (size_t start = 0; start < quiet.size(); start += 512)
        a.process (quiet.data() + start, nullptr, (int) std::min<size_t> (512, quiet.size() - start));

    EXPECT_EQ (a.getLevels(), expected);

    // Without the reset the loud half still counts: half the time at +20 dB gives about +17 dB.
    ThirdOctaveAnalyzer b;
    b.prepare (fs);
    b.process (loud.data(), nullptr, (int) loud.size());
    b.process (quiet.data(), nullptr, (int) quiet.size());
    EXPECT_NEAR (b.getLevels()[17], expected[17] + toDb ((100.0 + 1.0) / 2.0), 0.1);
}
