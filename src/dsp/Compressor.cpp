#include "dsp/Compressor.h"

#include "dsp/StereoValue.h"
#include "dsp/StretchPipeline.h"
#include "dsp/Vectorise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double pi = 3.14159265358979323846;
// Damping of the detector high-pass: Q of about 0.7071.
constexpr double sidechainDamping = 1.41421356474619;
constexpr float minKneeDb = 0.01f;
// 10*log10(x) as log2(x) * this, and 10^(dB/20) as 2^(dB * this): the base-2 functions are the
// cheaper ones per sample, and the results agree to within rounding.
constexpr double powerDbPerOctave = 3.0102999566398120;
constexpr float log2TenOver20 = 0.16609640474436813f;

// Slope of the curve above the knee: 0 at ratio 1, approaching -1 for high ratios.
inline float curveSlope (float ratio) noexcept
{
    return 1.0f / std::max (ratio, 1.0f) - 1.0f;
}

inline double timeCoefficient (float ms, double sampleRate) noexcept
{
    return std::exp (-1.0 / (std::max ((double) ms, 0.01) * 0.001 * sampleRate));
}
} // namespace

float gainReductionDb (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept
{
    const float over = levelDb - thresholdDb;
    const float s = curveSlope (ratio);

    if (kneeDb < minKneeDb)
        return over > 0.0f ? s * over : 0.0f;

    if (2.0f * over < -kneeDb)
        return 0.0f;

    if (kneeDb >= 2.0f * std::abs (over))
    {
        const float x = over + kneeDb * 0.5f;
        return x * x * s / (2.0f * kneeDb);
    }

    return s * over;
}

void Compressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    detectorCoeff = std::exp (-1.0 / (sampleRate * 0.005));
    coefficientsValid = false; // attack, release and the side chain depend on the rate
    reset();
}

void Compressor::reset() noexcept
{
    meanSquare = 0.0;
    gainDb = 0.0f;
    meterDb = 0.0f;
    sidechainStates[0].reset();
    sidechainStates[1].reset();
}

void Compressor::setSettings (const CompressorSettings& newSettings) noexcept
{
    if (coefficientsValid && newSettings == settings)
        return;

    settings = newSettings;
    updateCoefficients();
}

void Compressor::updateCoefficients() noexcept
{
    attackCoeff = (float) timeCoefficient (settings.attackMs, sampleRate);
    releaseCoeff = (float) timeCoefficient (settings.releaseMs, sampleRate);

    sidechainOn = settings.sidechainHz > sidechainOffHz;

    if (sidechainOn)
    {
        const double nyquistLimit = 0.49 * sampleRate;
        const double fc = settings.sidechainHz > nyquistLimit ? nyquistLimit
                                                              : std::max ((double) settings.sidechainHz, 5.0);
        const double g = std::tan (pi * fc / sampleRate);
        sidechain = SectionRecursion::of (FilterSection::stateVariable (g, sidechainDamping, 1.0, -sidechainDamping, -1.0));
    }

    // Below the knee's lower edge the curve is exactly 0 dB. The small margin keeps the shortcut
    // on the safe side of single-precision rounding of the detector level.
    if (curveSlope (settings.ratio) == 0.0f)
    {
        quietMeanSquare = std::numeric_limits<double>::infinity();
    }
    else
    {
        const double edgeDb = settings.kneeDb < minKneeDb ? settings.thresholdDb
                                                          : settings.thresholdDb - 0.5 * settings.kneeDb;
        quietMeanSquare = std::pow (10.0, (edgeDb - 3.0) * 0.1) * 0.9999;
    }

    coefficientsValid = true;
}

MORVANE_WIDE_LOOP void Compressor::process (float* left, float* right, int numSamples) noexcept
{
    if (! coefficientsValid)
        updateCoefficients();

    const float m = std::clamp (settings.mix, 0.0f, 1.0f);
    const float makeupDb = settings.makeupDb;
    const double coeff = detectorCoeff;
    const bool filtered = sidechainOn;
    const bool stereo = right != nullptr;
    float meter = 0.0f;

    // The gain is recomputed only when the smoothed dB value moves (it rests at 0 in quiet passages).
    float gainKey = std::numeric_limits<float>::quiet_NaN();
    float gain = 1.0f;

    StereoValue s1 { sidechainStates[0].s1, sidechainStates[1].s1 };
    StereoValue s2 { sidechainStates[0].s2, sidechainStates[1].s2 };

    // The detector's mean square of sample i; stereo is linked by the louder channel, and the
    // side-chain filter feeds only the detector.
    auto detect = [&] (int i)
    {
        double p;
        if (stereo)
        {
            StereoValue x { left[i], right[i] };
            if (filtered)
                x = sidechain.run (s1, s2, x);
            p = std::max (x[0] * x[0], x[1] * x[1]);
        }
        else
        {
            double x = left[i];
            if (filtered)
                x = sidechain.run (sidechainStates[0].s1, sidechainStates[0].s2, x);
            p = std::max (x * x, 0.0);
        }

        meanSquare = p + (meanSquare - p) * coeff;
        return meanSquare;
    };

    // The static curve for a mean square (+3 dB over it, so that a sine reads its peak level).
    auto staticCurve = [&] (double square)
    {
        if (square < quietMeanSquare)
            return 0.0f;
        const float levelDb = (float) (std::log2 (std::max (square, 1.0e-12)) * powerDbPerOctave) + 3.0f;
        return gainReductionDb (levelDb, settings.thresholdDb, settings.ratio, settings.kneeDb);
    };

    // The smoothed gain for sample i, applied.
    auto apply = [&] (int i, float gr)
    {
        gainDb = gr + (gainDb - gr) * (gainDb > gr ? attackCoeff : releaseCoeff);
        meter = std::min (meter, gainDb);

        if (! (gainDb == gainKey))
        {
            gainKey = gainDb;
            gain = (std::exp2 ((gainDb + makeupDb) * log2TenOver20) - 1.0f) * m + 1.0f;
        }

        left[i] *= gain;
        if (stereo)
            right[i] *= gain;
    };

    runInStretches<double, float> (numSamples, detect, staticCurve, apply);

    if (stereo)
    {
        sidechainStates[0] = { s1[0], s2[0] };
        sidechainStates[1] = { s1[1], s2[1] };
    }
    meterDb = meter;
}
