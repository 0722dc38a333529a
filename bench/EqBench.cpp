#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/EqBand.h"

#include <array>
#include <random>
#include <vector>

// Eight equaliser bands on one second of stereo 48 kHz audio in chunks of 512, as the channel
// strip runs them, at their most expensive settings.

namespace
{
using namespace bench;
constexpr int numBands = 8;
const float bandFreqs[numBands] = { 60, 150, 400, 900, 2000, 4500, 9000, 15000 };

struct Setup
{
    std::array<EqBand, numBands> bands;
    std::array<EqBandParams, numBands> params;
    std::vector<float> sourceLeft, sourceRight, left, right;

    Setup()
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        sourceLeft.resize ((size_t) sampleRate);
        sourceRight.resize ((size_t) sampleRate);
        for (size_t i = 0; i < sourceLeft.size(); ++i)
        {
            sourceLeft[i] = noise (rng);
            sourceRight[i] = noise (rng);
        }

        for (auto& b : bands)
            b.prepare (sampleRate);
    }

    // One second of audio.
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

// `automate` moves every band's frequency each chunk, so that all bands keep gliding and every
// sub-block designs new coefficients: the worst case.
void BM_EqEightBands (benchmark::State& state, void (*configure) (Setup&), bool automate)
{
    Setup s;
    configure (s);
    juce::ScopedNoDenormals noDenormals; // as the processor runs its chain

    for (auto _ : state)
    {
        state.PauseTiming(); // every iteration filters the same second of noise
        s.left = s.sourceLeft;
        s.right = s.sourceRight;
        state.ResumeTiming();

        s.runSecond (automate);
        benchmark::DoNotOptimize (s.left.data());
    }

    reportSecondsOfAudio (state);
}
} // namespace

BENCHMARK_CAPTURE (BM_EqEightBands, cuts48dB, configureCuts, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EqEightBands, cuts48dBAutomated, configureCuts, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EqEightBands, dynamicBells, configureDynamicBells, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EqEightBands, dynamicBellsAutomated, configureDynamicBells, true)->Unit (benchmark::kMillisecond);
