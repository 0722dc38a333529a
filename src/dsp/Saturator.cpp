#include "dsp/Saturator.h"

#include <algorithm>

double saturationCurve (int mode, double x) noexcept
{
    switch (mode)
    {
        case satTube:    return saturation::tube (x);
        case satTape:    return saturation::tape (x);
        case satWarm:    return saturation::warm (x);
        case satCrystal: return saturation::crystal (x);
        default:         return x;
    }
}

namespace
{
struct DriveScaling
{
    float w;      // the drive as a gain into the curve
    double norm;  // the drive normalisation the curve's output is divided by
};

DriveScaling driveScaling (float driveDb) noexcept
{
    const float w = std::pow (10.0f, driveDb * 0.05f);
    return { w, std::max (0.5 * w + 0.5, 1.0) };
}

// One-pole DC blocker, on one channel or on a stereo pair.
template <typename Value>
struct DcBlocker
{
    double pole;
    Value in, out;

    inline Value process (Value x) noexcept
    {
        out = x - in + pole * out;
        in = x;
        return out;
    }
};

// Shapes, mixes and DC-blocks one oversampled channel.
template <typename Curve>
void shapeChannel (float* data, size_t n, Curve curve, double w, double norm, double mix, DcBlocker<double>& dc) noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        const double a = data[i];
        const double y = curve (a * w) / norm;
        data[i] = (float) dc.process (a + (y - a) * mix);
    }
}

#if defined(__GNUC__)
// The same on both channels at once, each exactly as shapeChannel would.
template <typename Curve>
void shapePair (float* left, float* right, size_t n, Curve curve, double w, double norm, double mix,
                DcBlocker<StereoValue>& dc) noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        const StereoValue a { (double) left[i], (double) right[i] };
        const StereoValue y = curve (a * w) / norm;
        const StereoValue out = dc.process (a + (y - a) * mix);
        left[i] = (float) out[0];
        right[i] = (float) out[1];
    }
}
#endif

// Calls shape with the curve of the mode as a functor for double and stereo pairs.
template <typename Shape>
void withCurve (int mode, Shape&& shape) noexcept
{
    switch (mode)
    {
        case satTube:    shape ([] (auto x) { return saturation::tube (x); }); break;
        case satTape:    shape ([] (auto x) { return saturation::tape (x); }); break;
        case satWarm:    shape ([] (auto x) { return saturation::warm (x); }); break;
        case satCrystal: shape ([] (auto x) { return saturation::crystal (x); }); break;
        default:         shape ([] (auto x) { return x; }); break;
    }
}
} // namespace

Saturator::Saturator() = default;
Saturator::~Saturator() = default;

void Saturator::prepare (double sampleRate, int numChannels)
{
    channels = juce::jlimit (1, 2, numChannels);

    using Oversampler = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampler> ((size_t) channels, 1, Oversampler::filterHalfBandPolyphaseIIR,
                                                 true, false);
    oversampler->initProcessing ((size_t) maxBlockSize);

    // Corner near 8 Hz at the oversampled rate.
    dcPole = 1.0 - 50.26548245743669 / (2.0 * sampleRate);
    powerCoeff = std::exp (-1.0 / (sampleRate * 0.3));
    gainCoeff = std::exp (-1.0 / (sampleRate * gainSmoothingSeconds));
    powerDelayLength = juce::jlimit (0, maxPowerDelay, (int) std::lround (oversampler->getLatencyInSamples()));

    const int historyLength = std::max (1, (int) std::lround (sampleRate * historySeconds));
    historyStride = std::max (1, (int) (sampleRate / 48000.0));
    for (auto& h : history)
        h.assign ((size_t) historyLength, 0.0f);

    reset();
}

void Saturator::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();

    autoGain = 1.0;
    msIn = msShaped = 0.0;
    dcIn[0] = dcIn[1] = dcOut[0] = dcOut[1] = 0.0;
    std::fill (std::begin (powerDelay), std::end (powerDelay), 0.0);
    powerDelayPos = 0;
    historyPos = historyFill = 0;
    hasLastSettings = false;
    pendingRatio = 1.0;
    pendingFrames = -1;
}

void Saturator::process (float* left, float* right, int numSamples, float driveDb, int mode, float mix) noexcept
{
    if (oversampler == nullptr || left == nullptr)
        return;

    // The oversampler holds room for maxBlockSize input samples per call.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
        processBlock (left + offset, right != nullptr ? right + offset : nullptr,
                      std::min (numSamples - offset, maxBlockSize), driveDb, mode, mix);
}

void Saturator::remember (const float* left, const float* right, int numCh, int n) noexcept
{
    const int length = (int) history[0].size();

    for (int ch = 0; ch < numCh; ++ch)
    {
        const float* x = ch == 0 ? left : right;
        float* ring = history[ch].data();

        for (int k = 0, pos = historyPos; k < n; ++k, pos = pos + 1 == length ? 0 : pos + 1)
            ring[pos] = x[k];
    }

    historyPos = (historyPos + n) % length;
    historyFill = std::min (length, historyFill + n);
}

// The power (without DC, which the blocker takes out) that the recent input gets from the given settings,
// shaped at the base rate and, at high rates, from every few frames only: close enough for a ratio, and
// cheap enough even while the host automates drive or mix, since it only runs when they move.
double Saturator::shapedPower (const Settings& settings, int numCh) const noexcept
{
    const auto [w, norm] = driveScaling (settings.driveDb);
    const int length = (int) history[0].size();
    const int first = (historyPos - historyFill + length) % length;
    double meanSquares = 0.0, squaredMeans = 0.0;

    for (int ch = 0; ch < numCh; ++ch)
    {
        double sum = 0.0, sumSquares = 0.0;
        int count = 0;

        for (int k = 0; k < historyFill; k += historyStride, ++count)
        {
            const double a = history[ch][(size_t) ((first + k) % length)];
            const double v = a + (saturationCurve (settings.mode, a * w) / norm - a) * settings.mix;
            sum += v;
            sumSquares += v * v;
        }

        meanSquares += sumSquares / count;
        squaredMeans += (sum / count) * (sum / count);
    }

    return (meanSquares - squaredMeans) / numCh;
}

