#include "dsp/Unmask.h"
#include "dsp/StereoValue.h"

#include <cmath>
#include <complex>

namespace
{
// Q 2.9: wide enough to see a whole half-octave band, narrow enough to keep the bands apart.
constexpr double detectorDamping = 0.3448275862068966;
constexpr float bellQ = 2.0f;
constexpr float matrixProbeDb = -6.0f;
constexpr float bellOffDb = -0.02f;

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

    constexpr int piece = 256;
    double x[piece];

    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min (piece, numSamples - start);
        monoSum (left + start, right != nullptr ? right + start : nullptr, n, x);
        runBands (bands, x, n, energy, envelope);
    }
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

    // Bells and smoothing designed for the previous rate are stale.
    std::fill (std::begin (bellDepthDb), std::end (bellDepthDb), 0.0f);
    speedMsInUse = -1.0;

    reset();
}

void UnmaskProcessor::reset() noexcept
{
    detector.reset();
    std::fill (std::begin (cut), std::end (cut), 0.0f);

    for (auto& channel : bellStates)
        for (auto& s : channel)
            s.reset();

    stepFill = 0;
    bellsCurrent = false;
    numActiveBells = 0;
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

    // Pieces end where a control step ends, so that the control work falls every 32 samples of
    // audio whatever the call sizes. Each piece is analysed before it is filtered: the analysis
    // sees Unmask's input.
    for (int start = 0; start < numSamples;)
    {
        const int length = std::min (controlInterval - stepFill, numSamples - start);
        float* pieceLeft = left + start;
        float* pieceRight = right != nullptr ? right + start : nullptr;

        detector.process (pieceLeft, pieceRight, length);

        if (apply)
        {
            if (! bellsCurrent)
                designBells();
            applyBells (pieceLeft, pieceRight, length);
        }

        start += length;
        stepFill += length;

        if (stepFill == controlInterval)
        {
            stepFill = 0;
            updateCuts (targetLevelsDb, settings);
            bellsCurrent = false;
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
        const float own = detector.getLevelDb (i);
        const double f = bandHz[i];
        float wanted = 0.0f;

        if (target != nullptr && s.lowHz <= f && f <= s.highHz && f < 0.45 * sampleRate)
        {
            const float t = target[i];

            if (t > -65.0f && t > ceiling)
            {
                const float over = own + s.trimDb - (t - sensDb);
                if (over > 0.0f)
                    wanted = -std::min (over * 0.5f, amountDb);
            }
        }

        const double coeff = cut[i] > wanted ? attackCoeff : releaseCoeff;
        cut[i] = (float) (wanted + (cut[i] - wanted) * coeff);
        ownDb[i] = own + s.trimDb;
    }
}

void UnmaskProcessor::solveBellDepths (float* x) const noexcept
{
    std::copy (std::begin (cut), std::end (cut), x);

    // A few relaxation passes: each band's bell is nudged until the summed bells give about the
    // wanted cut there. Bells never boost and never go deeper than 1.5 times their band's cut.
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int j = 0; j < kNumMaskingBands; ++j)
        {
            if (cut[j] > bellOffDb)
            {
                x[j] = 0.0f;
                continue;
            }

            float felt = 0.0f;
            for (int k = 0; k < kNumMaskingBands; ++k)
                felt += matrix[j][k] * x[k];

            x[j] = std::max (1.5f * cut[j], std::min (0.0f, x[j] + 0.6f * (cut[j] - felt)));
        }
    }
}

void UnmaskProcessor::designBells() noexcept
{
    float depths[kNumMaskingBands];
    solveBellDepths (depths);
    numActiveBells = 0;

    for (int j = 0; j < kNumMaskingBands; ++j)
    {
        if (depths[j] > bellOffDb)
        {
            bellStates[0][j].reset();
            bellStates[1][j].reset();
            continue;
        }

        if (depths[j] != bellDepthDb[j])
        {
            bells[j] = designBandFilter (bellParams (bandHz[j]), depths[j], sampleRate).sections[0];
            bellDepthDb[j] = depths[j];
        }

        activeBells[numActiveBells++] = j;
    }

    bellsCurrent = true;
}

void UnmaskProcessor::applyBells (float* left, float* right, int numSamples) noexcept
{
    const int* active = activeBells;
    const int numActive = numActiveBells;

    if (numActive == 0)
        return;

    // The bells run in series, each over the whole block in place. Bell b works on sample t - b at
    // step t, so the bells' recursions do not wait on each other and overlap in the pipeline; every
    // bell still sees the float output of the one before, sample for sample. A stereo pair runs
    // through one recursion.
    if (right == nullptr)
    {
        for (int t = 0; t < numSamples + numActive - 1; ++t)
        {
            const int first = std::max (0, t - numSamples + 1);
            const int last = std::min (numActive - 1, t);

            for (int b = first; b <= last; ++b)
            {
                const int j = active[b];
                const int n = t - b;
                left[n] = (float) bells[j].processSample (bellStates[0][j], (double) left[n]);
            }
        }
        return;
    }

    StereoValue s1[kNumMaskingBands], s2[kNumMaskingBands];
    for (int b = 0; b < numActive; ++b)
    {
        const int j = active[b];
        s1[b] = StereoValue { bellStates[0][j].s1, bellStates[1][j].s1 };
        s2[b] = StereoValue { bellStates[0][j].s2, bellStates[1][j].s2 };
    }

    for (int t = 0; t < numSamples + numActive - 1; ++t)
    {
        const int first = std::max (0, t - numSamples + 1);
        const int last = std::min (numActive - 1, t);

        for (int b = first; b <= last; ++b)
        {
            const int n = t - b;
            const StereoValue y = bells[active[b]].runStateVariable (s1[b], s2[b], StereoValue { (double) left[n], (double) right[n] });
            left[n] = (float) y[0];
            right[n] = (float) y[1];
        }
    }

    for (int b = 0; b < numActive; ++b)
    {
        const int j = active[b];
        bellStates[0][j].s1 = s1[b][0];
        bellStates[1][j].s1 = s1[b][1];
        bellStates[0][j].s2 = s2[b][0];
        bellStates[1][j].s2 = s2[b][1];
    }
}
