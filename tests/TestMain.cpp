#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Starts JUCE's message system on the test's main thread, so processors, timers and components
// behave as they do in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
