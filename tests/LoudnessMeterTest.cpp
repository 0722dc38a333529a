#include <gtest/gtest.h>

#include "dsp/LoudnessMeter.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
// One step of a test programme: a 1 kHz sine at a peak level in dBFS (per channel) for some seconds.
struct ToneSegment
{
    double dbfs;
    double seconds;
};

// Feeds a 1 kHz tone whose level changes by segments (the phase runs on) in chunks of 512, from a table
// of whole periods so that long programmes stay cheap.
class ToneFeeder
{
public:
    explicit ToneFeeder (double sampleRate) : rate (sampleRate)
    {
        const int period = (int) sampleRate / std::gcd ((int) sampleRate, 1000);
        table.resize ((size_t) period);
        for (int i = 0; i < period; ++i)
            table[(size_t) i] = std::sin (6.283185307179586 * 1000.0 * i / sampleRate);
    }

    void feed (LoudnessMeter& meter, const std::vector<ToneSegment>& segments, bool stereo = true)
    {
        for (const auto& segment : segments)
            feedSamples (meter, segment.dbfs, (long) std::lround (segment.seconds * rate), stereo);
    }

    void feedSamples (LoudnessMeter& meter, double dbfs, long count, bool stereo = true)
    {
        const double amplitude = std::pow (10.0, dbfs / 20.0);
        float buffer[512];

        while (count > 0)
        {
            const int n = (int) std::min (count, 512L);
            for (int i = 0; i < n; ++i, position = (position + 1) % table.size())
                buffer[i] = (float) (amplitude * table[position]);

            meter.process (buffer, stereo ? buffer : nullptr, n);
            count -= n;
        }
    }

private:
    double rate;
    std::vector<double> table;
    size_t position = 0;
};

LoudnessMeter preparedMeter (double sampleRate)
{
    LoudnessMeter meter;
    meter.prepare (sampleRate);
    return meter;
}
} // namespace

TEST (LoudnessMeter, KWeightingMatchesStandardTableAt48k)
{
    const auto meter = preparedMeter (48000.0);
    const auto& shelf = meter.getShelf();
    const auto& highpass = meter.getHighpass();

    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-12);

    EXPECT_EQ (highpass.b0, 1.0);
    EXPECT_EQ (highpass.b1, -2.0);
    EXPECT_EQ (highpass.b2, 1.0);
    EXPECT_NEAR (highpass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR (highpass.a2, 0.99007225036621, 1e-12);
}

TEST (LoudnessMeter, BlockIsOneTenthOfASecond)
{
    for (auto [rate, size] : { std::pair { 48000.0, 4800 }, { 44100.0, 4410 }, { 22050.0, 2205 }, { 96000.0, 9600 } })
        EXPECT_EQ (preparedMeter (rate).getBlockSize(), size) << rate;

    EXPECT_EQ (LoudnessMeter().getBlockSize(), 4800);
}

struct LoudnessCase
{
    const char* name;
    double sampleRate;
    std::vector<ToneSegment> programme;
    double expectedLufs;
};

void PrintTo (const LoudnessCase& c, std::ostream* os) { *os << c.name << " at " << c.sampleRate; }

class LoudnessProgrammes : public ::testing::TestWithParam<LoudnessCase>
{
};

// Stereo 1 kHz tones whose loudness is known: a sine of peak level X dBFS in both channels reads X LUFS.
// Steady tones check all three readings; tone sequences check the absolute and relative gates.
TEST_P (LoudnessProgrammes, ReadsKnownLoudness)
{
    const auto& c = GetParam();
    auto meter = preparedMeter (c.sampleRate);
    ToneFeeder (c.sampleRate).feed (meter, c.programme);

    meter.updateIntegrated();
    EXPECT_NEAR (meter.getIntegrated(), c.expectedLufs, 0.1);

    if (c.programme.size() == 1)
    {
        EXPECT_NEAR (meter.getMomentary(), c.expectedLufs, 0.1);
        EXPECT_NEAR (meter.getShortTerm(), c.expectedLufs, 0.1);
    }
}

