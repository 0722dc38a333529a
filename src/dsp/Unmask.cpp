#include "dsp/Unmask.h"

#include <cmath>
#include <complex>
#include <cstring>

#if defined(__SSE2__) && defined(__GNUC__)
 #include <emmintrin.h>
#endif

namespace
{
// Q 2.9: wide enough to see a whole half-octave band, narrow enough to keep the bands apart.
constexpr double detectorDamping = 0.3448275862068966;
constexpr float bellQ = 2.0f;
constexpr float matrixProbeDb = -6.0f;
constexpr float bellOffDb = -0.02f;
constexpr double ln10 = 2.302585092994045684;
// Limits arrive through the parameters' normalised form, which holds 4000 Hz as 3999.99976 Hz: a
// limit this close to a band's centre is that band's own (far finer than any limit's text shows).
constexpr double limitTolerance = 1.0e-4;

EqBandParams bellParams (double freqHz) noexcept
{
    EqBandParams p;
    p.active = true;
    p.type = eqBell;
    p.freq = (float) freqHz;
    p.q = bellQ;
    return p;
}
} // namespace

//==============================================================================
void BandEnergyDetector::prepare (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    for (int i = 0; i < kNumMaskingBands; ++i)
        bands.setBand (i, analysisBandPass (maskingBandCentreHz (i), detectorDamping, sampleRate));

    envelope.attack = std::exp (-1.0 / (sampleRate * 0.005));
    envelope.release = std::exp (-1.0 / (sampleRate * 0.12));
    reset();
}

void BandEnergyDetector::reset() noexcept
{
    bands.reset();
    std::fill (std::begin (energy), std::end (energy), 0.0);
}

void BandEnergyDetector::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    runOnMonoSum (runBands, bands, left, right, numSamples, energy, envelope);
}

//==============================================================================
UnmaskProcessor::UnmaskProcessor() noexcept
{
    for (int i = 0; i < kNumMaskingBands; ++i)
        bandHz[i] = maskingBandCentreHz (i);
}

void UnmaskProcessor::prepare (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    detector.prepare (sampleRate);

    for (int c = 0; c < kNumMaskingBands; ++c)
    {
        const auto probe = designBandFilter (bellParams (std::min (bandHz[c], 0.45 * sampleRate)), matrixProbeDb, sampleRate);

        for (int i = 0; i < kNumMaskingBands; ++i)
        {
            const double magnitude = std::abs (probe.response (std::min (bandHz[i], 0.45 * sampleRate), sampleRate));
            matrix[i][c] = (float) (-20.0 * std::log10 (std::max (magnitude, 1.0e-9)) / 6.0);
        }
    }

    for (int j = 0; j < kNumMaskingBands; ++j)
        bellWarp[j] = bandFilterWarp (bellParams (bandHz[j]).freq, sampleRate);

    // Bells and smoothing designed for the previous rate are stale.
    std::fill (std::begin (bellDepthDb), std::end (bellDepthDb), 0.0f);
    speedMsInUse = -1.0;

    reset();
}

void UnmaskProcessor::reset() noexcept
{
    detector.reset();
    std::fill (std::begin (cut), std::end (cut), 0.0f);

    std::fill (std::begin (bellS1), std::end (bellS1), StereoValue {});
    std::fill (std::begin (bellS2), std::end (bellS2), StereoValue {});

    stepFill = 0;
    bellsCurrent = false;
}

void UnmaskProcessor::updateSpeed (float speedMsSetting) noexcept
{
    // Written so that a NaN setting falls back to the floor instead of reaching the coefficients.
    const double speedMs = std::max (1.0, (double) speedMsSetting);

    if (speedMs == speedMsInUse)
        return;

    const double controlRate = sampleRate * 0.03125;
    attackCoeff = std::exp (-1.0 / (speedMs * 0.001 * controlRate));
    releaseCoeff = std::exp (-1.0 / (4.0 * speedMs * 0.001 * controlRate));
    speedMsInUse = speedMs;
}

void UnmaskProcessor::process (float* left, float* right, int numSamples, const float* targetLevelsDb,
                               const UnmaskSettings& settings, bool apply) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    updateSpeed (settings.speedMs);

    for (int start = 0; start < numSamples; start += maxRun)
    {
        const int n = std::min (maxRun, numSamples - start);
        float* runLeft = left + start;
        float* runRight = right != nullptr ? right + start : nullptr;

        analyse (runLeft, runRight, n, targetLevelsDb, settings, apply);

        if (apply)
            applyBells (runLeft, runRight, n);
    }
}

