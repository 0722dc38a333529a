#pragma once

#include "dsp/AnalysisBands.h"
#include "dsp/StereoValue.h"

// Power envelopes of the mono sum in the 16 masking bands: fast rise (5 ms), slow fall (120 ms).
class BandEnergyDetector
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // right may be null for a mono signal.
    void process (const float* left, const float* right, int numSamples) noexcept;

    double getEnergy (int band) const noexcept { return energy[band]; }

    // Band level in dB: the mean square plus 3 dB, so a sine at the band centre reads about its
    // peak level; silence reads -117 dB.
    float getLevelDb (int band) const noexcept { return levelDb (energy[band]); }
    static float levelDb (double energy) noexcept { return powerToDb (energy, 1.0e-12) + 3.0f; }

private:
    BandPassBank<kNumMaskingBands> bands;
    BankRunner<kNumMaskingBands, PowerEnvelope> runBands;
    alignas (64) double energy[kNumMaskingBands] {};
    PowerEnvelope envelope { 0.99, 0.999 };
};

// Unmask's settings for one process call, as the parameters give them.
struct UnmaskSettings
{
    float amountDb = 6.0f;     // deepest cut, 0..12 dB
    float sensitivity = 0.5f;  // 0..1: how far below the target our own level may lie and still be cut (0..20 dB)
    float speedMs = 60.0f;     // time constant of deepening cuts; cuts release four times slower
    float lowHz = 100.0f;      // bands from lowHz to highHz (inclusive) may be cut
    float highHz = 12000.0f;
    float trimDb = 0.0f;       // the output gain that follows, so our levels compare as the target hears them
};

// Lowers the masking bands in which this track covers up a target track whose band levels are
// given. Cuts are decided and smoothed every 32 samples of audio, however the calls cut the audio
// up, and realised as up to 16 peaking bells whose depths are solved so that their combined
// response approximates the wanted cuts. The bells decided at the end of one 32-sample step
// filter the samples of the next.
class UnmaskProcessor
{
public:
    static constexpr int controlInterval = 32;

    UnmaskProcessor() noexcept;

    // Also builds the interaction matrix; never call on the audio thread.
    void prepare (double sampleRate) noexcept;

    // Clears the analysis, the cuts and the bells and starts a new control step; the own levels
    // and the matrix stay.
    void reset() noexcept;

    // Analyses always; filters left (and right when not null) in place only when apply is true.
    // targetLevelsDb holds the target's 16 band levels, or is null when there is no valid target.
    void process (float* left, float* right, int numSamples, const float* targetLevelsDb,
                  const UnmaskSettings& settings, bool apply) noexcept;

    // Smoothed cut per band, dB (<= 0).
    float getCutDb (int band) const noexcept { return cut[band]; }

    // Own band level of the last control block, dB, including the trim.
    float getOwnDb (int band) const noexcept
    {
        return ownMeasured ? BandEnergyDetector::levelDb (ownEnergy[band]) + ownTrimDb : 0.0f;
    }

    // Share of a -6 dB bell's depth at band col that band row feels.
    float getInteraction (int row, int col) const noexcept { return matrix[row][col]; }

private:
    // Audio is taken in runs of at most this many samples, for the bells' working buffer.
    static constexpr int maxRun = 512;

    // One bell's coefficients, each for both channels.
    struct BellCoefficients
    {
        StereoValue a1, a2, a3, m1;
    };

    // The bells in effect from sample `start` of a run on.
    struct BellSet
    {
        int start = 0;
        bool on[kNumMaskingBands] {};
        BellCoefficients coefficients[kNumMaskingBands] {};
    };

    // A run starts with the bells in use and changes them at every step's end inside it.
    static constexpr int maxSets = maxRun / controlInterval + 1;

    void updateSpeed (float speedMs) noexcept;
    void analyse (const float* left, const float* right, int numSamples, const float* targetLevelsDb,
                  const UnmaskSettings& settings, bool apply) noexcept;
    void updateCuts (const float* targetLevelsDb, const UnmaskSettings& settings) noexcept;
    void solveBellDepths (float* depths) const noexcept;
    void designBells() noexcept;
    void addBellSet (int start) noexcept;
    void applyBells (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    BandEnergyDetector detector;
    float matrix[kNumMaskingBands][kNumMaskingBands] {};
    float cut[kNumMaskingBands] {};

    // The own band energies and the trim at the last control step's end (none before the first);
    // their levels are taken only when asked for.
    double ownEnergy[kNumMaskingBands] {};
    float ownTrimDb = 0.0f;
    bool ownMeasured = false;

    // Position inside the current 32-sample control step, kept from call to call.
    int stepFill = 0;

    // Smoothing of the cuts per control step, for the speed they were computed from.
    double speedMsInUse = -1.0;
    double attackCoeff = 0.0, releaseCoeff = 0.0;

    double bandHz[kNumMaskingBands] {};
    double bellWarp[kNumMaskingBands] {}; // each bell's pre-warped frequency, fixed per sample rate

    // The bells as last designed, with each one's depth (0 = none yet), so that a bell is designed
    // again only when its depth has moved. bellsCurrent turns false once the cuts have moved on
    // from them; they are then designed again before they next filter.
    float bellDepthDb[kNumMaskingBands] {};
    BellSet designed;
    bool bellsCurrent = false;

    // The bell sets of the current run, and the bells' states (both channels).
    BellSet sets[maxSets];
    int numSets = 0;
    StereoValue bellS1[kNumMaskingBands] {}, bellS2[kNumMaskingBands] {};

    // The run's samples as interleaved pairs, which the bells filter in place.
    float pairs[2 * maxRun] {};
};
