#pragma once

#include "dsp/Captures.h"

#include <juce_core/juce_core.h>
#include <atomic>

class MorvProcessor;

// What a track's effective role is worked out from: the role choice, the track's name and the
// mix capture (the automatic role's guess). Reading them is cheap, working the role out is not:
// an editor tick asks moved() and works the role out again only when it says so.
class RoleInputsWatch
{
public:
    explicit RoleInputsWatch (const MorvProcessor& processorToWatch);

    // True on the first call and whenever an input moved (bit for bit) since the last.
    bool moved();

private:
    const MorvProcessor& processor;
    const std::atomic<float>* choiceRaw = nullptr;
    bool known = false;
    float choice = 0.0f;
    juce::String trackName;
    MixCaptureValues mix;
};
