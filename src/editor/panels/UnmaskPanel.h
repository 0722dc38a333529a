#pragma once

#include "editor/panels/KnobPanel.h"

#include <vector>

// The Unmask module's panel: five knobs, the choice of the target track among the other instances
// in this process, and the 16 masking bands with this track's level, the target's level and the
// cuts. The list follows the registry by polling its revision from timerTick. Message thread only.
class UnmaskPanel : public KnobPanel
{
public:
    UnmaskPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData);

    void layoutExtra (juce::Rectangle<int> area) override;

    // Rebuilds the target list when the registry changed, unless the user has it open; then
    // repaints what moved in the graph.
    void timerTick() override;

    // The bands and the status line.
    std::vector<GraphDisplay::LivePart> liveParts() const override;

    // Fills the target list with every other registered instance and selects the current target.
    void rebuildTargets();

    // The one-line status the graph shows at the right of its legend.
    struct Status
    {
        juce::String text;
        juce::Colour colour;
    };
    Status describeStatus() const;

    juce::Label targetLabel;
    juce::ComboBox targetBox;
    std::vector<juce::int64> targetIds; // entry k belongs to item index k + 1
    int lastRevision = -1;

private:
    void targetChosen();
    // The plot of the bands and the status line's box inside the graph's inner area.
    struct GraphLayout
    {
        juce::Rectangle<float> plot, status;
    };
    static GraphLayout graphLayout (juce::Rectangle<float> area);

    // The grid, the working range and the legend change only with settings; the bands and the
    // status move with the audio.
    std::string layerKey() const;
    void paintSettled (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintLive (juce::Graphics& g, juce::Rectangle<float> area) const;

    // The item index last selected by rebuildTargets or handled by targetChosen. A selection that
    // differs from it is the user's pick whose notification has not arrived yet (a combo box sends
    // it asynchronously, after its popup has closed); a rebuild in that gap would lose the pick.
    int shownIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnmaskPanel)
};
