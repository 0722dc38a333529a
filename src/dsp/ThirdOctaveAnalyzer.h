#pragma once

#include "dsp/AnalysisBands.h"

#include <array>
#include <cstdint>

// Long-term spectrum of the mono sum as the mean power in the 31 third-octave bands, averaged over
// everything since the last reset (not a moving window).
class ThirdOctaveAnalyzer
{
public:
    using Levels = std::array<float, kNumThirdOctaveBands>;

    static constexpr float noLevelDb = -140.0f;

    // Designs the band-passes for the sample rate, then resets.
    void prepare (double sampleRate) noexcept;
    // Designs the band-passes for another sample rate and clears only their states: the long-term
    // levels measured so far stay and go on accumulating.
    void retune (double sampleRate) noexcept;
    void reset() noexcept;

    // right may be null for a mono signal.
    void process (const float* left, const float* right, int numSamples) noexcept;

    // Mean-square level per band in dB (no peak correction). A band with no samples yet, or whose
    // centre lies above 0.45 fs, reads noLevelDb.
    Levels getLevels() const noexcept;

private:
    // The bank runs whole groups of bands; the one band beyond the grid stays silent.
    static constexpr int bankBands = 32;

    double sampleRate = 48000.0;
    BandPassBank<bankBands> bands;
    BankRunner<bankBands, SumOfSquares> runBands;
    alignas (64) double sums[bankBands] {};
    int64_t count = 0;
};
