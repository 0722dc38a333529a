#include "dsp/EqBand.h"

#include "dsp/StereoValue.h"
#include "dsp/Vectorise.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr double sqrt2 = 1.41421356;
constexpr float glideAmount = 0.3f;   // share of the remaining distance covered per step
constexpr float fadeStep = 0.25f;     // on/off crossfade per step: 64 samples in all
constexpr float amplitudeDbPerOctave = 6.0205999f; // 20 log10 (2)

bool hasDynamics (int type) noexcept
{
    return type >= eqBell && type <= eqHighShelf;
}

// One glide step in the log domain. Once the step is too small to matter (and float rounding
// could leave the value a few ulps short forever) the value lands on the goal, so a settled
// band does no transcendental work and its coefficients stay cached.
float glideLog (float current, float goal, float lnGoal) noexcept
{
    if (current == goal)
        return goal;

    const float lnCurrent = std::log (current);
    const float next = std::exp (lnCurrent + (lnGoal - lnCurrent) * glideAmount);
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

// Four lanes in one value: a stereo pair's filter and its detector run as one recursion. (Values
// of it only pass between functions that are inlined into one another, so the calling convention
// that GCC warns about never comes into play.)
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
using QuadValue = double __attribute__ ((vector_size (32)));
 #define MORVANE_KERNEL inline __attribute__ ((always_inline))
 #define MORVANE_INLINE_LAMBDA __attribute__ ((always_inline))
#else
struct QuadValue
{
    double v[4];
    double& operator[] (int i) noexcept { return v[i]; }
    double operator[] (int i) const noexcept { return v[i]; }
};
inline QuadValue operator+ (QuadValue a, QuadValue b) noexcept { return { a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3] }; }
inline QuadValue operator* (QuadValue a, QuadValue b) noexcept { return { a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3] }; }
 #define MORVANE_KERNEL inline
 #define MORVANE_INLINE_LAMBDA
#endif

template <typename Value> constexpr int numLanes = sizeof (Value) / sizeof (double);
inline double lane (double v, int) noexcept { return v; }
inline void setLane (double& v, int, double x) noexcept { v = x; }
inline double lane (const StereoValue& v, int i) noexcept { return v[i]; }
inline void setLane (StereoValue& v, int i, double x) noexcept { v[i] = x; }
inline double lane (const QuadValue& v, int i) noexcept { return v[i]; }

// One section running on every lane of a value, each lane with its own recursion and its own
// state, held in locals while it runs so that the recursion stays in registers. The states go back
// to their owners with store().
template <typename Value>
struct LaneSection
{
    // all set by load()
    Value d, c1, c2, a11, a12, a21, a22, b1, b2;
    Value s1, s2;

    void load (const SectionRecursion* const* recursions, FilterState* const* states) noexcept
    {
        auto gather = [&] (auto field)
        {
            if constexpr (numLanes<Value> == 1)
                return field (0);
            else if constexpr (numLanes<Value> == 2)
                return Value { field (0), field (1) };
            else
                return Value { field (0), field (1), field (2), field (3) };
        };

        d = gather ([&] (int l) { return recursions[l]->d; });
        c1 = gather ([&] (int l) { return recursions[l]->c1; });
        c2 = gather ([&] (int l) { return recursions[l]->c2; });
        a11 = gather ([&] (int l) { return recursions[l]->a11; });
        a12 = gather ([&] (int l) { return recursions[l]->a12; });
        a21 = gather ([&] (int l) { return recursions[l]->a21; });
        a22 = gather ([&] (int l) { return recursions[l]->a22; });
        b1 = gather ([&] (int l) { return recursions[l]->b1; });
        b2 = gather ([&] (int l) { return recursions[l]->b2; });
        s1 = gather ([&] (int l) { return states[l]->s1; });
        s2 = gather ([&] (int l) { return states[l]->s2; });
    }