// New settings change the shaped power at once, while msShaped still holds the old settings' history:
// left alone, the ratio would take its 300 ms to notice, and a louder setting (less drive, less mix at
// high drive) would come through that much too loud. So the history is rescaled by what the new settings
// do to the same recent input, and the gain with it.
void Saturator::followSettings (int numCh, const Settings& now) noexcept
{
    if (! hasLastSettings)
    {
        lastSettings = now;
        hasLastSettings = true;
        return;
    }

    if (now == lastSettings)
        return;

    const double before = shapedPower (lastSettings, numCh);
    const double after = shapedPower (now, numCh);

    // Silence says nothing about the new settings: keep the old ones until audio arrives.
    constexpr double audible = 1e-12;
    if (! (before > audible && after > audible))
        return;

    // A lower gain lands at once and a higher one only once the old settings' samples have left the
    // oversampler's filters: either way round, the seam dips for a few frames instead of jumping.
    pendingRatio *= after / before;
    pendingFrames = pendingRatio > 1.0 ? 0 : 2 * powerDelayLength + 2;
    lastSettings = now;
}

void Saturator::processBlock (float* left, float* right, int n, float driveDb, int mode, float mix) noexcept
{
    const int numCh = right != nullptr ? channels : 1;

    remember (left, right, numCh, n);
    followSettings (numCh, Settings { driveDb, mode, mix });

    // The input power is followed per sample and kept for the automatic gain below, which compares it
    // sample by sample with the shaped power; taking it a whole call ahead would let the gain's reaction
    // to an onset depend on how the host cuts the audio into blocks.
    double inPower[maxBlockSize];
    double msInNow = msIn;

    for (int k = 0; k < n; ++k)
    {
        const double l = left[k];
        double p = numCh == 2 ? (l * l + (double) right[k] * right[k]) * 0.5 : l * l;

        if (powerDelayLength > 0)
        {
            const double delayed = powerDelay[powerDelayPos];
            powerDelay[powerDelayPos] = p;
            powerDelayPos = powerDelayPos + 1 == powerDelayLength ? 0 : powerDelayPos + 1;
            p = delayed;
        }

        msInNow = p + (msInNow - p) * powerCoeff;
        inPower[k] = msInNow + 1e-10;
    }

    msIn = msInNow;

    float* channelData[2] = { left, right };
    juce::dsp::AudioBlock<float> block (channelData, (size_t) numCh, (size_t) n);
    auto up = oversampler->processSamplesUp (block);

    if (up.getNumSamples() > 0)
    {
        const auto [w, norm] = driveScaling (driveDb);

        const size_t len = up.getNumSamples();

#if defined(__GNUC__)
        if (numCh == 2)
        {
            DcBlocker<StereoValue> dc { dcPole, StereoValue { dcIn[0], dcIn[1] }, StereoValue { dcOut[0], dcOut[1] } };
            float* l = up.getChannelPointer (0);
            float* r = up.getChannelPointer (1);
            withCurve (mode, [&] (auto curve) { shapePair (l, r, len, curve, w, norm, mix, dc); });

            for (int ch = 0; ch < 2; ++ch)
            {
                dcIn[ch] = dc.in[ch];
                dcOut[ch] = dc.out[ch];
            }
        }
        else
#endif
        {
            for (int ch = 0; ch < numCh; ++ch)
            {
                DcBlocker<double> dc { dcPole, dcIn[ch], dcOut[ch] };
                float* data = up.getChannelPointer ((size_t) ch);
                withCurve (mode, [&] (auto curve) { shapeChannel (data, len, curve, w, norm, mix, dc); });
                dcIn[ch] = dc.in;
                dcOut[ch] = dc.out;
            }
        }
    }

    oversampler->processSamplesDown (block);

    // Slow automatic gain: the square root of the ratio of input power to shaped power, both smoothed over
    // 300 ms. The gain acts after the shaped power is taken, so it never sees itself; the short extra
    // smoothing only keeps the uneven ratio of an onset's first frames off the output.
    // Kept in locals: the sample stores could otherwise alias the members and serialise the loop.
    const double coeff = powerCoeff;
    const double smoothing = gainCoeff;
    double ms = msShaped;
    double gain = autoGain;

    auto followGain = [&] (int from, int to)
    {
        for (int k = from; k < to; ++k)
        {
            const double l = left[k];
            double p = l * l;

            if (numCh == 2)
            {
                const double r = right[k];
                p = (p + r * r) * 0.5;
            }

            ms = p + (ms - p) * coeff;

            const double t = std::clamp (std::sqrt (inPower[k] / (ms + 1e-10)), 0.25, 4.0);
            gain = t + (gain - t) * smoothing;

            left[k] = (float) (left[k] * gain);
            if (numCh == 2)
                right[k] = (float) (right[k] * gain);
        }
    };

    if (pendingFrames >= 0 && pendingFrames < n)
    {
        followGain (0, pendingFrames);
        ms *= pendingRatio;
        gain = std::clamp (gain / std::sqrt (pendingRatio), 0.25, 4.0);
        followGain (pendingFrames, n);
        pendingRatio = 1.0;
        pendingFrames = -1;
    }
    else
    {
        followGain (0, n);
        if (pendingFrames >= 0)
            pendingFrames -= n;
    }

    msShaped = ms;
    autoGain = gain;
}
