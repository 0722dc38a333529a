#include <benchmark/benchmark.h>

#include "dsp/EqBand.h"

#include <array>
#include <random>
#include <vector>

// Eight equaliser bands on one second of stereo 48 kHz audio in chunks of 512, as the channel
// strip runs them. The counter "cpu_share" is the processing time per second of audio, that is
// the share of one core the bands need.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int chunk = 512;
constexpr int numBands = 8;
const float bandFreqs[numBands] = { 60, 150, 400, 900, 2000, 4500, 9000, 15000 };

struct Setup
{
    std::array<EqBand, numBands> bands;
    std::array<EqBandParams, numBands> params;
    std::vector<float> left, right;

    Setup()
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        left.resize ((size_t) sampleRate);
        right.resize ((size_t) sampleRate);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = noise (rng);
            right[i] = noise (rng);
        }

        for (auto& b : bands)
            b.prepare (sampleRate);
    }

    // One second of audio; `automate` moves every band's frequency each chunk so that all bands
    // keep gliding and designing.
    void runSecond (bool automate)
    {
        const int n = (int) left.size();
        for (int o = 0, c = 0; o < n; o += chunk, ++c)
        {
            float* ch[2] = { left.data() + o, right.data() + o };
            const int count = std::min (chunk, n - o);

            for (int b = 0; b < numBands; ++b)
            {
                bands[(size_t) b].target = params[(size_t) b];
                if (automate)
                    bands[(size_t) b].target.freq *= (c & 1) ? 1.5f : 0.75f;
                bands[(size_t) b].process (ch, 2, count);
            }
        }
    }
};

void report (benchmark::State& state)
{
    state.counters["cpu_share"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate
                                                               | benchmark::Counter::kInvert);
}

void configureCuts (Setup& s)
{
    for (int b = 0; b < numBands; ++b)
    {
        auto& p = s.params[(size_t) b];
        p.active = true;
        p.type = b < numBands / 2 ? eqLowCut : eqHighCut;
        p.slope = kNumEqSlopes - 1; // 48 dB per octave: four sections
        p.freq = bandFreqs[b];
        p.q = 2.0f;
    }
}

void configureDynamicBells (Setup& s)
{
    for (int b = 0; b < numBands; ++b)
    {
        auto& p = s.params[(size_t) b];
        p.active = true;
        p.type = eqBell;
        p.freq = bandFreqs[b];
        p.gain = 3.0f;
        p.q = 1.5f;
        p.range = -30.0f;   // never reached, so the gain follows the level all the time
        p.thresh = -60.0f;
        p.attack = 1.0f;
        p.release = 40.0f;
    }
}

void BM_EqEightCuts48dB (benchmark::State& state)
{
    Setup s;
    configureCuts (s);
    for (auto _ : state)
    {
        s.runSecond (false);
        benchmark::DoNotOptimize (s.left.data());
    }
    report (state);
}

void BM_EqEightDynamicBells (benchmark::State& state)
{
    Setup s;
    configureDynamicBells (s);
    for (auto _ : state)
    {
        s.runSecond (false);
        benchmark::DoNotOptimize (s.left.data());
    }
    report (state);
}

// The worst case: every band glides all the time, so every sub-block designs new coefficients.
void BM_EqEightDynamicBellsAutomated (benchmark::State& state)
{
    Setup s;
    configureDynamicBells (s);
    for (auto _ : state)
    {
        s.runSecond (true);
        benchmark::DoNotOptimize (s.left.data());
    }
    report (state);
}

void BM_EqEightCuts48dBAutomated (benchmark::State& state)
{
    Setup s;
    configureCuts (s);
    for (auto _ : state)
    {
        s.runSecond (true);
        benchmark::DoNotOptimize (s.left.data());
    }
    report (state);
}
} // namespace

BENCHMARK (BM_EqEightCuts48dB)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqEightCuts48dBAutomated)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqEightDynamicBells)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqEightDynamicBellsAutomated)->Unit (benchmark::kMillisecond);
