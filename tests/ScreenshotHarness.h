#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Renders components to images without a display and compares them with reference pictures in
// tests/data/screenshots. Set MORVANE_UPDATE_SCREENSHOTS=1 to rewrite the references from the
// current build; on a mismatch the actual picture is written next to the test binary
// (screenshots-actual/) for inspection.
namespace screenshots
{
    // Opaque snapshot of the component at its current size, painted over a solid background.
    juce::Image render (juce::Component& component, juce::Colour background = juce::Colour (0xff030a18));

    struct Tolerance
    {
        int channel = 24;                  // a pixel differs when one channel differs by more than this
        double differingFraction = 0.0001; // share of differing pixels that still counts as equal
    };

    struct Difference
    {
        bool sameSize = false;
        int differingPixels = 0;
        int totalPixels = 0;
        int largestChannelDifference = 0;
    };

    Difference compare (const juce::Image& expected, const juce::Image& actual, Tolerance tolerance = {});

    // Same size, and no more differing pixels than the tolerance allows.
    bool isAcceptable (const Difference& difference, Tolerance tolerance = {});

    juce::File referenceFile (const juce::String& name);
    juce::File actualFile (const juce::String& name);

    bool updateRequested();

    // Passes when the picture matches the stored reference within the tolerance (or when the
    // references are being rewritten).
    ::testing::AssertionResult matchesReference (const juce::Image& actual, const juce::String& name,
                                                 Tolerance tolerance = {});
}
