#pragma once

#include "dsp/BandFilter.h"

#include <algorithm>
#include <cmath>

// Third-octave grid: 31 bands from about 20 Hz to 20 kHz, band 17 at 1 kHz. The analysers, both
// assistants and the editor's curves share it.
constexpr int kNumThirdOctaveBands = 31;
double thirdOctaveCentreHz (int band) noexcept;

// Masking grid: 16 bands, two per octave from 62.5 Hz to 11.3 kHz. Unmask and the share slots use it.
constexpr int kNumMaskingBands = 16;
double maskingBandCentreHz (int band) noexcept;

// A state-variable band-pass with 0 dB at its centre and damping k, for level analysis. A centre
// above 0.45 fs is moved down to 0.45 fs so that the top bands stay stable at low sample rates.
FilterSection analysisBandPass (double centreHz, double k, double sampleRate) noexcept;

// Mean square to dB with a floor on the power; the logarithm in double, the product in single
// precision, so that every reading of the same power gives the same float.
inline float powerToDb (double power, double floorPower) noexcept
{
    return 10.0f * (float) std::log10 (std::max (power, floorPower));
}
