#pragma once

#include "dsp/BandFilter.h"

#include <cmath>

// Where a band works in a stereo pair.
enum EqBandPlace
{
    eqPlaceStereo = 0, // both channels, each with its own filter state
    eqPlaceLeft,       // "Links"
    eqPlaceRight,      // "Rechts"
    eqPlaceMid,        // (L + R) / 2
    eqPlaceSide,       // (L - R) / 2
    eqNumPlaces
};

// One equaliser band of the channel strip: glides its settings toward the target every 16 samples,
// optionally moves its gain with a level detector at its own frequency (dynamic EQ), fades in and
// out when switched, and filters both channels, one of them, or the mid or side signal.
//
// The control work (glide, design, fade step, dynamic gain) runs in steps of 16 samples of audio
// that carry on from one process() call to the next, so the band behaves the same whatever the
// host's block size. A step's dynamic gain comes from the detector up to the step's start.
//
// The caller writes `target` before every process() call and reads `dynGainDb` afterwards.
// Audio thread only; nothing here allocates or blocks.
class EqBand
{
public:
    static constexpr int subBlockSize = 16;

    // Sets the sample rate and clears the running state.
    void prepare (double newSampleRate) noexcept;

    // Clears filter and detector states, the envelope and the dynamic gain, and makes the next
    // process() start a new step at the target without gliding. The fade position and the last
    // detector level are kept, so a band that was sounding resumes at full mix.
    void reset() noexcept;

    // Runs the band in place. channels[1] is only used when numChannels is 2.
    void process (float* const channels[2], int numChannels, int numSamples) noexcept;

    // Detects and filters samples offset .. offset + count of the channels, which belong to the
    // current step.
    void runStretch (float* const channels[2], int numChannels, int offset, int count) noexcept;

    // The level detector over samples offset .. offset + count of the channels; the envelope
    // carries on from the previous samples.
    void updateDynamics (const float* const channels[2], int numChannels, int offset, int count) noexcept;

    // Filters samples offset .. offset + count of the channels, which are the samples from
    // stepPosition on of the current step, with the step's cascade: the wet mix rises linearly
    // over the step's 16 samples from the fade before the step to the fade after it.
    void applyFilter (float* const channels[2], int numChannels, int offset, int count) noexcept;

    double sampleRate = 44100.0;
    EqBandParams target;
    EqBandParams smoothed;                                    // the settings in use
    FilterState filterStates[2][kMaxFilterSections];         // set 0: left, mono, mid, side; set 1: right
    FilterState detectorStates[2];                            // pair 1 only for the right channel in stereo
    double envelope = 0.0;
    float dynGainDb = 0.0f;
    float levelDb = -120.0f;
    float fade = 0.0f;
    bool initialised = false;

    // Samples of the current control step already processed (0: the next sample starts a step).
    int stepPosition = 0;

private:
    void beginStep() noexcept;
    void endStep() noexcept;
    bool canDetectAhead (int numChannels) const noexcept;
    int runDetectorAhead (float* const channels[2], int numSteps) noexcept;
    void clearRunningState() noexcept;
    void clearFilterStates() noexcept;
    void keepTargetFinite() noexcept;
    void glideTowardTarget() noexcept;
    const FilterCascade& designedFilter (float gainDb) noexcept;
    void updateDetectorCoefficients() noexcept;
    double currentWarp() noexcept;

    // Coefficients are designed again only when what they depend on has changed.
    struct DesignKey
    {
        int type = -1, slope = 0;
        float freq = 0.0f, q = 0.0f, gainDb = 0.0f;
        double sampleRate = 0.0;

        bool operator== (const DesignKey& o) const noexcept
        {
            return type == o.type && slope == o.slope && freq == o.freq && q == o.q
                   && gainDb == o.gainDb && sampleRate == o.sampleRate;
        }
    };

    // The logarithm of a glide's goal, taken once per goal rather than every step.
    struct LogGoal
    {
        float goal = 0.0f, ln = 0.0f;
        bool valid = false;

        float lnOf (float g) noexcept
        {
            if (! valid || g != goal)
            {
                goal = g;
                ln = std::log (g);
                valid = true;
            }
            return ln;
        }
    };

    LogGoal freqGoal, qGoal;

    double warp = 0.0;          // bandFilterWarp of warpFreq at warpSampleRate
    float warpFreq = 0.0f;
    double warpSampleRate = 0.0;

    FilterCascade cascade;
    SectionRecursion recursions[kMaxFilterSections]; // the cascade's sections, as run
    DesignKey cascadeKey;

    FilterSection detector;
    SectionRecursion detectorRecursion;
    DesignKey detectorKey;

    // The current step: its fade from and to, and whether its detector runs. smoothed.active tells
    // whether it filters.
    float stepFadeFrom = 0.0f, stepFadeTo = 0.0f;
    bool stepDetects = false;

    double attackCoeff = 0.0, releaseCoeff = 0.0;
    float coeffAttackMs = -1.0f, coeffReleaseMs = -1.0f;
    double coeffSampleRate = 0.0;
};
