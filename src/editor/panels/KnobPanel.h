#pragma once

#include "editor/CachedLayer.h"
#include "editor/panels/ModulePanel.h"
#include "editor/ui/ParameterWidgets.h"

#include <array>
#include <atomic>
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
// inner area 14 px inside the edges. The drawing comes in two parts: the settled one (layerPainter,
// everything that changes only with settings), kept as an image until layerKey names other
// settings, and the live one (painter), drawn over it on every paint.
class GraphDisplay : public juce::Component
{
public:
    std::function<void (juce::Graphics&, juce::Rectangle<float>)> layerPainter;
    std::function<std::string()> layerKey;
    std::function<void (juce::Graphics&, juce::Rectangle<float>)> painter;

    // A part of the live drawing: the area it touches and a text that changes whenever its picture
    // does.
    struct LivePart
    {
        juce::Rectangle<float> area;
        std::string state;
    };

    // One tick: repaints the whole graph when the layer's key changed since the last call,
    // otherwise only the live parts whose state changed (parts are matched by position), where
    // they were and where they are now.
    void refresh (const std::vector<LivePart>& liveParts);

    juce::Rectangle<float> innerArea() const;

    void paint (juce::Graphics& g) override;

private:
    CachedLayer layer;
    std::string shownKey;
    std::vector<LivePart> shownParts;
    bool shown = false;
};

// A module panel with a graph on top and, below it, a titled box with a row of parameter knobs and
// an optional area at the right end of the row for the panel's extra controls.
class KnobPanel : public ModulePanel
{
public:
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Repaints what moved in the graph: all of it when its settled layer changed, otherwise the
    // live parts that changed.
    void timerTick() override;

    // The live parts of the graph for this tick; none unless a panel draws any.
    virtual std::vector<GraphDisplay::LivePart> liveParts() const;

    // Up to eight numbers that the graph's layer key and live parts are made from (unused ones 0).
    using GraphInputs = std::array<float, 8>;
    // Fills in this tick's graph inputs: a tick where none moved (bit for bit) builds neither key
    // nor live parts. A panel that returns false has them built on every tick.
    virtual bool graphInputs (GraphInputs& inputs) const;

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

    // A parameter's raw value, looked up by name once rather than on every tick.
    const std::atomic<float>& rawParameter (const char* parameterId) const;

private:
    GraphInputs shownInputs {};
    bool inputsShown = false;
};
