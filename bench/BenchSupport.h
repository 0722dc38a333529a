#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <utility>
#include <vector>

// What the benchmarks share: their audio format, one second of a stereo test signal, and how a
// benchmark whose iteration is one second of audio reports its speed.
namespace bench
{
constexpr double sampleRate = 48000.0;
constexpr int secondSamples = 48000;
constexpr int chunk = 512; // the channel strip's chunk size

// One second of stereo audio; frame (i) gives the pair of samples for frame i, in order.
struct StereoSecond
{
    std::vector<float> left, right;

    template <typename Frame>
    explicit StereoSecond (Frame&& frame) : left ((size_t) secondSamples), right ((size_t) secondSamples)
    {
        for (int i = 0; i < secondSamples; ++i)
            std::tie (left[(size_t) i], right[(size_t) i]) = frame (i);
    }
};

// Times processChunk (left, right, n) over one second of the source, chunk by chunk and in place,
// per iteration; each iteration starts again from a fresh copy of the source (not timed).
template <typename ProcessChunk>
void runSecondsInPlace (benchmark::State& state, const StereoSecond& source, ProcessChunk&& processChunk)
{
    std::vector<float> left (source.left), right (source.right);
    juce::ScopedNoDenormals noDenormals; // as the processor runs its chain

    for (auto _ : state)
    {
        state.PauseTiming();
        left = source.left;
        right = source.right;
        state.ResumeTiming();

        for (int offset = 0; offset < secondSamples; offset += chunk)
            processChunk (left.data() + offset, right.data() + offset, std::min (chunk, secondSamples - offset));

        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
}

// Each iteration is one second of audio: "realtime" is seconds of audio per second of CPU, and
// "core_percent" the share of one core.
inline void reportSecondsOfAudio (benchmark::State& state)
{
    const auto seconds = (double) state.iterations();
    state.counters["realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.counters["core_percent"] = benchmark::Counter (seconds / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace bench
