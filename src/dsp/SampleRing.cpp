/*
 * Mixes each frame to mono and writes as many samples as fit into the FIFO, in its two wrapped
 * regions, then publishes them to the reader.
 */
#include "dsp/SampleRing.h"

void pushToRing (SampleRing& ring, const float* left, const float* right, int numSamples) noexcept
{
    const int count = juce::jmin (numSamples, ring.fifo.getFreeSpace());
    if (count <= 0)
        return;

    int start1, size1, start2, size2;
    ring.fifo.prepareToWrite (count, start1, size1, start2, size2);

    auto write = [&] (int dest, int src, int n)
    {
        for (int i = 0; i < n; ++i)
            ring.data[(size_t) (dest + i)] = right != nullptr ? (left[src + i] + right[src + i]) * 0.5f
                                                              : left[src + i];
    };

    write (start1, 0, size1);
    write (start2, size1, size2);
    ring.fifo.finishedWrite (size1 + size2);
}
