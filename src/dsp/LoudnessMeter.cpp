/*
 * K-weights each sample through the shelf and then the high-pass, and sums the squares into 100 ms
 * blocks. Each finished block's mean square goes into a ring of 30, from which the momentary (4
 * blocks) and short-term (30 blocks) loudness are taken. Momentary readings above -70 LUFS fill a
 * 0.1 LU histogram, from which the integrated loudness is recomputed every fifth gated block.
 * prepare sets the filters and block size before process runs.
 */
#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// One transposed direct form II step, on a double or on both channels at once.
template <typename Value>
inline Value processBiquad (const LoudnessMeter::Biquad& c, Value* s, Value x) noexcept
{
    const Value y = c.b0 * x + s[0];
    s[0] = c.b1 * x - c.a1 * y + s[1];
    s[1] = c.b2 * x - c.a2 * y;
    return y;
}

float loudnessOf (double meanSquare) noexcept
{
    // A silent or empty mean square gives noReading instead of the log of zero; a mean square of 1
    // gives -0.691.
    return meanSquare > 0.0 ? (float) (10.0 * std::log10 (meanSquare) - 0.691) : LoudnessMeter::noReading;
}

int binOf (double lufs) noexcept
{
    // -23 LUFS lands in bin (47 × 10) = 470; anything above +6 LUFS falls into the top bin and
    // anything below -70 into bin 0.
    return std::clamp ((int) std::floor ((lufs + 70.0) * 10.0), 0, LoudnessMeter::numBins - 1);
}
} // namespace

void LoudnessMeter::prepare (double sampleRate) noexcept
{
    retune (sampleRate);
    reset();
}

void LoudnessMeter::retune (double sampleRate) noexcept
{
    // Stage 1: high shelf of about +4 dB above 1.7 kHz (the head's acoustic effect).
    {
        const double K = std::tan (5284.078578647628 / sampleRate);
        const double Vh = std::pow (10.0, 0.19999219269866736);
        const double Vb = std::pow (Vh, 0.4996667741545416);
        const double Q = 0.7071752369554196;
        const double a0 = 1.0 + K / Q + K * K;
        shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        shelf.b1 = 2.0 * (K * K - Vh) / a0;
        shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        shelf.a2 = (1.0 - K / Q + K * K) / a0;
    }

    // Stage 2: high-pass near 38 Hz; the numerator stays un-normalised as in the standard's table.
    {
        const double K = std::tan (119.8061151453059 / sampleRate);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        highpass.b0 = 1.0;
        highpass.b1 = -2.0;
        highpass.b2 = 1.0;
        highpass.a1 = 2.0 * (K * K - 1.0) / a0;
        highpass.a2 = (1.0 - K / Q + K * K) / a0;
    }

    // At 48 kHz a block is 4800 samples; it is never less than one sample.
    blockSize = std::max (1, (int) std::round (sampleRate * 0.1));
    clearFiltersAndBlock();
}

void LoudnessMeter::clearFiltersAndBlock() noexcept
{
    shelfState[0] = shelfState[1] = highpassState[0] = highpassState[1] = StereoValue {};
    blockSum = 0.0;
    blockFill = 0;
}

void LoudnessMeter::reset() noexcept
{
    clearFiltersAndBlock();
    std::fill (std::begin (blocks), std::end (blocks), 0.0);
    blockCount = 0;
    std::fill (std::begin (histogram), std::end (histogram), 0);
    gatedCount = 0;
    momentary = shortTerm = integrated = noReading;
}

void LoudnessMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr)
        return;

    for (int k = 0; k < numSamples;)
    {
        // Up to the end of the current 100 ms block.
        const int end = std::min (numSamples, k + blockSize - blockFill);
        blockFill += end - k;
        double sum = blockSum;

        if (right != nullptr)
        {
            for (; k < end; ++k)
            {
                const StereoValue x { (double) left[k], (double) right[k] };
                const StereoValue y = processBiquad (highpass, highpassState, processBiquad (shelf, shelfState, x));
                sum += y[0] * y[0] + y[1] * y[1];
            }
        }
        else
        {
            // A mono signal runs in the left channel's states alone.
            double s1[2] = { shelfState[0][0], shelfState[1][0] };
            // Only the left lane of each state is copied out and written back, so the scalar path
            // leaves the right lane untouched.
            double s2[2] = { highpassState[0][0], highpassState[1][0] };

            for (; k < end; ++k)
            {
                const double y = processBiquad (highpass, s2, processBiquad (shelf, s1, (double) left[k]));
                sum += y * y;
            }

            shelfState[0][0] = s1[0];
            shelfState[1][0] = s1[1];
            highpassState[0][0] = s2[0];
            highpassState[1][0] = s2[1];
        }

        blockSum = sum;

        // A full block is closed, and the loop goes on with the rest of the samples in a fresh
        // block.
        if (blockFill >= blockSize)
            finishBlock();
    }
}

void LoudnessMeter::finishBlock() noexcept
{
    // The ring slot is blockCount modulo 30, so the 31st block overwrites the first.
    blocks[blockCount % numBlocks] = blockSum / blockSize;
    ++blockCount;
    blockSum = 0.0;
    blockFill = 0;

    momentary = loudnessOf (meanOfLastBlocks (4));
    shortTerm = loudnessOf (meanOfLastBlocks (numBlocks));

    // A block is gated only once four blocks exist, so that every momentary reading in the
    // histogram covers a full 400 ms.
    if (blockCount >= 4 && momentary > -70.0f)
    {
        ++histogram[binOf (momentary)];
        ++gatedCount;

        // The integrated value is recomputed on the 1st, 6th, 11th … gated block, so it can trail
        // the histogram by up to four blocks.
        if (gatedCount % 5 == 1)
            updateIntegrated();
    }
}

double LoudnessMeter::meanOfLastBlocks (int n) const noexcept
{
    if (n <= 0)
        return 0.0;

    const int c = std::min ({ blockCount, n, numBlocks });
    double sum = 0.0;

    for (int k = 0; k < c; ++k)
        sum += blocks[(blockCount - 1 - k) % numBlocks];

    // The sum is divided by n, not c: after two blocks the momentary mean square is their sum over
    // 4.
    return sum / n;
}

void LoudnessMeter::updateIntegrated() noexcept
{
    // Energy sum and count of the bins from the given one up, each bin taken at its centre.
    auto sumFrom = [this] (int firstBin, double& total)
    {
        int count = 0;
        total = 0.0;

        for (int i = firstBin; i < numBins; ++i)
        {
            if (histogram[i] > 0)
            {
                // Each bin is read at its centre: bin 470 stands for -22.95 LUFS.
                const float level = (float) (i + 0.5) * 0.1f - 70.0f;
                total += histogram[i] * std::pow (10.0, (level + 0.691) / 10.0);
                count += histogram[i];
            }
        }

        return count;
    };

    double total = 0.0;
    const int all = sumFrom (0, total);
    // An empty histogram divides by 1 instead of 0; the mean is then 0 and ungated becomes
    // noReading.
    const double mean = total / std::max (all, 1);
    const float ungated = mean > 0.0 ? (float) (10.0 * std::log10 (mean) - 0.691) : noReading;

    // The relative gate keeps the bins from 10 LU below the ungated loudness, with the threshold
    // rounded down to its bin.
    const int gated = sumFrom (binOf (ungated - 10.0f), total);
    integrated = gated > 0 && total > 0.0 ? (float) (10.0 * std::log10 (total / gated) - 0.691) : noReading;
}
