// Cost of the saturator and the loudness meter per second of stereo 48 kHz audio in chunks of 512.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include "dsp/LoudnessMeter.h"
#include "dsp/Saturator.h"

#include <cmath>
#include <vector>

namespace
{
using namespace bench;

// One second of a loud, slightly detuned stereo pair of sines, so the curves work in their bent region.
StereoSecond loudSines()
{
    return StereoSecond ([] (int i)
    {
        return std::pair ((float) (0.7 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate)),
                          (float) (0.7 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * i / sampleRate)));
    });
}
} // namespace

// Argument: saturation mode. Drive 30 dB and mix 50 % (every path of the loop in use).
static void BM_SaturatorSecond (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    Saturator sat;
    sat.prepare (sampleRate, 2);

    runSecondsInPlace (state, loudSines(), [&] (float* l, float* r, int n) { sat.process (l, r, n, 30.0f, mode, 0.5f); });
    reportSecondsOfAudio (state);
}
BENCHMARK (BM_SaturatorSecond)->DenseRange (satTube, satCrystal)->Unit (benchmark::kMicrosecond);

// The same while the host automates the drive, a new value every chunk: each change makes the automatic
// gain judge the new setting on the recent input. Argument: saturation mode.
static void BM_SaturatorSecondDriveAutomated (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    Saturator sat;
    sat.prepare (sampleRate, 2);
    int calls = 0;

    runSecondsInPlace (state, loudSines(), [&] (float* l, float* r, int n)
    {
        const float driveDb = 20.0f + 0.1f * (float) (calls++ % 100);
        sat.process (l, r, n, driveDb, mode, 0.5f);
    });
    reportSecondsOfAudio (state);
}
BENCHMARK (BM_SaturatorSecondDriveAutomated)->DenseRange (satTube, satCrystal)->Unit (benchmark::kMicrosecond);

static void BM_LoudnessMeterSecond (benchmark::State& state)
{
    const auto source = loudSines();
    LoudnessMeter meter;
    meter.prepare (sampleRate);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int offset = 0; offset < secondSamples; offset += chunk)
            meter.process (source.left.data() + offset, source.right.data() + offset,
                           std::min (chunk, secondSamples - offset));

        benchmark::DoNotOptimize (meter.getMomentary());
    }

    reportSecondsOfAudio (state);
}
BENCHMARK (BM_LoudnessMeterSecond)->Unit (benchmark::kMicrosecond);

