#include "dsp/TransientShaper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// 20*log10(x) as log2(x) * this, and 10^(dB/20) as 2^(dB * this): the base-2 functions are the
// cheaper ones per sample, and the results agree to within rounding.
constexpr double amplitudeDbPerOctave = 6.0205999132796240;
constexpr float log2TenOver20 = 0.16609640474436813f;

inline void follow (double& env, double x, double up, double down) noexcept
{
    env = x + (env - x) * (x > env ? up : down);
}

// dB ratio of two envelopes; the offset keeps silence at a ratio of 1.
inline double envelopeRatioDb (double numerator, double denominator) noexcept
{
    return std::log2 ((numerator + 1.0e-9) / (denominator + 1.0e-9)) * amplitudeDbPerOctave;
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

void TransientShaper::process (float* left, float* right, int numSamples, float attack, float sustain) noexcept
{
    const double up = coefficients[rise];
    const double slowUp = coefficients[slowRise];
    const double onsetDown = coefficients[onsetFall];
    const double shortDown = coefficients[shortFall];
    const double longDown = coefficients[longFall];
    const double smoothing = coefficients[gainSmoothing];
    const double sustainAmount = (double) sustain * 0.7;

    float meter = 0.0f;
    float gainKey = std::numeric_limits<float>::quiet_NaN();
    float gain = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = std::max (std::abs ((double) left[i]),
                                   right != nullptr ? std::abs ((double) right[i]) : 0.0);

        follow (fastEnv, x, up, onsetDown);
        follow (slowEnv, x, slowUp, onsetDown);
        follow (shortEnv, x, up, shortDown);
        follow (longEnv, x, up, longDown);

        // A zero amount contributes nothing, so its logarithm is skipped.
        double target = 0.0;
        if (attack != 0.0f)
            target += envelopeRatioDb (fastEnv, slowEnv) * attack;
        if (sustain != 0.0f)
            target += envelopeRatioDb (longEnv, shortEnv) * sustainAmount;
        target = std::clamp (target, -maxGainDb, maxGainDb);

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
        if (right != nullptr)
            right[i] *= gain;
    }

    meterDb = meter;
}
