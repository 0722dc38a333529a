/*
 * Gives the masking grid's band centres and the band-pass sections that the analysis uses.
 */
#include "dsp/AnalysisBands.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
}

double maskingBandCentreHz (int band) noexcept
{
    // Half-octave steps: band 15 gives 62.5·2^7.5, about 11.3 kHz.
    return 62.5 * std::pow (2.0, band * 0.5);
}

FilterSection analysisBandPass (double centreHz, double k, double sampleRate) noexcept
{
    const double fc = std::min (std::max (std::min (centreHz, 0.45 * sampleRate), 5.0), 0.49 * sampleRate);
    const double g = std::tan (pi * fc / sampleRate);
    return FilterSection::stateVariable (g, k, 0.0, k, 0.0);
}