    void store (FilterState* const* states) const noexcept
    {
        for (int l = 0; l < numLanes<Value>; ++l)
            *states[l] = { lane (s1, l), lane (s2, l) };
    }

    // As SectionRecursion::run.
    MORVANE_KERNEL Value run (const Value& x) noexcept
    {
        const Value y = d * x + c1 * s1 + c2 * s2;
        const Value next1 = a11 * s1 + a12 * s2 + b1 * x;
        s2 = a21 * s1 + a22 * s2 + b2 * x;
        s1 = next1;
        return y;
    }

    // A one-pole section: s2 stays as it is (0).
    MORVANE_KERNEL Value runOnePole (const Value& x) noexcept
    {
        const Value y = d * x + c1 * s1;
        s1 = a11 * s1 + b1 * x;
        return y;
    }
};

// A cascade of known shape running one or two channels (one lane each, all lanes with the same
// coefficients); states[l][i] is the state of section i for lane l.
template <typename Value, bool OnePole, int NumStateVariable>
class Chain
{
public:
    Chain (const SectionRecursion* recursions, FilterState* const* states) noexcept : homes (states)
    {
        for (int i = 0; i < size; ++i)
        {
            const SectionRecursion* r[numLanes<Value>];
            FilterState* st[numLanes<Value>];
            for (int l = 0; l < numLanes<Value>; ++l)
            {
                r[l] = recursions + i;
                st[l] = homes[l] + i;
            }
            sections[i].load (r, st);
        }
    }

    ~Chain()
    {
        for (int i = 0; i < size; ++i)
        {
            FilterState* st[numLanes<Value>];
            for (int l = 0; l < numLanes<Value>; ++l)
                st[l] = homes[l] + i;
            sections[i].store (st);
        }
    }

    Chain (const Chain&) = delete;
    Chain& operator= (const Chain&) = delete;

    MORVANE_KERNEL Value operator() (Value x) noexcept
    {
        for (int i = 0; i < size; ++i)
            x = runSection (i, x);
        return x;
    }

    // Runs the cascade over x[0..n) in place. In step t section j works on sample t - j, so the
    // sections of one step do not wait for each other; each section still sees its samples in
    // order and computes exactly what it would sample by sample.
    MORVANE_KERNEL void runBlock (Value* x, int n) noexcept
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
    MORVANE_KERNEL Value runSection (int i, Value x) noexcept
    {
        return (OnePole && i == 0) ? sections[0].runOnePole (x) : sections[i].run (x);
    }

    template <bool AtTheEdges>
    MORVANE_KERNEL void runStep (Value* x, int t, int n) noexcept
    {
        for (int j = 0; j < size; ++j)
        {
            const int i = t - j;
            if (AtTheEdges && (i < 0 || i >= n))
                continue;

            x[i] = runSection (j, x[i]);
        }
    }

    static constexpr int slots = size > 0 ? size : 1;
    LaneSection<Value> sections[slots];
    FilterState* const* homes;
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
    struct Runner : Chain<Value, OnePole, NumStateVariable>
    {
        Runner (const FilterCascade&, const SectionRecursion* r, FilterState* const* states) noexcept
            : Chain<Value, OnePole, NumStateVariable> (r, states) {}
    };
};

struct AnyShape
{
    template <typename Value>
    struct Runner : AnyChain<Value>
    {
        Runner (const FilterCascade& c, const SectionRecursion*, FilterState* const* states) noexcept
            : AnyChain<Value> (c, states) {}
    };
};

// Calls body with the shape of the cascade. The design only ever puts a one-pole section first.
template <typename Body>
MORVANE_KERNEL void withShapeOf (const FilterCascade& c, Body&& body) noexcept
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

// Runs a placement's signal through the filter: in (i) takes sample i of the stretch from the
// channels, out (i, filtered, mix) puts it back. A single section runs sample by sample; longer
// cascades run the whole stretch section-staggered (Chain::runBlock).
template <typename Filter, typename In, typename Out>
MORVANE_KERNEL void runPlaced (Filter&& filter, int count, const float* mix, In&& in, Out&& out) noexcept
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

