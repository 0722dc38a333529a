#pragma once

#include "dsp/StereoValue.h"

#include <juce_dsp/juce_dsp.h>
#include <cmath>
#include <memory>
#include <vector>

// The "sat_mode" choices.
enum SaturationMode
{
    satTube = 0, // "Röhre"
    satTape,     // "Band"
    satWarm,     // "Warm"
    satCrystal,  // "Kristall"
    satNumModes
};

namespace saturation
{
// exp, log and sqrt of a value: for a double the plain call, for a stereo pair one call per channel,
// so that a pair is shaped exactly as each channel alone.
inline double expOf (double x) noexcept  { return std::exp (x); }
inline double logOf (double x) noexcept  { return std::log (x); }
inline double sqrtOf (double x) noexcept { return std::sqrt (x); }

#if defined(__GNUC__)
inline StereoValue expOf (StereoValue x) noexcept  { return StereoValue { std::exp (x[0]), std::exp (x[1]) }; }
inline StereoValue logOf (StereoValue x) noexcept  { return StereoValue { std::log (x[0]), std::log (x[1]) }; }
inline StereoValue sqrtOf (StereoValue x) noexcept { return StereoValue { std::sqrt (x[0]), std::sqrt (x[1]) }; }
#endif

// The shaping curves, inline so that the oversampled loop runs one curve without a per-sample switch.
// They run twice per sample and channel, so tanh is formed from one exp as 1 - 2/(e^2x + 1) (within a few
// 1e-16 of std::tanh, reaching +-1 cleanly, at less than half the cost) and the sixth root of "Kristall" as
// exp (-log (u) / 6), which is cheaper than pow and as exact.
template <typename Value> inline Value tanhViaExp (Value x) noexcept { return 1.0 - 2.0 / (expOf (2.0 * x) + 1.0); }

template <typename Value> inline Value tube (Value x) noexcept { return tanhViaExp (x + 0.25) - 0.24491866; } // asymmetric, ~0 at 0
template <typename Value> inline Value tape (Value x) noexcept { return x / sqrtOf (x * x + 1.0); }
template <typename Value> inline Value warm (Value x) noexcept { return tanhViaExp (x); }
template <typename Value> inline Value crystal (Value x) noexcept
{
    const Value x2 = x * x;
    return x * expOf (logOf (x2 * x2 * x2 + 1.0) * -0.16666666666666666);
}
} // namespace saturation

// The shaping curve of one mode; any other mode passes x unchanged. Pure, also used for drawing.
double saturationCurve (int mode, double x) noexcept;

// Harmonic saturation at twice the sample rate with dry/wet mix, a DC blocker and a slow automatic gain
// that holds the output power near the input power. Inert until prepared.
//
// The automatic gain is a follower, not a loop: it compares the input power with the power of the shaped
// signal before the gain, both smoothed alike, so the gain never feeds back into its own measurement and
// travels to where the two powers meet without overshoot or swing. A change of drive, mode or mix rescales
// the shaped power at once by what the new settings do to the same audio, so the output does not jump
// with the settings.
class Saturator
{
public:
    static constexpr int maxBlockSize = 512;

    Saturator();
    ~Saturator();

    // Not real-time safe: builds a new oversampler for 1 or 2 channels, then resets.
    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;

    // Saturates in place; right may be null (mono). Does nothing before prepare.
    void process (float* left, float* right, int numSamples, float driveDb, int mode, float mix) noexcept;

    float getAutoGain() const noexcept { return (float) autoGain; }

private:
    struct Settings
    {
        float driveDb = 0.0f;
        int mode = 0;
        float mix = 0.0f;

        bool operator== (const Settings& o) const noexcept { return driveDb == o.driveDb && mode == o.mode && mix == o.mix; }
    };

    void processBlock (float* left, float* right, int numSamples, float driveDb, int mode, float mix) noexcept;
    void remember (const float* left, const float* right, int numCh, int n) noexcept;
    double shapedPower (const Settings& settings, int numCh) const noexcept;
    void followSettings (int numCh, const Settings& now) noexcept;

    // The shaped signal trails the input through the oversampler by a few frames; the input power, and a
    // rescale for new settings, wait as long, so that both powers see an onset or a change together.
    static constexpr int maxPowerDelay = 8;
    // Short enough that an onset meets its gain within a few milliseconds, long enough to keep the first
    // frames' uneven power ratio off the output.
    static constexpr double gainSmoothingSeconds = 0.001;
    // How much recent input a change of settings is judged on: a few periods of low notes.
    static constexpr double historySeconds = 0.025;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int channels = 2;
    double dcPole = 0.999;
    double powerCoeff = 0.999;
    double gainCoeff = 0.99;
    double msIn = 0.0;
    double msShaped = 0.0;       // shaped power, before the automatic gain
    double powerDelay[maxPowerDelay] = {};
    int powerDelayLength = 0;
    int powerDelayPos = 0;
    std::vector<float> history[2]; // recent input per channel, a ring
    int historyPos = 0;
    int historyFill = 0;
    int historyStride = 1;       // frames between those a change of settings is judged on
    Settings lastSettings;       // the settings msShaped belongs to
    bool hasLastSettings = false;
    double pendingRatio = 1.0;   // rescale waiting for the new settings to reach the output
    int pendingFrames = -1;
    double dcIn[2] = { 0.0, 0.0 };
    double dcOut[2] = { 0.0, 0.0 };
    double autoGain = 1.0;

    JUCE_DECLARE_NON_COPYABLE (Saturator)
};
