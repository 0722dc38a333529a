#pragma once

// The track capture of one instance, published by the audio thread every 0.25 s and copied whole
// by the track assistant and the editor.
struct CaptureSnapshot
{
    static constexpr int numBands = 31;
    static constexpr int numHistogramBins = 240;     // 0.5 dB bins from -110 dB
    static constexpr float histogramFloorDb = -110.0f;
    static constexpr float histogramBinDb = 0.5f;

    float bandLevels[numBands] {};     // third-octave levels of the run, dB
    int histogram[numHistogramBins] {};// counts of 10 ms windows by level
    float peakDb = -120.0f;
    float rmsDb = -120.0f;
    float secondsWithSignal = 0.0f;
    double sampleRate = 48000.0;
};

// A copy of the mix capture: what one instance measured during the last mix listening run.
struct MixCaptureValues
{
    static constexpr int numBands = 31;

    float loudness = -120.0f; // integrated LUFS
    float seconds = 0.0f;     // gated seconds
    float peakDb = -120.0f;
    float rmsDb = -120.0f;
    float bandLevels[numBands] {};
};