void UnmaskProcessor::analyse (const float* left, const float* right, int n, const float* targetLevelsDb,
                               const UnmaskSettings& settings, bool apply) noexcept
{
    // The analysis sees Unmask's input, so the whole run is analysed before it is filtered; the
    // bells that each step's end decides are noted for the samples after it.
    numSets = 0;

    if (apply)
    {
        if (! bellsCurrent)
            designBells();
        addBellSet (0);
    }

    // Pieces end where a control step ends, so that the control work falls every 32 samples of
    // audio whatever the call sizes.
    for (int pos = 0; pos < n;)
    {
        const int length = std::min (controlInterval - stepFill, n - pos);
        detector.process (left + pos, right != nullptr ? right + pos : nullptr, length);
        pos += length;
        stepFill += length;

        if (stepFill == controlInterval)
        {
            stepFill = 0;
            updateCuts (targetLevelsDb, settings);
            bellsCurrent = false;

            if (apply && pos < n)
            {
                designBells();
                addBellSet (pos);
            }
        }
    }
}

void UnmaskProcessor::updateCuts (const float* target, const UnmaskSettings& s) noexcept
{
    const float sensitivity = s.sensitivity > 0.0f ? std::min (s.sensitivity, 1.0f) : 0.0f;
    const float sensDb = 20.0f * sensitivity;
    const float amountDb = s.amountDb > 0.0f ? s.amountDb : 0.0f;

    // The target counts only in bands within 30 dB of its loudest band.
    float loudest = -200.0f;
    if (target != nullptr)
        for (int i = 0; i < kNumMaskingBands; ++i)
            if (target[i] > loudest)
                loudest = target[i];
    const float ceiling = loudest - 30.0f;

    for (int i = 0; i < kNumMaskingBands; ++i)
    {
        const double f = bandHz[i];
        float wanted = 0.0f;

        const bool withinLimits = s.lowHz <= f * (1.0 + limitTolerance) && f <= s.highHz * (1.0 + limitTolerance);
        if (target != nullptr && withinLimits && f < 0.45 * sampleRate)
        {
            const float t = target[i];

            if (t > -65.0f && t > ceiling)
            {
                const float over = detector.getLevelDb (i) + s.trimDb - (t - sensDb);
                if (over > 0.0f)
                    wanted = -std::min (over * 0.5f, amountDb);
            }
        }

        const double coeff = cut[i] > wanted ? attackCoeff : releaseCoeff;
        cut[i] = (float) (wanted + (cut[i] - wanted) * coeff);
        ownEnergy[i] = detector.getEnergy (i);
    }

    ownTrimDb = s.trimDb;
    ownMeasured = true;
}

void UnmaskProcessor::solveBellDepths (float* depths) const noexcept
{
    // Worked on in a local, unrolled, so that each band's new depth reaches the next band's sum in
    // a register.
    float x[kNumMaskingBands];
    std::copy (std::begin (cut), std::end (cut), x);

    // A few relaxation passes: each band's bell is nudged until the summed bells give about the
    // wanted cut there. Bells never boost and never go deeper than 1.5 times their band's cut.
    for (int pass = 0; pass < 3; ++pass)
    {
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 16
#endif
        for (int j = 0; j < kNumMaskingBands; ++j)
        {
            if (cut[j] > bellOffDb)
            {
                x[j] = 0.0f;
                continue;
            }

            // The bells' summed effect at band j, added pairwise so that the sum does not wait
            // on itself sixteen times.
            float p[16], q[8];
            for (int k = 0; k < 16; ++k)
                p[k] = matrix[j][k] * x[k];
            for (int k = 0; k < 8; ++k)
                q[k] = p[k] + p[k + 8];
            for (int k = 0; k < 4; ++k)
                q[k] += q[k + 4];
            const float felt = (q[0] + q[2]) + (q[1] + q[3]);

            x[j] = std::max (1.5f * cut[j], std::min (0.0f, x[j] + 0.6f * (cut[j] - felt)));
        }
    }

    std::copy (std::begin (x), std::end (x), depths);
}

void UnmaskProcessor::designBells() noexcept
{
    float depths[kNumMaskingBands];
    solveBellDepths (depths);

    for (int j = 0; j < kNumMaskingBands; ++j)
    {
        designed.on[j] = depths[j] <= bellOffDb;

        if (designed.on[j] && depths[j] != bellDepthDb[j])
        {
            // designBandFilter's peaking section at the bell's fixed warp, with its amplitude
            // 10^(depth/40) taken through exp, which costs a fraction of pow.
            const double g = bellWarp[j];
            const double A = std::exp ((double) depths[j] * (ln10 / 40.0));
            const double k = 1.0 / (A * (double) bellQ);
            const double a1 = 1.0 / ((g + k) * g + 1.0);
            const double a2 = a1 * g;
            auto& c = designed.coefficients[j];
            c.a1 = StereoValue { a1, a1 };
            c.a2 = StereoValue { a2, a2 };
            c.a3 = StereoValue { a2 * g, a2 * g };
            c.m1 = StereoValue { k * (A * A - 1.0), k * (A * A - 1.0) };
            bellDepthDb[j] = depths[j];
        }
    }

    bellsCurrent = true;
}

