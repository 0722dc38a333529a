#pragma once

#include <juce_core/juce_core.h>

// The track assistant's intensity: 0 "Dezent", 1 "Normal", 2 "Kräftig".
using AssistantIntensity = int;

juce::StringArray intensityNames();
