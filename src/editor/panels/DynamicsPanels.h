#pragma once

#include "editor/panels/KnobPanel.h"

#include <functional>
#include <vector>

// The right-hand part of a graph that shows a picture at the left of its inner area: a level bar
// flush with the right edge (30 px shorter at both ends) and, between picture and bar, the
// caption and help text, kept 20 px clear of the bar.
struct SideLayout
{
    juce::Rectangle<float> levelBar;
    juce::Rectangle<float> textArea;
};

SideLayout layoutBesidePicture (juce::Rectangle<float> inner, float pictureWidth);

// A transfer graph: a square of the inner area's height (less the 30 px for the axis labels that
// drawTransferCurve puts left of and below its plot) at the left, the side layout to its right.
struct TransferGraphLayout
{
    juce::Rectangle<float> plot;
    SideLayout side;
};

TransferGraphLayout layoutTransferGraph (juce::Rectangle<float> inner);

// The live parts of a graph for a level bar showing valueDb, and for a transfer plot's marker.
GraphDisplay::LivePart levelBarPart (juce::Rectangle<float> bar, float valueDb);
GraphDisplay::LivePart transferMarkerPart (juce::Rectangle<float> plot, const std::function<float (float)>& curve,
                                           float inputDb);

// The gate's panel: its five knobs and its static curve with the live input level, the gate's
// gain as a bar and whether it is open or closed.
class GatePanel : public KnobPanel
{
public:
    GatePanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData);

    // Output over input level for the current settings: unchanged from the threshold up, lowered
    // by the range below it (a plain step, as the gate's closed state is a fixed attenuation).
    std::function<float (float)> transferCurve() const;

    // The level marked on the curve: the input peak while the gate runs, otherwise none (-120 dB).
    float shownInputDb() const;

    // "Gate zu" while the gate lowers the signal by more than 1 dB, otherwise "Gate offen".
    juce::String caption() const;

    // The input marker, the gate's gain bar and the caption.
    std::vector<GraphDisplay::LivePart> liveParts() const override;
    bool graphInputs (GraphInputs& inputs) const override;

private:
    const std::atomic<float>& thresholdRaw = rawParameter ("gate_thresh");
    const std::atomic<float>& rangeRaw = rawParameter ("gate_range");

    void paintSettled (juce::Graphics& g, juce::Rectangle<float> inner) const;
    void paintLive (juce::Graphics& g, juce::Rectangle<float> inner) const;
};

// The compressor's panel: its eight knobs and its static curve (make-up included) with the live
// detector input level, the gain reduction as a bar and the ratio and threshold as a caption.
class CompPanel : public KnobPanel
{
public:
    CompPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData);

    // Output over input level for the current threshold, ratio, knee and make-up. The parallel mix
    // and the side-chain filter do not change the static curve, so it ignores them.
    std::function<float (float)> transferCurve() const;

    // The level marked on the curve: the compressor's input peak while it runs, otherwise none.
    float shownInputDb() const;

    // Ratio and threshold, e.g. "3.0:1 ab -18.0 dB"; ratios from 10 up without a decimal.
    juce::String caption() const;

    // The input marker and the gain-reduction bar.
    std::vector<GraphDisplay::LivePart> liveParts() const override;
    bool graphInputs (GraphInputs& inputs) const override;

private:
    const std::atomic<float>& thresholdRaw = rawParameter ("comp_thresh");
    const std::atomic<float>& ratioRaw = rawParameter ("comp_ratio");
    const std::atomic<float>& kneeRaw = rawParameter ("comp_knee");
    const std::atomic<float>& makeupRaw = rawParameter ("comp_makeup");

    void paintSettled (juce::Graphics& g, juce::Rectangle<float> inner) const;
    void paintLive (juce::Graphics& g, juce::Rectangle<float> inner) const;
};

// The transient shaper's panel: its two knobs and a synthetic drum hit drawn before and after a
// shaper of the panel's own with the current amounts, so the user sees what they do to a hit.
class TransientPanel : public KnobPanel
{
public:
    static constexpr int examplePoints = 320;

    TransientPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData);

    // Rebuilds the example when an amount has moved since the last build, then repaints what moved.
    void timerTick() override;

    // The gain bar.
    std::vector<GraphDisplay::LivePart> liveParts() const override;
    bool graphInputs (GraphInputs& inputs) const override;

    const std::vector<float>& getBeforeCurve() const noexcept { return beforeCurve; }
    const std::vector<float>& getAfterCurve() const noexcept { return afterCurve; }

    // The amounts (in %) the example was last built with.
    float getExampleAttack() const noexcept { return lastAttack; }
    float getExampleSustain() const noexcept { return lastSustain; }

    // Where the example is drawn inside the graph's inner area; the side layout takes the rest.
    static juce::Rectangle<float> examplePlotArea (juce::Rectangle<float> inner);

    // The closed outline of a curve over the plot: along the bottom edge from the left, through
    // the points spread evenly over the width (-48 dB at the bottom edge, +6 dB at the top) and
    // back down at the right. Empty for no points.
    static juce::Path curvePath (const std::vector<float>& values, juce::Rectangle<float> plot);

private:
    const std::atomic<float>& attackRaw = rawParameter ("trans_attack");
    const std::atomic<float>& sustainRaw = rawParameter ("trans_sustain");

    static juce::Rectangle<float> gainBarArea (juce::Rectangle<float> inner);
    void rebuildExample();
    void paintSettled (juce::Graphics& g, juce::Rectangle<float> inner) const;

    std::vector<float> beforeCurve;
    std::vector<float> afterCurve;
    // Amounts outside every parameter range: the first tick always rebuilds the example.
    float lastAttack = 1.0e9f;
    float lastSustain = 1.0e9f;
};
