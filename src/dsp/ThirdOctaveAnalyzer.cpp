/*
 * Accumulates the mean power of the mono sum in each third-octave band since the last reset.
 * prepare designs the filters and then clears everything, while retune keeps the sums and count.
 * process adds each band's squared output to sums, and getLevels divides by count and converts to
 * dB.
 */
#include "dsp/ThirdOctaveAnalyzer.h"

namespace
{
// Q 4.32: neighbouring bands cross about 7 dB down, so a tone lands clearly in one band.
constexpr double bandDamping = 0.23148148148148145;
}

void ThirdOctaveAnalyzer::prepare (double newSampleRate) noexcept
{
    // A zero, negative or NaN rate leaves the previous design and state untouched.
    if (! (newSampleRate > 0.0))
        return;

    retune (newSampleRate);
    reset();
}

void ThirdOctaveAnalyzer::retune (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;

    for (int i = 0; i < kNumThirdOctaveBands; ++i)
        bands.setBand (i, analysisBandPass (thirdOctaveCentreHz (i), bandDamping, sampleRate));

    bands.reset();
}

void ThirdOctaveAnalyzer::reset() noexcept
{
    bands.reset();
    std::fill (std::begin (sums), std::end (sums), 0.0);
    count = 0;
}

void ThirdOctaveAnalyzer::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    runOnMonoSum (runBands, bands, left, right, numSamples, sums, SumOfSquares {});

    // Counts frames, not channel samples, so each band's mean is per frame.
    count += numSamples;
}

ThirdOctaveAnalyzer::Levels ThirdOctaveAnalyzer::getLevels() const noexcept
{
    Levels levels;

    for (int i = 0; i < kNumThirdOctaveBands; ++i)
    {
        // At 44100 Hz the limit is 19845 Hz, so band 30 (about 20159 Hz) reads noLevelDb while
        // band 29 (16000 Hz) is measured.
        const bool measurable = 0.45 * sampleRate > thirdOctaveCentreHz (i) && count > 0;
        levels[(size_t) i] = measurable ? powerToDb (sums[i] / (double) count, 1.0e-14) : noLevelDb;
    }

    return levels;
}
