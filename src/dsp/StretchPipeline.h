#pragma once

#include <algorithm>

// Runs a level-dependent gain over a block in three stages, in stretches of 64 samples:
//   detect (i)        -> the detector's value for sample i (a recursion over the samples),
//   shape (value)     -> the gain's target for that value (no state: this is where the logarithms are),
//   apply (i, target) -> the smoothed gain for sample i, applied to it (a second recursion).
// While the gains of one stretch are applied the detector already runs over the next one, so the two
// recursions overlap instead of waiting for each other, and the targets are computed back to back in
// between. detect reads sample i before apply changes it. Every sample gets what a plain
// sample-by-sample loop gives.
template <typename Detected, typename Target, typename Detect, typename Shape, typename Apply>
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void runInStretches (int numSamples, Detect&& detect, Shape&& shape, Apply&& apply) noexcept
{
    constexpr int stretch = 64;
    Detected detected[stretch];
    Target targets[stretch];

    int count = std::min (stretch, numSamples);
    for (int i = 0; i < count; ++i)
        detected[i] = detect (i);

    for (int start = 0; start < numSamples; start += stretch)
    {
        for (int i = 0; i < count; ++i)
            targets[i] = shape (detected[i]);

        const int next = start + stretch;
        const int nextCount = std::clamp (numSamples - next, 0, stretch);
        const int both = std::min (count, nextCount);

        for (int i = 0; i < both; ++i)
        {
            apply (start + i, targets[i]);
            detected[i] = detect (next + i);
        }
        for (int i = both; i < count; ++i)
            apply (start + i, targets[i]);
        for (int i = both; i < nextCount; ++i)
            detected[i] = detect (next + i);

        count = nextCount;
    }
}
