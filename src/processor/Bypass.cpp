// The host's bypass: a short fade between the chain's output and its input, so that switching
// does not click. While fully bypassed the chain rests, as it did under the wrapper's own bypass.

#include "processor/MorvProcessor.h"

#include <algorithm>

void MorvProcessor::processChunkOrBypass (float* left, float* right, int n) noexcept
{
    bypassMix.setTargetValue (bypassParameter->get() ? 1.0f : 0.0f);

    if (! bypassMix.isSmoothing())
    {
        if (bypassMix.getTargetValue() < 0.5f)
            processChunk (left, right, n);
        return;
    }

    float* channels[] = { left, right };
    for (size_t ch = 0; ch < 2; ++ch)
        if (channels[ch] != nullptr)
            std::copy (channels[ch], channels[ch] + n, bypassInput[ch].data());

    processChunk (left, right, n);

    for (int i = 0; i < n; ++i)
    {
        const float input = bypassMix.getNextValue();
        const float output = 1.0f - input;
        left[i] = output * left[i] + input * bypassInput[0][(size_t) i];
        if (right != nullptr)
            right[i] = output * right[i] + input * bypassInput[1][(size_t) i];
    }
}
