#pragma once

#include "processor/MorvProcessor.h"

#include <cmath>
#include <random>
#include <limits>
#include <vector>

// Signals and measurements for tests that run the whole channel strip.
namespace chain_test
{
constexpr double twoPi = 6.283185307179586;

inline float dbToAmp (double db) { return (float) std::pow (10.0, db / 20.0); }
inline double ampToDb (double a) { return 20.0 * std::log10 (std::max (a, 1e-30)); }

struct Stereo
{
    std::vector<float> left, right;

    int size() const { return (int) left.size(); }
};

inline Stereo sine (double freq, double peakDb, double seconds, double fs, double rightPhase = 0.0)
{
    const int n = (int) std::lround (seconds * fs);
    const float amp = dbToAmp (peakDb);
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] = amp * (float) std::sin (twoPi * freq * i / fs);
        s.right[(size_t) i] = amp * (float) std::sin (twoPi * freq * i / fs + rightPhase);
    }
    return s;
}

// White noise of the given RMS level, the same on both channels. One seed gives one sequence at
// every level, so two levels of one seed differ by exactly their level in every band.
inline Stereo noise (double rmsDb, double seconds, double fs, unsigned seed = 1)
{
    const int n = (int) std::lround (seconds * fs);
    std::mt19937 rng (seed);
    std::normal_distribution<float> d (0.0f, dbToAmp (rmsDb));
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = d (rng);
    return s;
}

inline Stereo mix (const Stereo& a, const Stereo& b)
{
    auto sum = a;
    for (int i = 0; i < sum.size(); ++i)
    {
        sum.left[(size_t) i] += b.left[(size_t) i];
        sum.right[(size_t) i] += b.right[(size_t) i];
    }
    return sum;
}

inline bool allFinite (const Stereo& s)
{
    for (int i = 0; i < s.size(); ++i)
        if (! std::isfinite (s.left[(size_t) i]) || ! std::isfinite (s.right[(size_t) i]))
            return false;
    return true;
}

// Samples a host or a damaged file may deliver in place of audio, as one case of a table.
struct BadSamples
{
    struct Sample
    {
        int channel; // 0 left, 1 right
        int index;
        float value;
    };

    const char* name;
    std::vector<Sample> samples;

    // The file with the bad samples in place, or (clean) with silence in their place.
    Stereo applyTo (Stereo s, bool clean = false) const
    {
        for (const auto& b : samples)
            (b.channel == 0 ? s.left : s.right)[(size_t) b.index] = clean ? 0.0f : b.value;
        return s;
    }
};

// A burst of NaN and ±Inf on both channels over the first 5 ms, a lone NaN on one channel, an Inf
// as the last sample of the output loudness meter's second 100 ms block, and finite samples far
// beyond any audio level (the largest float on both channels overflows the output stage's sum).
inline std::vector<BadSamples> badSampleCases (double fs)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float huge = std::numeric_limits<float>::max();

    BadSamples burst { "NaN/Inf burst on both channels", {} };
    const float values[] = { nan, inf, -inf, -nan };
    for (int i = 0; i < (int) (0.005 * fs); ++i)
        for (int ch = 0; ch < 2; ++ch)
            burst.samples.push_back ({ ch, i, values[(i + ch) % 4] });

    const int loudnessBlock = (int) std::lround (0.1 * fs);
    return { burst,
             { "one NaN on the right channel", { { 1, (int) (0.07 * fs), nan } } },
             { "+Inf ending a 100 ms loudness block", { { 0, 2 * loudnessBlock - 1, inf } } },
             { "largest floats and +400 dBFS", { { 0, 3000, huge }, { 1, 3000, huge }, { 1, 3001, -huge }, { 0, 3002, 1e20f } } } };
}

// One host block of n samples from offset through processBlock, in place (our processor or a
// hosted instance of the bundle).
inline void runBlock (juce::AudioProcessor& p, Stereo& s, int offset, int n)
{
    juce::MidiBuffer midi;
    float* channels[] = { s.left.data() + offset, s.right.data() + offset };
    juce::AudioBuffer<float> buffer (channels, 2, n);
    p.processBlock (buffer, midi);
}

// Runs the whole signal in blocks of the given size, in place.
inline void run (juce::AudioProcessor& p, Stereo& s, int blockSize = 480)
{
    for (int offset = 0; offset < s.size(); offset += blockSize)
        runBlock (p, s, offset, std::min (blockSize, s.size() - offset));
}

// Takes every sample waiting in a ring, as the editor's analyser does.
inline std::vector<float> drain (SampleRing& ring)
{
    std::vector<float> v;
    ring.fifo.read (ring.fifo.getNumReady()).forEach ([&] (int index) { v.push_back (ring.data[(size_t) index]); });
    return v;
}

// RMS of samples [from, to) of a channel.
inline double rms (const std::vector<float>& x, int from, int to = -1)
{
    if (to < 0)
        to = (int) x.size();
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / std::max (1, to - from));
}

// Amplitude of one frequency in samples [from, to) (a single-bin DFT over whole periods).
inline double amplitudeAt (const std::vector<float>& x, double freq, double fs, int from, int to)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        re += x[(size_t) i] * std::cos (twoPi * freq * i / fs);
        im += x[(size_t) i] * std::sin (twoPi * freq * i / fs);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (to - from);
}

inline void set (MorvProcessor& p, const char* id, float value) { p.setParameterValue (id, value); }
} // namespace chain_test
