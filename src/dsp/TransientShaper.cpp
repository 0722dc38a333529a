#include "dsp/TransientShaper.h"

#include "dsp/StereoValue.h"
#include "dsp/StretchPipeline.h"
#include "dsp/Vectorise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// 20*log10(x) as log2(x) * this, and 10^(dB/20) as 2^(dB * this): the base-2 functions are the
// cheaper ones per sample, and the results agree to within rounding.
constexpr double amplitudeDbPerOctave = 6.0205999132796240;
constexpr float log2TenOver20 = 0.16609640474436813f;

// Each envelope e moves toward x with its up coefficient while x is above it, else with its down one.
inline StereoValue follow (StereoValue e, StereoValue x, StereoValue up, StereoValue down) noexcept
{
#if defined(__GNUC__)
    return x + (e - x) * (x > e ? up : down);
#else
    return x + (e - x) * StereoValue { x[0] > e[0] ? up[0] : down[0], x[1] > e[1] ? up[1] : down[1] };
#endif
}
} // namespace

void TransientShaper::prepare (double sampleRate) noexcept
{
    const double seconds[numCoefficients] = { 0.0005, 0.025, 0.08, 0.04, 0.35, 0.001 };

    for (int i = 0; i < numCoefficients; ++i)
        coefficients[i] = std::exp (-1.0 / (sampleRate * seconds[i]));

    reset();
}

void TransientShaper::reset() noexcept
{
    fastEnv = slowEnv = shortEnv = longEnv = 0.0;
    gainDb = 0.0;
    meterDb = 0.0f;
}

MORVANE_WIDE_LOOP void TransientShaper::process (float* left, float* right, int numSamples, float attack, float sustain) noexcept
{
    const double up = coefficients[rise];
    const double onsetDown = coefficients[onsetFall];
    const double smoothing = coefficients[gainSmoothing];
    const double sustainAmount = (double) sustain * 0.7;

    // Envelopes in pairs, so that both ratios come from one pair over the other:
    // leading = {fast, long}, trailing = {slow, short}.
    const StereoValue riseOf[2] = { { up, up }, { coefficients[slowRise], up } };
    const StereoValue fallOf[2] = { { onsetDown, coefficients[longFall] }, { onsetDown, coefficients[shortFall] } };
    StereoValue env[2] = { { fastEnv, longEnv }, { slowEnv, shortEnv } };

    float meter = 0.0f;
    float gainKey = std::numeric_limits<float>::quiet_NaN();
    float gain = 1.0f;
    const bool stereo = right != nullptr;

    // The four envelopes after sample i, as the two ratios {fast / slow, long / short}; the offset
    // keeps silence at a ratio of 1.
    auto detect = [&] (int i)
    {
        const double x = std::max (std::abs ((double) left[i]), stereo ? std::abs ((double) right[i]) : 0.0);

        for (int k = 0; k < 2; ++k)
            env[k] = follow (env[k], StereoValue { x, x }, riseOf[k], fallOf[k]);

        return StereoValue { (env[0][0] + 1.0e-9) / (env[1][0] + 1.0e-9), (env[0][1] + 1.0e-9) / (env[1][1] + 1.0e-9) };
    };

    // The target gain in dB. A zero amount contributes nothing, so its logarithm is skipped.
    auto targetDb = [&] (StereoValue ratios)
    {
        double target = 0.0;
        if (attack != 0.0f)
            target += std::log2 (ratios[0]) * amplitudeDbPerOctave * attack;
        if (sustain != 0.0f)
            target += std::log2 (ratios[1]) * amplitudeDbPerOctave * sustainAmount;
        return std::clamp (target, -maxGainDb, maxGainDb);
    };

    auto apply = [&] (int i, double target)
    {
        gainDb = target + (gainDb - target) * smoothing;

        if (std::abs (gainDb) > std::abs (meter))
            meter = (float) gainDb;

        const float gainDbF = (float) gainDb;
        if (! (gainDbF == gainKey))
        {
            gainKey = gainDbF;
            gain = std::exp2 (gainDbF * log2TenOver20);
        }

        left[i] *= gain;
        if (stereo)
            right[i] *= gain;
    };

    runInStretches<StereoValue, double> (numSamples, detect, targetDb, apply);

    fastEnv = env[0][0];
    longEnv = env[0][1];
    slowEnv = env[1][0];
    shortEnv = env[1][1];
    meterDb = meter;
}
