#pragma once

#include "processor/MorvProcessor.h"

#include <cmath>
#include <random>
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

// Runs the signal through processBlock in blocks of the given size, in place (our processor or a
// hosted instance of the bundle).
inline void run (juce::AudioProcessor& p, Stereo& s, int blockSize = 480)
{
    juce::MidiBuffer midi;
    for (int offset = 0; offset < s.size(); offset += blockSize)
    {
        const int n = std::min (blockSize, s.size() - offset);
        float* channels[] = { s.left.data() + offset, s.right.data() + offset };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        p.processBlock (buffer, midi);
    }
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
