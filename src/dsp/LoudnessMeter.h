#pragma once

#include "dsp/StereoValue.h"

// Loudness after ITU-R BS.1770: K-weighting, momentary (400 ms) and short-term (3 s) loudness, and
// integrated loudness with an absolute gate at -70 LUFS and a relative gate at -10 LU, taken from a
// histogram of 0.1 LU bins. Mono or stereo, both channels weighted 1. -120 stands for no reading.
class LoudnessMeter
{
public:
    // One transposed direct form II section.
    struct Biquad
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    static constexpr int numBlocks = 30;    // 3 s of 100 ms blocks
    static constexpr int numBins = 760;     // -70 .. +6 LUFS in 0.1 LU
    static constexpr float noReading = -120.0f;

    void prepare (double sampleRate) noexcept;

    // Designs the filters and the block size for another sample rate and starts a new block; the
    // measurement so far (finished blocks, histogram, readings) stays and goes on.
    void retune (double sampleRate) noexcept;

    // Starts a new measurement; the filter design and block size stay.
    void reset() noexcept;

    // right may be null (mono).
    void process (const float* left, const float* right, int numSamples) noexcept;

    // Mean square of the newest n blocks, divided by n even while fewer exist.
    double meanOfLastBlocks (int n) const noexcept;

    // Recomputes the integrated loudness from the histogram.
    void updateIntegrated() noexcept;

    float getMomentary() const noexcept  { return momentary; }
    float getShortTerm() const noexcept  { return shortTerm; }
    float getIntegrated() const noexcept { return integrated; }
    int getGatedCount() const noexcept   { return gatedCount; }
    int getBlockCount() const noexcept   { return blockCount; }
    int getBlockSize() const noexcept    { return blockSize; }
    const Biquad& getShelf() const noexcept    { return shelf; }
    const Biquad& getHighpass() const noexcept { return highpass; }

private:
    void finishBlock() noexcept;
    void clearFiltersAndBlock() noexcept;

    Biquad shelf;
    Biquad highpass;
    // Transposed direct form II states s1, s2 of the shelf and of the high-pass, both channels in one value.
    StereoValue shelfState[2] = {};
    StereoValue highpassState[2] = {};
    int blockSize = 4800;
    int blockFill = 0;
    int blockCount = 0;
    int gatedCount = 0;
    double blockSum = 0.0;
    double blocks[numBlocks] = {};
    int histogram[numBins] = {};
    float momentary = noReading;
    float shortTerm = noReading;
    float integrated = noReading;
};
