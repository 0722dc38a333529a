#pragma once

#include <juce_core/juce_core.h>
#include <array>

// Single-producer, single-consumer ring of mono samples from the audio thread to the editor.
struct SampleRing
{
    static constexpr int capacity = 32768;

    juce::AbstractFifo fifo { capacity };
    std::array<float, capacity> data {};
};

// Audio thread: appends (L + R) / 2 per frame (L alone when right is null). Samples that do not
// fit are dropped; unread samples are never overwritten.
void pushToRing (SampleRing& ring, const float* left, const float* right, int numSamples) noexcept;
