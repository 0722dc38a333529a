#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class MorvProcessor;

// The mix panel's graphic view: every registered instance as a bubble on a stage of pan (across)
// and output level (up). Dragging a bubble edits that instance's pan and level, Ctrl/Alt-drag and
// the wheel its width, a double-click centres it. Message thread only.
class MixStage : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit MixStage (MorvProcessor& ownInstance);

    // Copies every registered instance's values out of the registry and repaints.
    void refresh();

private:
    const MorvProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixStage)
};
