#pragma once

#include <juce_core/juce_core.h>

// A track's role: 0 = "Automatisch" (resolve automatically), 1..19 the roles.
using TrackRole = int;

constexpr int kNumTrackRoles = 20;

// The twenty display names in value order ("Automatisch" first).
juce::StringArray roleNames();
