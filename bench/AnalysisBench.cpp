// Cost of the analysis and Unmask per second of stereo 48 kHz audio, processed in chunks of 512
// as the channel strip does. "realtime" is seconds of audio per second of CPU.
#include "dsp/ThirdOctaveAnalyzer.h"
#include "dsp/Unmask.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int secondSamples = 48000;
constexpr int chunk = 512;

struct StereoSecond
{
    std::vector<float> left, right;

    StereoSecond()
        : left ((size_t) secondSamples), right ((size_t) secondSamples)
    {
        std::mt19937 rng (5);
        std::normal_distribution<float> d (0.0f, 0.1f);
        for (int n = 0; n < secondSamples; ++n)
        {
            left[(size_t) n] = d (rng);
            right[(size_t) n] = 0.7f * left[(size_t) n] + 0.3f * d (rng);
        }
    }
};

const StereoSecond& signal()
{
    static const StereoSecond s;
    return s;
}

template <typename ChunkFn>
void runSecond (ChunkFn&& fn)
{
    juce::ScopedNoDenormals noDenormals; // as the processor runs its chain
    for (int start = 0; start < secondSamples; start += chunk)
        fn (start, std::min (chunk, secondSamples - start));
}

void reportRealtime (benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

// The two pure analysers: the third-octave analyser (while a listening run captures) and the
// masking-band detector (always, on the output).
template <typename Analyser>
void BM_Analyser (benchmark::State& state)
{
    Analyser a;
    a.prepare (sampleRate);
    const auto& s = signal();

    for (auto _ : state)
    {
        runSecond ([&] (int start, int n) { a.process (s.left.data() + start, s.right.data() + start, n); });
        benchmark::DoNotOptimize (a);
    }
    reportRealtime (state);
}
BENCHMARK_TEMPLATE (BM_Analyser, ThirdOctaveAnalyzer)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_Analyser, BandEnergyDetector)->Unit (benchmark::kMillisecond);

// Arg 0: no target (analysis only). Arg 1: a target present in nine bands, cuts moving with the
// noise so the bells are redesigned nearly every 32 samples. Arg 2: all sixteen bands cut.
void BM_UnmaskProcessor (benchmark::State& state)
{
    UnmaskProcessor u;
    u.prepare (sampleRate);
    const auto& s = signal();

    UnmaskSettings settings;
    settings.amountDb = 12.0f;
    settings.lowHz = 40.0f;
    settings.highHz = 16000.0f;

    std::vector<float> target ((size_t) kNumMaskingBands, -120.0f);
    if (state.range (0) == 1)
        for (int i = 4; i <= 12; ++i)
            target[(size_t) i] = -35.0f;
    if (state.range (0) == 2)
        std::fill (target.begin(), target.end(), -35.0f);
    const float* targetLevels = state.range (0) == 0 ? nullptr : target.data();

    std::vector<float> left ((size_t) chunk), right ((size_t) chunk);
    auto processSecond = [&]
    {
        runSecond ([&] (int start, int n)
        {
            std::copy_n (s.left.data() + start, n, left.data());
            std::copy_n (s.right.data() + start, n, right.data());
            u.process (left.data(), right.data(), n, targetLevels, settings, true);
        });
    };

    processSecond(); // let the cuts settle

    for (auto _ : state)
    {
        processSecond();
        benchmark::DoNotOptimize (left.data());
    }

    int bells = 0;
    for (int i = 0; i < kNumMaskingBands; ++i)
        bells += u.getCutDb (i) < -0.02f ? 1 : 0;
    state.counters["bands_cut"] = bells;
    reportRealtime (state);
}
BENCHMARK (BM_UnmaskProcessor)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
} // namespace
