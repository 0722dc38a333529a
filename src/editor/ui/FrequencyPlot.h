#pragma once

#include <juce_graphics/juce_graphics.h>
#include <cmath>

// A plot rectangle with a logarithmic frequency axis from minHz at the left edge to maxHz at the
// right edge.
struct FrequencyPlot
{
    juce::Rectangle<float> area;
    double minHz = 20.0;
    double maxHz = 20000.0;

    // A plot without a drawable axis (no width, frequencies not positive and rising) draws nothing.
    bool hasAxis() const noexcept
    {
        return area.getWidth() > 0.0f && minHz > 0.0 && maxHz > minHz && std::isfinite (maxHz);
    }

    float xForFrequency (double hz) const noexcept
    {
        return area.getX() + area.getWidth() * (float) (std::log (hz / minHz) / std::log (maxHz / minHz));
    }

    double frequencyAtX (float x) const noexcept
    {
        return minHz * std::exp ((double) (x - area.getX()) / (double) area.getWidth() * std::log (maxHz / minHz));
    }
};
