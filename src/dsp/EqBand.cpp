#include "dsp/EqBand.h"

#include "dsp/StereoValue.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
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

// The wet mix of `count` samples from position `start` of a step, rising linearly over the step
// from `from` (exclusive) to `to` (reached at the step's last sample).
void fillMix (float* mix, int start, int count, float from, float to) noexcept
{
    for (int i = 0; i < count; ++i)
        mix[i] = from == to ? to : from + (to - from) * (float) (start + i + 1) / (float) EqBand::subBlockSize;
}


template <typename Value> constexpr int numLanes = sizeof (Value) / sizeof (double);
inline double lane (double v, int) noexcept { return v; }
inline void setLane (double& v, int, double x) noexcept { v = x; }
inline double lane (const StereoValue& v, int i) noexcept { return v[i]; }
inline void setLane (StereoValue& v, int i, double x) noexcept { v[i] = x; }

// A cascade of known shape running one or two channels, with its states held in locals while it
// runs a sub-block so that the recursions stay in registers; the states go back to their owners
// (one state array per lane) at the end.
template <typename Value, bool OnePole, int NumStateVariable>
class Chain
{
public:
    Chain (const FilterCascade& c, FilterState* const* states) noexcept : Chain (c.sections, states) {}

    Chain (const FilterSection* cascadeSections, FilterState* const* states) noexcept
        : sections (cascadeSections), homes (states)
    {
        for (int i = 0; i < size; ++i)
            for (int l = 0; l < numLanes<Value>; ++l)
            {
                setLane (s1[i], l, homes[l][i].s1);
                setLane (s2[i], l, homes[l][i].s2);
            }
    }

    ~Chain()
    {
        for (int i = 0; i < size; ++i)
            for (int l = 0; l < numLanes<Value>; ++l)
                homes[l][i] = { lane (s1[i], l), lane (s2[i], l) };
    }

    Chain (const Chain&) = delete;
    Chain& operator= (const Chain&) = delete;

    Value operator() (Value x) noexcept
    {
        if constexpr (OnePole)
            x = sections[0].runOnePole (s1[0], x);

        for (int i = OnePole ? 1 : 0; i < size; ++i)
            x = sections[i].runStateVariable (s1[i], s2[i], x);

        return x;
    }

    // Runs the cascade over x[0..n) in place. In step t section j works on sample t - j, so the
    // sections of one step do not wait for each other; each section still sees its samples in
    // order and computes exactly what it would sample by sample.
    void runBlock (Value* x, int n) noexcept
    {
        if (n < size)
        {
            for (int i = 0; i < n; ++i)
                x[i] = (*this) (x[i]);
            return;
        }

        int t = 0;
        for (; t < size - 1; ++t)
            runStep<true> (x, t, n);
        for (; t < n; ++t)
            runStep<false> (x, t, n);
        for (; t < n + size - 1; ++t)
            runStep<true> (x, t, n);
    }

    static constexpr int size = (OnePole ? 1 : 0) + NumStateVariable;

private:
    template <bool AtTheEdges>
    void runStep (Value* x, int t, int n) noexcept
    {
        for (int j = 0; j < size; ++j)
        {
            const int i = t - j;
            if (AtTheEdges && (i < 0 || i >= n))
                continue;

            if (OnePole && j == 0)
                x[i] = sections[0].runOnePole (s1[0], x[i]);
            else
                x[i] = sections[j].runStateVariable (s1[j], s2[j], x[i]);
        }
    }

    static constexpr int slots = size > 0 ? size : 1;
    const FilterSection* sections;
    FilterState* const* homes;
    Value s1[slots] {}, s2[slots] {};
};

// Any other shape: section by section, lane by lane.
template <typename Value>
class AnyChain
{
public:
    AnyChain (const FilterCascade& c, FilterState* const* states) noexcept : cascade (c), homes (states) {}

    Value operator() (Value x) noexcept
    {
        for (int l = 0; l < numLanes<Value>; ++l)
            setLane (x, l, cascade.processSample (homes[l], lane (x, l)));
        return x;
    }

    void runBlock (Value* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = (*this) (x[i]);
    }

    static constexpr int size = kMaxFilterSections;

private:
    const FilterCascade& cascade;
    FilterState* const* homes;
};

template <bool OnePole, int NumStateVariable>
struct KnownShape
{
    template <typename Value>
    using Runner = Chain<Value, OnePole, NumStateVariable>;
};

struct AnyShape
{
    template <typename Value>
    using Runner = AnyChain<Value>;
};

