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
    reset();
}

void Saturator::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();

    autoGain = 1.0f;
    msIn = msOut = 1e-6;
    dcIn[0] = dcIn[1] = dcOut[0] = dcOut[1] = 0.0;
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

void Saturator::processBlock (float* left, float* right, int n, float driveDb, int mode, float mix) noexcept
{
    const int numCh = right != nullptr ? channels : 1;

    // The input power is followed per sample and kept for the automatic gain below, which compares
    // it sample by sample with the output power; taking it a whole call ahead would let the gain's
    // reaction to an onset depend on how the host cuts the audio into blocks.
    double inPower[maxBlockSize];
    double msInNow = msIn;

    for (int k = 0; k < n; ++k)
    {
        const double l = left[k];
        const double p = numCh == 2 ? (l * l + (double) right[k] * right[k]) * 0.5 : l * l;
        msInNow = p + (msInNow - p) * powerCoeff;
        inPower[k] = msInNow + 1e-10;
    }

    msIn = msInNow;

    float* channelData[2] = { left, right };
    juce::dsp::AudioBlock<float> block (channelData, (size_t) numCh, (size_t) n);
    auto up = oversampler->processSamplesUp (block);

    if (up.getNumSamples() > 0)
    {
        const float w = std::pow (10.0f, driveDb * 0.05f);
        const double norm = std::max (0.5 * w + 0.5, 1.0);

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

    // Slow automatic gain: follow the ratio of input power to the output power before this gain.
    // Kept in locals: the sample stores could otherwise alias the members and serialise the loop.
    const double coeff = powerCoeff;
    double ms = msOut;
    float gain = autoGain;

    for (int k = 0; k < n; ++k)
    {
        const float g = gain;
        const double gl = g * left[k];
        double pOut = gl * gl;

        if (numCh == 2)
        {
            const double gr = g * right[k];
            pOut = (pOut + gr * gr) * 0.5;
        }

        ms = pOut + (ms - pOut) * coeff;

        // sqrt ((msIn + 1e-10) / (msOut / g^2 + 1e-10)), with the two divisions folded into one.
        const double g2 = (double) g * g;
        const double t = std::clamp (std::sqrt (inPower[k] * g2 / (ms + 1e-10 * g2)), 0.25, 4.0);
        gain = g + ((float) t - g) * 0.0005f;

        left[k] *= gain;
        if (numCh == 2)
            right[k] *= gain;
    }

    msOut = ms;
    autoGain = gain;
}