void UnmaskProcessor::addBellSet (int start) noexcept
{
    if (numSets >= maxSets)
        return;

    sets[numSets] = designed;
    sets[numSets].start = start;
    ++numSets;
}

namespace
{
// A pair of floats to and from a StereoValue, in one conversion each where the processor has it.
#if defined(__SSE2__) && defined(__GNUC__)
inline StereoValue loadPair (const float* p) noexcept
{
    return (StereoValue) _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))));
}

inline void storePair (float* p, StereoValue v) noexcept
{
    _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (_mm_cvtpd_ps ((__m128d) v)));
}
#else
inline StereoValue loadPair (const float* p) noexcept { return StereoValue { (double) p[0], (double) p[1] }; }
inline void storePair (float* p, StereoValue v) noexcept { p[0] = (float) v[0]; p[1] = (float) v[1]; }
#endif
} // namespace

void UnmaskProcessor::applyBells (float* left, float* right, int n) noexcept
{
    if (numSets == 0)
        return;

    // Only the bells that are on somewhere in this run take part.
    int active[kNumMaskingBands];
    int numActive = 0;

    for (int j = 0; j < kNumMaskingBands; ++j)
    {
        bool everOn = false;
        for (int s = 0; s < numSets; ++s)
            everOn = everOn || sets[s].on[j];

        if (everOn)
            active[numActive++] = j;

        // A bell that is off holds no state, so it starts from rest when it comes on again.
        if (! sets[0].on[j])
            bellS1[j] = bellS2[j] = StereoValue {};
    }

    if (numActive == 0)
        return;

    // A mono signal runs in the left half of the pairs.
    for (int k = 0; k < n; ++k)
    {
        pairs[2 * k] = left[k];
        pairs[2 * k + 1] = right != nullptr ? right[k] : 0.0f;
    }

    // The bells run in series, each over the whole run in place. Bell b works on sample t - b at
    // step t, so the bells' recursions do not wait on each other and overlap in the pipeline; every
    // bell still sees the float output of the one before, sample for sample. A stereo pair runs
    // through one recursion. Each bell moves on to the next set when its own sample reaches the
    // set's start; its coefficients are null while it is off.
    StereoValue s1[kNumMaskingBands], s2[kNumMaskingBands];
    const BellCoefficients* coefficients[kNumMaskingBands];
    int nextSet[kNumMaskingBands], nextStart[kNumMaskingBands];

    for (int b = 0; b < numActive; ++b)
    {
        const int j = active[b];
        s1[b] = bellS1[j];
        s2[b] = bellS2[j];
        coefficients[b] = sets[0].on[j] ? &sets[0].coefficients[j] : nullptr;
        nextSet[b] = 1;
        nextStart[b] = numSets > 1 ? sets[1].start : n;
    }

    for (int t = 0; t < n + numActive - 1; ++t)
    {
        const int first = std::max (0, t - n + 1);
        const int last = std::min (numActive - 1, t);

        for (int b = first; b <= last; ++b)
        {
            const int k = t - b;

            if (k == nextStart[b])
            {
                const auto& set = sets[nextSet[b]];
                const int j = active[b];
                coefficients[b] = set.on[j] ? &set.coefficients[j] : nullptr;
                if (! set.on[j])
                    s1[b] = s2[b] = StereoValue {};
                ++nextSet[b];
                nextStart[b] = nextSet[b] < numSets ? sets[nextSet[b]].start : n;
            }

            const BellCoefficients* c = coefficients[b];
            if (c == nullptr)
                continue;

            // The peaking section of FilterSection::runStateVariable, its direct part 1 and its
            // second band-pass part 0 left out.
            const StereoValue x = loadPair (pairs + 2 * k);
            const StereoValue t3 = x - s2[b];
            const StereoValue t1 = c->a1 * s1[b] + c->a2 * t3;
            const StereoValue t2 = s2[b] + c->a2 * s1[b] + c->a3 * t3;
            s1[b] = 2.0 * t1 - s1[b];
            s2[b] = 2.0 * t2 - s2[b];
            storePair (pairs + 2 * k, x + c->m1 * t1);
        }
    }

    for (int b = 0; b < numActive; ++b)
    {
        bellS1[active[b]] = s1[b];
        bellS2[active[b]] = s2[b];
    }

    for (int k = 0; k < n; ++k)
    {
        left[k] = pairs[2 * k];
        if (right != nullptr)
            right[k] = pairs[2 * k + 1];
    }
}
