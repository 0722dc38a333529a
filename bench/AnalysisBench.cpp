// Cost of the analysis and Unmask per second of stereo 48 kHz audio, processed in chunks of 512
// as the channel strip does. "realtime" is seconds of audio per second of CPU,
// "core_percent" the share of one core.
#include "dsp/ThirdOctaveAnalyzer.h"
#include "dsp/Unmask.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>
#include <vector>

namespace
{
using namespace bench;

const StereoSecond& signal()
{
    static const StereoSecond s ([rng = std::mt19937 (5), d = std::normal_distribution<float> (0.0f, 0.1f)] (int) mutable
    {
        const float l = d (rng);
        return std::pair (l, 0.7f * l + 0.3f * d (rng));
    });
    return s;
}

template <typename ChunkFn>
void runSecond (ChunkFn&& fn)
{
    juce::ScopedNoDenormals noDenormals; // as the processor runs its chain
    for (int start = 0; start < secondSamples; start += chunk)
        fn (start, std::min (chunk, secondSamples - start));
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
    reportSecondsOfAudio (state);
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
    reportSecondsOfAudio (state);
}
BENCHMARK (BM_UnmaskProcessor)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
} // namespace
