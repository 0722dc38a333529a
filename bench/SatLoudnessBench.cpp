// Cost of the saturator and the loudness meter per second of stereo 48 kHz audio in chunks of 512.
#include <benchmark/benchmark.h>

#include "dsp/LoudnessMeter.h"
#include "dsp/Saturator.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int secondFrames = 48000;
constexpr int chunk = 512;

// One second of a loud, slightly detuned stereo pair of sines, so the curves work in their bent region.
struct StereoSecond
{
    std::vector<float> left, right;

    StereoSecond() : left (secondFrames), right (secondFrames)
    {
        for (int i = 0; i < secondFrames; ++i)
        {
            left[(size_t) i] = (float) (0.7 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate));
            right[(size_t) i] = (float) (0.7 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * i / sampleRate));
        }
    }
};

// Each iteration is one second of audio: "realtime" is seconds of audio per second of CPU, and
// "core_percent" the share of one core.
void reportRealtime (benchmark::State& state)
{
    const auto seconds = (double) state.iterations();
    state.counters["realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.counters["core_percent"] = benchmark::Counter (seconds / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Argument: saturation mode. Drive 30 dB and mix 50 % (every path of the loop in use).
static void BM_SaturatorSecond (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    StereoSecond source;
    std::vector<float> l (source.left), r (source.right);

    Saturator sat;
    sat.prepare (sampleRate, 2);
    juce::ScopedNoDenormals noDenormals; // as the processor runs its chain

    for (auto _ : state)
    {
        state.PauseTiming();
        l = source.left;
        r = source.right;
        state.ResumeTiming();

        for (int offset = 0; offset < secondFrames; offset += chunk)
            sat.process (l.data() + offset, r.data() + offset, std::min (chunk, secondFrames - offset),
                         30.0f, mode, 0.5f);

        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }

    reportRealtime (state);
}
BENCHMARK (BM_SaturatorSecond)->DenseRange (satTube, satCrystal)->Unit (benchmark::kMicrosecond);

static void BM_LoudnessMeterSecond (benchmark::State& state)
{
    StereoSecond source;
    LoudnessMeter meter;
    meter.prepare (sampleRate);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int offset = 0; offset < secondFrames; offset += chunk)
            meter.process (source.left.data() + offset, source.right.data() + offset,
                           std::min (chunk, secondFrames - offset));

        benchmark::DoNotOptimize (meter.getMomentary());
    }

    reportRealtime (state);
}
BENCHMARK (BM_LoudnessMeterSecond)->Unit (benchmark::kMicrosecond);

