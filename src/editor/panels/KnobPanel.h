#pragma once

#include "editor/panels/ModulePanel.h"
#include "editor/ui/ParameterWidgets.h"

#include <functional>
#include <memory>
#include <vector>

// One knob of a knob panel; the texts are static UTF-8 strings.
struct KnobSpec
{
    const char* parameterId;
    const char* label;
    const char* tooltip;
};

// The graph area of a knob panel: the shared panel background, and the panel's own drawing in the
// inner area 14 px inside the edges.
class GraphDisplay : public juce::Component
{
public:
    std::function<void (juce::Graphics&, juce::Rectangle<float>)> painter;

    void paint (juce::Graphics& g) override;
};

// A module panel with a graph on top and, below it, a titled box with a row of parameter knobs and
// an optional area at the right end of the row for the panel's extra controls.
class KnobPanel : public ModulePanel
{
public:
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Repaints the graph, which reads everything it shows at paint time.
    void timerTick() override;

    // Places the panel's extra controls; called by resized when extraWidth is above 0.
    virtual void layoutExtra (juce::Rectangle<int> area);

protected:
    KnobPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData, const juce::String& title,
               std::vector<KnobSpec> specs);

    int extraWidth = 0;
    GraphDisplay graph;
    std::vector<std::unique_ptr<ui::Knob>> knobs;
    juce::String title;
    juce::Rectangle<int> boxArea;
};
