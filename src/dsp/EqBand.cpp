#include "dsp/EqBand.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sqrt2 = 1.41421356;
constexpr float glideAmount = 0.3f;   // share of the remaining distance covered per sub-block
constexpr float fadeStep = 0.25f;     // on/off crossfade per sub-block: 64 samples in all

bool hasDynamics (int type) noexcept
{
    return type >= eqBell && type <= eqHighShelf;
}

// One glide step in the log domain. Once the step is too small to matter (and float rounding
// could leave the value a few ulps short forever) the value lands on the goal, so a settled
// band does no transcendental work and its coefficients stay cached.
float glideLog (float current, float goal) noexcept
{
    if (current == goal)
        return goal;

    const float lnCurrent = std::log (current);
    const float next = std::exp (lnCurrent + (std::log (goal) - lnCurrent) * glideAmount);
    return std::abs (next - goal) <= goal * 1.0e-5f ? goal : next;
}

void keepFinite (float& value, float fallback) noexcept
{
    if (! std::isfinite (value))
        value = fallback;
}

// Calls body (i, mix) for every sample of a sub-block, with the wet mix rising linearly from
// `from` (exclusive) to `to` (reached at the last sample).
template <typename Body>
void forEachMixedSample (int count, float from, float to, Body&& body) noexcept
{
    if (from == to)
    {
        const double mix = to;
        for (int i = 0; i < count; ++i)
            body (i, mix);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const float mix = from + (to - from) * (float) (i + 1) / (float) count;
        body (i, (double) mix);
    }
}
} // namespace

void EqBand::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void EqBand::reset() noexcept
{
    clearRunningState();
    initialised = false;
}

void EqBand::clearFilterStates() noexcept
{
    for (auto& set : filterStates)
        for (auto& st : set)
            st.reset();
}

void EqBand::clearRunningState() noexcept
{
    clearFilterStates();
    for (auto& st : detectorStates)
        st.reset();
    envelope = 0.0;
    dynGainDb = 0.0f;
}

// A non-finite setting (typed "nan", a damaged state) would otherwise glide into the smoothed
// settings and the filter states and silence the track until the next reset; it is ignored.
void EqBand::keepTargetFinite() noexcept
{
    const EqBandParams& fallback = initialised ? smoothed : EqBandParams();
    keepFinite (target.freq, fallback.freq);
    keepFinite (target.gain, fallback.gain);
    keepFinite (target.q, fallback.q);
    keepFinite (target.range, fallback.range);
    keepFinite (target.thresh, fallback.thresh);
    keepFinite (target.attack, fallback.attack);
    keepFinite (target.release, fallback.release);
}

void EqBand::glideTowardTarget() noexcept
{
    smoothed.freq = glideLog (smoothed.freq, target.freq);
    smoothed.q = glideLog (smoothed.q, target.q);
    smoothed.gain = smoothed.gain + (target.gain - smoothed.gain) * glideAmount;

    smoothed.type = target.type;
    smoothed.slope = target.slope;
    smoothed.range = target.range;
    smoothed.thresh = target.thresh;
    smoothed.attack = target.attack;
    smoothed.release = target.release;
}

const FilterCascade& EqBand::designedFilter (float gainDb) noexcept
{
    DesignKey key;
    key.type = smoothed.type;
    key.slope = smoothed.slope;
    key.freq = smoothed.freq;
    key.q = smoothed.q;
    key.gainDb = hasDynamics (smoothed.type) ? gainDb : 0.0f; // the other types ignore the gain
    key.sampleRate = sampleRate;

    if (! (key == cascadeKey))
    {
        cascade = designBandFilter (smoothed, gainDb, sampleRate);
        cascadeKey = key;
    }

    return cascade;
}

void EqBand::updateDetectorCoefficients() noexcept
{
    DesignKey key;
    key.type = smoothed.type;
    key.freq = smoothed.freq;
    key.q = smoothed.type == eqBell ? smoothed.q : 0.0f;
    key.sampleRate = sampleRate;

    if (! (key == detectorKey))
    {
        const double fc = std::clamp ((double) smoothed.freq, 10.0, 0.49 * sampleRate);
        const double g = std::tan (pi * fc / sampleRate);

        if (smoothed.type == eqBell)
        {
            const double k = 1.0 / std::clamp ((double) smoothed.q, 0.1, 40.0);
            detector = FilterSection::stateVariable (g, k, 0.0, k, 0.0);         // band-pass, 0 dB at fc
        }
        else if (smoothed.type == eqLowShelf)
        {
            detector = FilterSection::stateVariable (g, sqrt2, 0.0, 0.0, 1.0);   // low-pass
        }
        else
        {
            detector = FilterSection::stateVariable (g, sqrt2, 1.0, -sqrt2, -1.0); // high-pass
        }

        detectorKey = key;
    }

    if (smoothed.attack != coeffAttackMs || smoothed.release != coeffReleaseMs || sampleRate != coeffSampleRate)
    {
        attackCoeff = std::exp (-1.0 / (std::max (smoothed.attack, 0.1f) * 0.001 * sampleRate));
        releaseCoeff = std::exp (-1.0 / (std::max (smoothed.release, 1.0f) * 0.001 * sampleRate));
        coeffAttackMs = smoothed.attack;
        coeffReleaseMs = smoothed.release;
        coeffSampleRate = sampleRate;
    }
}

