#pragma once

#include "dsp/BandFilter.h"

// The compressor's settings as the user sets them.
struct CompressorSettings
{
    float thresholdDb = -18.0f;
    float ratio = 3.0f;
    float attackMs = 10.0f;
    float releaseMs = 120.0f;
    float kneeDb = 6.0f;
    float makeupDb = 0.0f;
    float mix = 1.0f;           // wet fraction 0..1
    float sidechainHz = 20.0f;  // detector high-pass; 25 Hz or below means off

    bool operator== (const CompressorSettings& o) const noexcept
    {
        return thresholdDb == o.thresholdDb && ratio == o.ratio && attackMs == o.attackMs
            && releaseMs == o.releaseMs && kneeDb == o.kneeDb && makeupDb == o.makeupDb
            && mix == o.mix && sidechainHz == o.sidechainHz;
    }
    bool operator!= (const CompressorSettings& o) const noexcept { return ! (*this == o); }
};

// The static curve: gain change in dB (<= 0) for a detector level, with a soft knee of kneeDb
// centred on the threshold (a hard knee below 0.01 dB). Pure; also used to draw the transfer curve.
float gainReductionDb (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept;

// Feed-forward, stereo-linked compressor: mean-square detector (5 ms) on the louder channel,
// optional high-pass in the detector path, attack/release smoothing of the gain in dB, make-up
// and a parallel mix. Real-time safe.
class Compressor
{
public:
    static constexpr float sidechainOffHz = 25.0f;

    // Sets the sample rate and clears the running state.
    void prepare (double sampleRate) noexcept;

    // Clears detector, gain, meter and side-chain states; the settings stay.
    void reset() noexcept;

    // Takes the settings; coefficients and the side-chain section are rebuilt only when they change.
    void setSettings (const CompressorSettings& newSettings) noexcept;

    // Compresses in place; right may be null for a mono signal.
    void process (float* left, float* right, int numSamples) noexcept;

    // Smallest gain (dB, <= 0) of the last process call.
    float getMeterDb() const noexcept { return meterDb; }
    float getGainDb() const noexcept { return gainDb; }
    bool isSidechainOn() const noexcept { return sidechainOn; }
    const CompressorSettings& getSettings() const noexcept { return settings; }

private:
    void updateCoefficients() noexcept;

    CompressorSettings settings;
    double sampleRate = 48000.0;
    double meanSquare = 0.0;
    double detectorCoeff = 0.99;
    float gainDb = 0.0f;
    float meterDb = 0.0f;
    float attackCoeff = 0.99f;
    float releaseCoeff = 0.999f;
    bool sidechainOn = false;
    SectionRecursion sidechain; // detector high-pass
    FilterState sidechainStates[2];

    bool coefficientsValid = false;
    // Detector mean square below which the static curve is certainly 0 dB: saves the logarithm.
    double quietMeanSquare = 0.0;
};