std::vector<LoudnessCase> loudnessCases()
{
    std::vector<LoudnessCase> cases;
    for (double rate : { 44100.0, 48000.0 })
    {
        cases.push_back ({ "steady -23", rate, { { -23.0, 6.0 } }, -23.0 });
        cases.push_back ({ "steady -33", rate, { { -33.0, 6.0 } }, -33.0 });
        cases.push_back ({ "relative gate", rate, { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0 });
        cases.push_back ({ "both gates", rate,
                           { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } },
                           -23.0 });
        cases.push_back ({ "level steps", rate, { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0 });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (ReferenceTones, LoudnessProgrammes, ::testing::ValuesIn (loudnessCases()));

TEST (LoudnessMeter, MonoInputCountsOneChannel)
{
    auto meter = preparedMeter (48000.0);
    ToneFeeder (48000.0).feed (meter, { { -23.0, 4.0 } }, false);

    EXPECT_NEAR (meter.getMomentary(), -23.0 - 10.0 * std::log10 (2.0), 0.1);
    EXPECT_NEAR (meter.getShortTerm(), -23.0 - 10.0 * std::log10 (2.0), 0.1);
}

TEST (LoudnessMeter, QuietSignalsGiveNoIntegratedReading)
{
    auto silent = preparedMeter (48000.0);
    std::vector<float> zeros (48000, 0.0f);
    silent.process (zeros.data(), zeros.data(), (int) zeros.size());
    silent.updateIntegrated();

    EXPECT_EQ (silent.getMomentary(), -120.0f);
    EXPECT_EQ (silent.getShortTerm(), -120.0f);
    EXPECT_EQ (silent.getIntegrated(), -120.0f);
    EXPECT_EQ (silent.getGatedCount(), 0);

    // Below the absolute gate: measured, but never part of the integrated loudness.
    auto quiet = preparedMeter (48000.0);
    ToneFeeder (48000.0).feed (quiet, { { -75.0, 4.0 } });
    quiet.updateIntegrated();

    EXPECT_NEAR (quiet.getMomentary(), -75.0, 0.1);
    EXPECT_EQ (quiet.getIntegrated(), -120.0f);
    EXPECT_EQ (quiet.getGatedCount(), 0);
}

TEST (LoudnessMeter, WindowsCountMissingBlocksAsSilence)
{
    // Until 4 (or 30) blocks exist the windows average over their full length, so the readings climb by
    // 10 log10 (k / 4) and 10 log10 (k / 30) towards the steady value.
    auto meter = preparedMeter (48000.0);
    ToneFeeder feeder (48000.0);
    std::vector<float> momentary, shortTerm;

    for (int block = 1; block <= 30; ++block)
    {
        feeder.feedSamples (meter, -23.0, 4800);
        ASSERT_EQ (meter.getBlockCount(), block);
        momentary.push_back (meter.getMomentary());
        shortTerm.push_back (meter.getShortTerm());
    }

    const double steady = shortTerm.back();
    EXPECT_NEAR (steady, -23.0, 0.05);

    for (int k = 1; k <= 30; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (momentary[(size_t) k - 1], steady + 10.0 * std::log10 (std::min (k, 4) / 4.0), 0.02);
        EXPECT_NEAR (shortTerm[(size_t) k - 1], steady + 10.0 * std::log10 (k / 30.0), 0.02);
    }
}

TEST (LoudnessMeter, IntegratedFollowsEveryFifthGatedBlock)
{
    // Four blocks at -20 LUFS give the first gated block, computed at once; then the level drops. Blocks
    // 5 to 8 (gated 2..5) leave the reading alone, block 9 (gated 6) recomputes it.
    auto meter = preparedMeter (48000.0);
    ToneFeeder feeder (48000.0);

    feeder.feedSamples (meter, -20.0, 4 * 4800);
    ASSERT_EQ (meter.getGatedCount(), 1);
    const float first = meter.getIntegrated();
    EXPECT_NEAR (first, -20.0, 0.1);

    for (int block = 5; block <= 8; ++block)
    {
        feeder.feedSamples (meter, -30.0, 4800);
        EXPECT_EQ (meter.getIntegrated(), first) << block;
    }

    feeder.feedSamples (meter, -30.0, 4800);
    ASSERT_EQ (meter.getGatedCount(), 6);
    EXPECT_LT (meter.getIntegrated(), first - 1.0f);
}

TEST (LoudnessMeter, VeryLoudSignalLandsInTopBin)
{
    // +10 LUFS lies above the histogram's range: it counts in the last bin, whose centre is +5.95 LUFS.
    auto meter = preparedMeter (48000.0);
    ToneFeeder (48000.0).feed (meter, { { 10.0, 2.0 } });
    meter.updateIntegrated();

    EXPECT_NEAR (meter.getMomentary(), 10.0, 0.1);
    EXPECT_NEAR (meter.getIntegrated(), 5.95, 0.01);
}

TEST (LoudnessMeter, ResetStartsANewMeasurement)
{
    auto meter = preparedMeter (44100.0);
    ToneFeeder feeder (44100.0);
    feeder.feed (meter, { { -20.0, 2.0 } });
    meter.reset();

    EXPECT_EQ (meter.getMomentary(), -120.0f);
    EXPECT_EQ (meter.getIntegrated(), -120.0f);
    EXPECT_EQ (meter.getBlockCount(), 0);
    EXPECT_EQ (meter.getBlockSize(), 4410);

    feeder.feed (meter, { { -30.0, 4.0 } });
    meter.updateIntegrated();
    EXPECT_NEAR (meter.getIntegrated(), -30.0, 0.1);
    EXPECT_NEAR (meter.getShortTerm(), -30.0, 0.1);
}