// The detector's envelope: it rises with the attack coefficient and falls with the release one.
MORVANE_KERNEL void follow (double& env, double y, double attack, double release) noexcept
{
    env = y + (env - y) * (y > env ? attack : release);
}

// The stereo pair's filter (lanes 0 and 1) on l and r, mixed in by mix, beside the detector
// (lanes 2 and 3) on dl and dr, whose louder side drives the envelope. The detector may hear the
// same samples as the filter or later ones; it reads them before the filter writes.
MORVANE_KERNEL void filterAndDetectStereo (LaneSection<QuadValue>& f, float* l, float* r, const float* dl,
                                           const float* dr, const float* mix, int count, double& env,
                                           double attack, double release) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double x0 = l[i], x1 = r[i];
        const QuadValue y = f.run (QuadValue { x0, x1, (double) dl[i], (double) dr[i] });
        follow (env, std::max (std::abs (y[2]), std::abs (y[3])), attack, release);
        const double h = mix[i];
        l[i] = (float) (x0 + (y[0] - x0) * h);
        r[i] = (float) (x1 + (y[1] - x1) * h);
    }
}

// Calls body (in, out) for a placement that filters one signal: in (i) reads sample i of that
// signal from the channels, out (i, filtered, mix) mixes the filtered sample back into them.
template <typename Body>
MORVANE_KERNEL void withPlacedSignal (int route, float* left, float* right, Body&& body) noexcept
{
    auto mid = [=] (int i) { return ((double) left[i] + (double) right[i]) * 0.5; };
    auto side = [=] (int i) { return ((double) left[i] - (double) right[i]) * 0.5; };
    auto mixInto = [] (float* x, int i, double filtered, double h)
    {
        const double v = x[i];
        x[i] = (float) (v + (filtered - v) * h);
    };
    // back to left and right from a mid and a side of which one is filtered
    auto mixMidSide = [=] (int i, double m, double s, double h)
    {
        const double l = left[i], r = right[i];
        left[i] = (float) (l + (m + s - l) * h);
        right[i] = (float) (r + (m - s - r) * h);
    };

    switch (route)
    {
        case eqPlaceRight:
            body ([=] (int i) { return (double) right[i]; },
                  [=] (int i, double y, double h) { mixInto (right, i, y, h); });
            break;

        case eqPlaceMid:
            body (mid, [=] (int i, double fm, double h) { mixMidSide (i, fm, side (i), h); });
            break;

        case eqPlaceSide:
            body (side, [=] (int i, double fs, double h) { mixMidSide (i, mid (i), fs, h); });
            break;

        default: // "Links", and every placement that filters a mono track
            body ([=] (int i) { return (double) left[i]; },
                  [=] (int i, double y, double h) { mixInto (left, i, y, h); });
            break;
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
    smoothed.freq = glideLog (smoothed.freq, target.freq, freqGoal.lnOf (target.freq));
    smoothed.q = glideLog (smoothed.q, target.q, qGoal.lnOf (target.q));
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
        designBandFilter (cascade, smoothed, gainDb, sampleRate, currentWarp());
        cascadeKey = key;

        for (int i = 0; i < cascade.count; ++i)
            recursions[i] = SectionRecursion::of (cascade.sections[i]);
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

        detectorRecursion = SectionRecursion::of (detector);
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

    // One detected signal through state pair 0.
    auto detect = [&] (auto input)
    {
        FilterState* home = detectorStates;
        Chain<double, false, 1> f (&detectorRecursion, &home);
        for (int i = 0; i < count; ++i)
            follow (env, std::abs (f (input (i))), attack, release);
    };

    if (place == eqPlaceStereo && numChannels > 1)
    {
        // both channels at once, the right one through pair 1; the louder one counts
        FilterState* homes[2] = { &detectorStates[0], &detectorStates[1] };
        const SectionRecursion* rs[2] = { &detectorRecursion, &detectorRecursion };
        LaneSection<StereoValue> f;
        f.load (rs, homes);
        for (int i = 0; i < count; ++i)
        {
            const StereoValue y = f.run (StereoValue { left[i], right[i] });
            follow (env, std::max (std::abs (y[0]), std::abs (y[1])), attack, release);
        }
        f.store (homes);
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

// On a mono track "Rechts" and "Side" have nothing to filter; "Stereo" and "Mid" filter the
// channel as "Links" does.
static int filterRoute (int place, bool twoChannels) noexcept
{
    if (twoChannels)
        return place;
    return (place == eqPlaceRight || place == eqPlaceSide) ? -1 : eqPlaceLeft;
}

MORVANE_WIDE_LOOP void EqBand::applyFilter (float* const channels[2], int numChannels, int offset, int count) noexcept
{
    const bool twoChannels = numChannels > 1;
    const int route = filterRoute (std::clamp (smoothed.place, 0, eqNumPlaces - 1), twoChannels);
    if (route < 0)
        return;

    float* left = channels[0] + offset;
    float* right = twoChannels ? channels[1] + offset : left;

    float mix[subBlockSize];
    fillMix (mix, stepPosition, count, stepFadeFrom, stepFadeTo);

    // Channel set 0 serves left, mono, mid and side, set 1 the right channel.
    FilterState* const sets[2] = { filterStates[0], filterStates[1] };

    auto stereoIn = [&] (int i) { return StereoValue { left[i], right[i] }; };
    auto stereoOut = [&] (int i, StereoValue y, double h)
    {
        const StereoValue x { left[i], right[i] };
        const StereoValue wet = x + (y - x) * h;
        left[i] = (float) wet[0];
        right[i] = (float) wet[1];
    };

    withShapeOf (cascade, [&] (auto shape) MORVANE_INLINE_LAMBDA
    {
        using Shape = decltype (shape);

        if (route == eqPlaceStereo)
        {
            runPlaced (typename Shape::template Runner<StereoValue> (cascade, recursions, sets), count, mix,
                       stereoIn, stereoOut);
            return;
        }

        withPlacedSignal (route, left, right, [&] (auto in, auto out)
        {
            using Mono = typename Shape::template Runner<double>;
            runPlaced (Mono (cascade, recursions, route == eqPlaceRight ? sets + 1 : sets), count, mix, in, out);
        });
    });
}

// The usual dynamic band: one section whose detector hears what the filter hears. Filter and
// detector run side by side in one recursion, the stereo pair's four lanes in one value.
MORVANE_WIDE_LOOP void EqBand::runStretch (float* const channels[2], int numChannels, int offset, int count) noexcept
{
    const bool twoChannels = numChannels > 1;
    const int route = filterRoute (std::clamp (smoothed.place, 0, eqNumPlaces - 1), twoChannels);
    const bool fused = stepDetects && route >= 0 && cascade.count == 1 && ! cascade.sections[0].firstOrder;

    if (! fused)
    {
        if (stepDetects)
            updateDynamics (channels, numChannels, offset, count);
        applyFilter (channels, numChannels, offset, count);
        return;
    }

    float* left = channels[0] + offset;
    float* right = twoChannels ? channels[1] + offset : left;

    float mix[subBlockSize];
    fillMix (mix, stepPosition, count, stepFadeFrom, stepFadeTo);

    double env = envelope;
    const double attack = attackCoeff, release = releaseCoeff;

    if (route == eqPlaceStereo)
    {
        // lanes: left and right filter, left and right detector
        FilterState* homes[4] = { &filterStates[0][0], &filterStates[1][0], &detectorStates[0], &detectorStates[1] };
        const SectionRecursion* rs[4] = { &recursions[0], &recursions[0], &detectorRecursion, &detectorRecursion };
        LaneSection<QuadValue> f;
        f.load (rs, homes);
        filterAndDetectStereo (f, left, right, left, right, mix, count, env, attack, release);
        f.store (homes);
    }
    else
    {
        // lanes: the filter and the detector of one placed signal
        FilterState* homes[2] = { &filterStates[route == eqPlaceRight ? 1 : 0][0], &detectorStates[0] };
        const SectionRecursion* rs[2] = { &recursions[0], &detectorRecursion };
        LaneSection<StereoValue> f;
        f.load (rs, homes);

        withPlacedSignal (route, left, right, [&] (auto in, auto out)
        {
            for (int i = 0; i < count; ++i)
            {
                const double x = in (i);
                const StereoValue y = f.run (StereoValue { x, x });
                follow (env, std::abs (y[1]), attack, release);
                out (i, y[0], (double) mix[i]);
            }
        });

        f.store (homes);
    }

    envelope = env;
}

// Whether the coming steps of this call can run with the detector one step ahead of the filter:
// a dynamic band in "Stereo" on two channels, fully faded in, whose placement does not change.
bool EqBand::canDetectAhead (int numChannels) const noexcept
{
    return stepPosition == 0 && numChannels > 1 && target.active && fade >= 1.0f
           && target.place == eqPlaceStereo && smoothed.place == eqPlaceStereo
           && hasDynamics (target.type) && std::abs (target.range) >= 0.01f;
}

// Runs numSteps (at least 2) whole steps from the start of the channels. A step's design waits for
// the detector's level at the end of the step before; with the detector of step k + 1 running
// beside the filter of step k, that design is done while the filter of the step before still runs,
// rather than between the two. Every step computes what it computes on the usual path.
MORVANE_WIDE_LOOP int EqBand::runDetectorAhead (float* const channels[2], int numSteps) noexcept
{
    beginStep();

    // a dynamic type always designs one state-variable section; anything else takes the usual path
    if (! (stepDetects && smoothed.active && cascade.count == 1 && ! cascade.sections[0].firstOrder))
    {
        runStretch (channels, 2, 0, subBlockSize);
        endStep();
        return 1;
    }

    updateDynamics (channels, 2, 0, subBlockSize); // step 0's detector alone

    float mix[subBlockSize];
    FilterState* homes[4] = { &filterStates[0][0], &filterStates[1][0], &detectorStates[0], &detectorStates[1] };

    for (int k = 0; k + 1 < numSteps; ++k)
    {
        endStep();
        const SectionRecursion filter = recursions[0]; // step k's design, before step k + 1's replaces it
        fillMix (mix, 0, subBlockSize, stepFadeFrom, stepFadeTo);

        beginStep(); // glide and design for step k + 1; the fade stays at 1 and nothing is cleared

        const SectionRecursion* rs[4] = { &filter, &filter, &detectorRecursion, &detectorRecursion };
        LaneSection<QuadValue> f;
        f.load (rs, homes);

        float* left = channels[0] + k * subBlockSize;
        float* right = channels[1] + k * subBlockSize;
        double env = envelope;
        filterAndDetectStereo (f, left, right, left + subBlockSize, right + subBlockSize, mix, subBlockSize, env,
                               attackCoeff, releaseCoeff);
        envelope = env;
        f.store (homes);
    }

    endStep();
    applyFilter (channels, 2, (numSteps - 1) * subBlockSize, subBlockSize); // the last step's filter alone
    return numSteps;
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

    // 20 log10 as a scaled log2, the cheaper function (equal to rounding)
    levelDb = std::log2 ((float) std::max (envelope, 1.0e-7)) * amplitudeDbPerOctave;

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

    int offset = 0;
    if (numSamples >= 2 * subBlockSize && canDetectAhead (numChannels))
        offset = runDetectorAhead (channels, numSamples / subBlockSize) * subBlockSize;

    while (offset < numSamples)
    {
        if (stepPosition == 0)
            beginStep();

        const int count = std::min (subBlockSize - stepPosition, numSamples - offset);

        if (smoothed.active)
        {
            runStretch (channels, numChannels, offset, count);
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