// Calls body with the shape of the cascade. The design only ever puts a one-pole section first.
template <typename Body>
void withShapeOf (const FilterCascade& c, Body&& body) noexcept
{
    bool plain = true;
    for (int i = 1; i < c.count; ++i)
        plain = plain && ! c.sections[i].firstOrder;

    const bool onePole = c.count > 0 && c.sections[0].firstOrder;

    if (plain && onePole)
    {
        switch (c.count)
        {
            case 1: return body (KnownShape<true, 0>());
            case 2: return body (KnownShape<true, 1>());
            default: break;
        }
    }
    else if (plain)
    {
        switch (c.count)
        {
            case 0: return body (KnownShape<false, 0>());
            case 1: return body (KnownShape<false, 1>());
            case 2: return body (KnownShape<false, 2>());
            case 3: return body (KnownShape<false, 3>());
            case 4: return body (KnownShape<false, 4>());
            default: break;
        }
    }

    body (AnyShape());
}

// Runs a placement's signal through the filter: in (i) takes sample i of the sub-block from the
// channels, out (i, filtered, mix) puts it back. A single section runs sample by sample; longer
// cascades run the whole sub-block section-staggered (Chain::runBlock).
template <typename Filter, typename In, typename Out>
void runPlaced (Filter&& filter, int count, const float* mix, In&& in, Out&& out) noexcept
{
    if constexpr (std::decay_t<Filter>::size <= 1)
    {
        for (int i = 0; i < count; ++i)
            out (i, filter (in (i)), (double) mix[i]);
    }
    else
    {
        using Value = decltype (in (0));
        Value signal[EqBand::subBlockSize];

        for (int i = 0; i < count; ++i)
            signal[i] = in (i);

        filter.runBlock (signal, count);

        for (int i = 0; i < count; ++i)
            out (i, signal[i], (double) mix[i]);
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
    stepPosition = 0;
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

double EqBand::currentWarp() noexcept
{
    if (smoothed.freq != warpFreq || sampleRate != warpSampleRate)
    {
        warp = bandFilterWarp (smoothed.freq, sampleRate);
        warpFreq = smoothed.freq;
        warpSampleRate = sampleRate;
    }

    return warp;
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
        cascade = designBandFilter (smoothed, gainDb, sampleRate, currentWarp());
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
        const double g = currentWarp(); // the band's own corner, 10 Hz .. 0.49 fs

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
    const float* left = channels[0] + offset;
    const float* right = numChannels > 1 ? channels[1] + offset : left; // mono: R is L
    const int place = std::clamp (smoothed.place, 0, eqNumPlaces - 1);

    double env = envelope;
    const double attack = attackCoeff, release = releaseCoeff;
    auto follow = [&] (double y)
    {
        env = y + (env - y) * (y > env ? attack : release);
    };

    // One detected signal through state pair 0.
    auto detect = [&] (auto input)
    {
        FilterState* home = detectorStates;
        Chain<double, false, 1> f (&detector, &home);
        for (int i = 0; i < count; ++i)
            follow (std::abs (f (input (i))));
    };

    if (place == eqPlaceStereo && numChannels > 1)
    {
        // both channels at once, the right one through pair 1; the louder one counts
        FilterState* homes[2] = { &detectorStates[0], &detectorStates[1] };
        Chain<StereoValue, false, 1> f (&detector, homes);
        for (int i = 0; i < count; ++i)
        {
            const StereoValue y = f (StereoValue { left[i], right[i] });
            follow (std::max (std::abs (y[0]), std::abs (y[1])));
        }
    }
    else
    {
        switch (place)
        {
            case eqPlaceRight: detect ([&] (int i) { return (double) right[i]; }); break;
            case eqPlaceMid:   detect ([&] (int i) { return ((double) left[i] + (double) right[i]) * 0.5; }); break;
            case eqPlaceSide:  detect ([&] (int i) { return ((double) left[i] - (double) right[i]) * 0.5; }); break;
            default:           detect ([&] (int i) { return (double) left[i]; }); break;
        }
    }

    envelope = env;
}

void EqBand::applyFilter (const FilterCascade& filter, float* const channels[2], int numChannels,
                          int offset, int count, float fadeFrom, float fadeTo) noexcept
{
    count = std::clamp (count, 0, subBlockSize - stepPosition);
    const int place = std::clamp (smoothed.place, 0, eqNumPlaces - 1);
    const bool twoChannels = numChannels > 1;

    // On a mono track "Rechts" and "Side" have nothing to work on; "Stereo" and "Mid" filter it.
    if (! twoChannels && (place == eqPlaceRight || place == eqPlaceSide))
        return;

    const int route = twoChannels ? place : eqPlaceLeft;
    float* left = channels[0] + offset;
    float* right = twoChannels ? channels[1] + offset : left;

    float mix[subBlockSize];
    fillMix (mix, stepPosition, count, fadeFrom, fadeTo);

    // Channel set 0 serves left, mono, mid and side, set 1 the right channel.
    FilterState* const sets[2] = { filterStates[0], filterStates[1] };

    withShapeOf (filter, [&] (auto shape)
    {
        using Shape = decltype (shape);
        using Mono = typename Shape::template Runner<double>;
        using Stereo = typename Shape::template Runner<StereoValue>;

        auto mid = [&] (int i) { return ((double) left[i] + (double) right[i]) * 0.5; };
        auto side = [&] (int i) { return ((double) left[i] - (double) right[i]) * 0.5; };
        auto mixInto = [] (float* x, int i, double filtered, double h)
        {
            const double v = x[i];
            x[i] = (float) (v + (filtered - v) * h);
        };

        switch (route)
        {
            case eqPlaceStereo:
                runPlaced (Stereo (filter, sets), count, mix,
                           [&] (int i) { return StereoValue { left[i], right[i] }; },
                           [&] (int i, StereoValue y, double h)
                           {
                               const StereoValue x { left[i], right[i] };
                               const StereoValue wet = x + (y - x) * h;
                               left[i] = (float) wet[0];
                               right[i] = (float) wet[1];
                           });
                break;

            case eqPlaceRight:
                runPlaced (Mono (filter, sets + 1), count, mix,
                           [&] (int i) { return (double) right[i]; },
                           [&] (int i, double y, double h) { mixInto (right, i, y, h); });
                break;

            case eqPlaceMid:
                runPlaced (Mono (filter, sets), count, mix, mid,
                           [&] (int i, double fm, double h)
                           {
                               const double l = left[i], r = right[i], s = side (i);
                               left[i] = (float) (l + (fm + s - l) * h);
                               right[i] = (float) (r + (fm - s - r) * h);
                           });
                break;

            case eqPlaceSide:
                runPlaced (Mono (filter, sets), count, mix, side,
                           [&] (int i, double fs, double h)
                           {
                               const double l = left[i], r = right[i], m = mid (i);
                               left[i] = (float) (l + (m + fs - l) * h);
                               right[i] = (float) (r + (m - fs - r) * h);
                           });
                break;

            default:
                runPlaced (Mono (filter, sets), count, mix,
                           [&] (int i) { return (double) left[i]; },
                           [&] (int i, double y, double h) { mixInto (left, i, y, h); });
                break;
        }
    });
}

// The control work at the first sample of a step: glide, placement, fade step and design.
void EqBand::beginStep() noexcept
{
    // A band that is off and has faded out rests: nothing to glide, detect or filter.
    if (! target.active && ! smoothed.active)
    {
        clearRunningState();
        return;
    }

    glideTowardTarget();

    if (target.place != smoothed.place)
    {
        clearFilterStates();
        smoothed.place = target.place;
    }

    const float from = fade;
    const float to = target.active ? std::min (from + fadeStep, 1.0f) : std::max (from - fadeStep, 0.0f);
    fade = to;

    if (to <= 0.0f && from <= 0.0f)
    {
        smoothed.active = false;
        clearRunningState();
        return;
    }

    smoothed.active = true;
    stepFadeFrom = from;
    stepFadeTo = to;

    stepDetects = hasDynamics (smoothed.type) && std::abs (smoothed.range) >= 0.01f;
    if (stepDetects)
        updateDetectorCoefficients();

    designedFilter (smoothed.gain + (hasDynamics (smoothed.type) ? dynGainDb : 0.0f));
}

// After the last sample of a step: the detector's level and the dynamic gain for the next step.
void EqBand::endStep() noexcept
{
    if (! smoothed.active)
        return;

    if (! stepDetects)
    {
        levelDb = -120.0f;
        dynGainDb = dynGainDb + (0.0f - dynGainDb) * glideAmount; // decays by 0.7 per step
        return;
    }

    levelDb = 20.0f * std::log10 ((float) std::max (envelope, 1.0e-7));

    // 0.75 dB per dB above the threshold, up to the range; a negative range cuts
    const float over = std::max (levelDb - smoothed.thresh, 0.0f) * 0.75f;
    const float amount = std::min (over, std::abs (smoothed.range));
    dynGainDb = smoothed.range < 0.0f ? -amount : amount;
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

    // Off and faded out: every step of this call rests, so the band costs nothing.
    if (! target.active && ! smoothed.active)
    {
        clearRunningState();
        stepPosition = (stepPosition + numSamples) % subBlockSize;
        return;
    }

    for (int offset = 0; offset < numSamples;)
    {
        if (stepPosition == 0)
            beginStep();

        const int count = std::min (subBlockSize - stepPosition, numSamples - offset);

        if (smoothed.active)
        {
            if (stepDetects)
                updateDynamics (channels, numChannels, offset, count);

            applyFilter (cascade, channels, numChannels, offset, count, stepFadeFrom, stepFadeTo);
        }

        offset += count;
        stepPosition += count;

        if (stepPosition == subBlockSize)
        {
            endStep();
            stepPosition = 0;
        }
    }
}
