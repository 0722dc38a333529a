#pragma once

#include <cmath>

// The third-octave grid shared by the analysis and both assistants: 31 bands, band 17 at 1 kHz.
constexpr int kNumThirdOctaveBands = 31;

inline double thirdOctaveCentreHz (int band) noexcept
{
    return 1000.0 * std::pow (2.0, (band - 17) / 3.0);
}