void EqBand::updateDynamics (const float* const channels[2], int numChannels, int offset, int count) noexcept
{
    if (! hasDynamics (smoothed.type) || std::abs (smoothed.range) < 0.01f)
    {
        levelDb = -120.0f;
        dynGainDb = dynGainDb + (0.0f - dynGainDb) * glideAmount;
        return;
    }

    updateDetectorCoefficients();

    const float* left = channels[0] + offset;
    const float* right = numChannels > 1 ? channels[1] + offset : left; // mono: R is L
    const int place = std::clamp (smoothed.place, 0, eqNumPlaces - 1);
    const bool stereoPair = numChannels > 1 && place == eqPlaceStereo;

    double env = envelope;
    FilterState& first = detectorStates[0];

    for (int i = 0; i < count; ++i)
    {
        const double l = left[i];
        const double r = right[i];
        double y;

        switch (place)
        {
            case eqPlaceLeft:  y = std::abs (detector.processSample (first, l)); break;
            case eqPlaceRight: y = std::abs (detector.processSample (first, r)); break;
            case eqPlaceMid:   y = std::abs (detector.processSample (first, (l + r) * 0.5)); break;
            case eqPlaceSide:  y = std::abs (detector.processSample (first, (l - r) * 0.5)); break;
            default:
                y = std::abs (detector.processSample (first, l));
                if (stereoPair)
                    y = std::max (y, std::abs (detector.processSample (detectorStates[1], r)));
                break;
        }

        env = y + (env - y) * (y > env ? attackCoeff : releaseCoeff);
    }

    envelope = env;
    levelDb = (float) (20.0 * std::log10 (std::max (env, 1.0e-7)));

    const float over = std::max (levelDb - smoothed.thresh, 0.0f) * 0.75f;
    const float amount = std::min (over, std::abs (smoothed.range));
    dynGainDb = smoothed.range < 0.0f ? -amount : amount;
}

void EqBand::applyFilter (const FilterCascade& filter, float* const channels[2], int numChannels,
                          int offset, int count, float fadeFrom, float fadeTo) noexcept
{
    float* left = channels[0] + offset;
    float* right = numChannels > 1 ? channels[1] + offset : nullptr;
    FilterState* set0 = filterStates[0];
    FilterState* set1 = filterStates[1];

    switch (std::clamp (smoothed.place, 0, eqNumPlaces - 1))
    {
        case eqPlaceStereo:
            if (right != nullptr)
            {
                forEachMixedSample (count, fadeFrom, fadeTo, [&] (int i, double h)
                {
                    const double l = left[i], r = right[i];
                    const double fl = filter.processSample (set0, l);
                    const double fr = filter.processSample (set1, r);
                    left[i] = (float) (l + (fl - l) * h);
                    right[i] = (float) (r + (fr - r) * h);
                });
                break;
            }
            [[fallthrough]];

        case eqPlaceLeft:
            forEachMixedSample (count, fadeFrom, fadeTo, [&] (int i, double h)
            {
                const double l = left[i];
                left[i] = (float) (l + (filter.processSample (set0, l) - l) * h);
            });
            break;

        case eqPlaceRight:
            if (right != nullptr)
            {
                forEachMixedSample (count, fadeFrom, fadeTo, [&] (int i, double h)
                {
                    const double r = right[i];
                    right[i] = (float) (r + (filter.processSample (set1, r) - r) * h);
                });
            }
            break;

        case eqPlaceMid:
            if (right == nullptr)
            {
                forEachMixedSample (count, fadeFrom, fadeTo, [&] (int i, double h)
                {
                    const double l = left[i];
                    left[i] = (float) (l + (filter.processSample (set0, l) - l) * h);
                });
                break;
            }

            forEachMixedSample (count, fadeFrom, fadeTo, [&] (int i, double h)
            {
                const double l = left[i], r = right[i];
                const double m = (l + r) * 0.5, s = (l - r) * 0.5;
                const double fm = filter.processSample (set0, m);
                left[i] = (float) (l + (fm + s - l) * h);
                right[i] = (float) (r + (fm - s - r) * h);
            });
            break;

        case eqPlaceSide:
        default:
            if (right != nullptr)
            {
                forEachMixedSample (count, fadeFrom, fadeTo, [&] (int i, double h)
                {
                    const double l = left[i], r = right[i];
                    const double m = (l + r) * 0.5, s = (l - r) * 0.5;
                    const double fs = filter.processSample (set0, s);
                    left[i] = (float) (l + (m + fs - l) * h);
                    right[i] = (float) (r + (m - fs - r) * h);
                });
            }
            break;
    }
}

void EqBand::process (float* const channels[2], int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || channels[0] == nullptr || numSamples <= 0)
        return;

    numChannels = (numChannels > 1 && channels[1] != nullptr) ? 2 : 1;

    keepTargetFinite();

    if (! initialised)
    {
        smoothed = target;
        initialised = true;
    }

    if (! target.active && ! smoothed.active)
    {
        clearRunningState();
        return;
    }

    for (int offset = 0; offset < numSamples; offset += subBlockSize)
    {
        const int count = std::min (subBlockSize, numSamples - offset);

        glideTowardTarget();

        if (target.place != smoothed.place)
        {
            clearFilterStates();
            smoothed.place = target.place;
        }

        updateDynamics (channels, numChannels, offset, count);

        const float gainDb = smoothed.gain + (hasDynamics (smoothed.type) ? dynGainDb : 0.0f);
        const FilterCascade& filter = designedFilter (gainDb);

        const float from = fade;
        const float to = target.active ? std::min (from + fadeStep, 1.0f) : std::max (from - fadeStep, 0.0f);
        fade = to;

        if (to <= 0.0f && from <= 0.0f)
        {
            smoothed.active = false;
            continue;
        }

        smoothed.active = true;
        applyFilter (filter, channels, numChannels, offset, count, from, to);
    }
}
