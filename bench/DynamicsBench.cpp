// Compressor and transient shaper: one second of stereo 48 kHz audio per iteration, in chunks of
// 512 as the chain runs them, at their most expensive settings (every sample above the knee, the
// detector high-pass on, both shaper amounts non-zero, the gain moving on every sample).
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/Compressor.h"
#include "dsp/TransientShaper.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int secondOfAudio = 48000;
constexpr int chunk = 512;

// Decaying noisy hits with a bass line underneath: levels and envelopes move all the time.
struct StereoSignal
{
    std::vector<float> left, right;

    StereoSignal() : left ((size_t) secondOfAudio), right ((size_t) secondOfAudio)
    {
        juce::Random rng (42);
        for (int i = 0; i < secondOfAudio; ++i)
        {
            const double t = (i % 6000) / fs;
            const double hit = std::exp (-t / 0.03) * (rng.nextFloat() * 2.0f - 1.0f);
            const double bass = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / fs);
            left[(size_t) i] = (float) (0.6 * hit + bass);
            right[(size_t) i] = (float) (0.5 * hit + bass);
        }
    }
};

template <typename ProcessChunk>
void runSecond (benchmark::State& state, ProcessChunk&& processChunk)
{
    const StereoSignal source;
    std::vector<float> left (source.left), right (source.right);
    juce::ScopedNoDenormals noDenormals; // as the processor runs its chain

    for (auto _ : state)
    {
        state.PauseTiming();
        left = source.left;
        right = source.right;
        state.ResumeTiming();

        for (int offset = 0; offset < secondOfAudio; offset += chunk)
            processChunk (left.data() + offset, right.data() + offset, std::min (chunk, secondOfAudio - offset));

        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    // real-time factor: seconds of audio per second of processing
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void BM_CompressorSecondStereo (benchmark::State& state)
{
    Compressor comp;
    comp.prepare (fs);
    CompressorSettings s;
    s.thresholdDb = -60.0f;
    s.ratio = 20.0f;
    s.attackMs = 0.1f;
    s.releaseMs = 50.0f;
    s.kneeDb = 24.0f;
    s.makeupDb = 12.0f;
    s.mix = 0.5f;
    s.sidechainHz = 500.0f;

    runSecond (state, [&] (float* l, float* r, int n)
    {
        comp.setSettings (s);
        comp.process (l, r, n);
        benchmark::DoNotOptimize (comp.getMeterDb());
    });
}
BENCHMARK (BM_CompressorSecondStereo)->Unit (benchmark::kMicrosecond);

void BM_TransientShaperSecondStereo (benchmark::State& state)
{
    TransientShaper shaper;
    shaper.prepare (fs);

    runSecond (state, [&] (float* l, float* r, int n)
    {
        shaper.process (l, r, n, 1.0f, -1.0f);
        benchmark::DoNotOptimize (shaper.getMeterDb());
    });
}
BENCHMARK (BM_TransientShaperSecondStereo)->Unit (benchmark::kMicrosecond);
} // namespace
