// Compressor and transient shaper: one second of stereo 48 kHz audio per iteration, in chunks of
// 512 as the chain runs them, at their most expensive settings (every sample above the knee, the
// detector high-pass on, both shaper amounts non-zero, the gain moving on every sample).
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/Compressor.h"
#include "dsp/TransientShaper.h"

#include <cmath>
#include <vector>

namespace
{
using namespace bench;

// Decaying noisy hits with a bass line underneath: levels and envelopes move all the time.
StereoSecond hitsOverBass()
{
    return StereoSecond ([rng = juce::Random (42)] (int i) mutable
    {
        const double t = (i % 6000) / sampleRate;
        const double hit = std::exp (-t / 0.03) * (rng.nextFloat() * 2.0f - 1.0f);
        const double bass = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / sampleRate);
        return std::pair ((float) (0.6 * hit + bass), (float) (0.5 * hit + bass));
    });
}

template <typename ProcessChunk>
void runSecond (benchmark::State& state, ProcessChunk&& processChunk)
{
    runSecondsInPlace (state, hitsOverBass(), processChunk);
    reportSecondsOfAudio (state);
}

void BM_CompressorSecondStereo (benchmark::State& state)
{
    Compressor comp;
    comp.prepare (sampleRate);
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
    shaper.prepare (sampleRate);

    runSecond (state, [&] (float* l, float* r, int n)
    {
        shaper.process (l, r, n, 1.0f, -1.0f);
        benchmark::DoNotOptimize (shaper.getMeterDb());
    });
}
BENCHMARK (BM_TransientShaperSecondStereo)->Unit (benchmark::kMicrosecond);
} // namespace
