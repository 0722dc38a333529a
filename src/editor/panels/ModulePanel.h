#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MorvProcessor;

namespace ui
{
    class AnalyzerData;
}

// Base of the editor's module panels: each sees the processor and the editor's analyser data, and
// the editor's timer calls timerTick on the visible one every 33 ms (and once before it is first
// shown), except while the track assistant's page covers it. A tick repaints only what moved.
class ModulePanel : public juce::Component
{
public:
    ModulePanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
        : processor (processorToUse), analyzerData (analyzerDataToUse)
    {
    }

    virtual void timerTick() = 0;

protected:
    MorvProcessor& processor;
    ui::AnalyzerData& analyzerData;
};
