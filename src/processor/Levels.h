#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// A sample peak in dB, in single precision, floored at -120 dB (exactly -120 for silence): the
// form every peak reading of the processor takes.
inline float peakToDb (float peak) noexcept
{
    return peak > 0.0f ? juce::jmax (-120.0f, 20.0f * std::log10 (peak)) : -120.0f;
}
