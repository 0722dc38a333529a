#pragma once

// Emphasises or softens attack and sustain by comparing envelope followers of different speeds;
// it has no threshold and works at any level. Real-time safe.
class TransientShaper
{
public:
    static constexpr double maxGainDb = 18.0;

    // Computes the time constants for the rate and clears the running state.
    void prepare (double sampleRate) noexcept;

    // Clears the envelopes, the gain and the meter; the time constants stay.
    void reset() noexcept;

    // Shapes in place; right may be null for a mono signal. attack and sustain are amounts from
    // -1 to 1: positive values boost onsets / lift decaying tails, negative ones soften / shorten them.
    void process (float* left, float* right, int numSamples, float attack, float sustain) noexcept;

    // Signed gain (dB) of largest magnitude in the last process call.
    float getMeterDb() const noexcept { return meterDb; }
    double getGainDb() const noexcept { return gainDb; }

private:
    enum Coefficient
    {
        rise = 0,      // 0.5 ms: fast, short and long envelopes going up
        slowRise,      // 25 ms: slow envelope going up
        onsetFall,     // 80 ms: fast and slow envelopes going down
        shortFall,     // 40 ms
        longFall,      // 350 ms
        gainSmoothing, // 1 ms
        numCoefficients
    };

    double coefficients[numCoefficients] {};
    double fastEnv = 0.0;
    double slowEnv = 0.0;
    double shortEnv = 0.0;
    double longEnv = 0.0;
    double gainDb = 0.0;
    float meterDb = 0.0f;
};
