#pragma once

#include "editor/panels/KnobPanel.h"

#include <memory>

// The saturation module's panel: drive and mix knobs, the mode selector, and a graph of the
// chosen mode's shaping curve at the current drive and mix with a description of the mode.
class SaturationPanel : public KnobPanel
{
public:
    SaturationPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData);

    void layoutExtra (juce::Rectangle<int> area) override;

    // The chosen mode's name and description, as the graph shows them.
    juce::String modeCaption() const;
    juce::String modeHelp() const;

    // Output over input from -1 to +1 across plot: the mode's curve at the drive gain, scaled so
    // that its larger end reaches the plot's edge, blended with the straight line by mix (0..1).
    static juce::Path makeCurvePath (juce::Rectangle<float> plot, int mode, float driveGain, float mix);

    std::unique_ptr<ui::Segmented> modeSelector;
    juce::Label modeLabel;

    // The drive, mix and mode the whole picture is drawn from.
    bool graphInputs (GraphInputs& inputs) const override;

private:
    const std::atomic<float>& driveRaw = rawParameter ("sat_drive");
    const std::atomic<float>& mixRaw = rawParameter ("sat_mix");
    const std::atomic<float>& modeRaw = rawParameter ("sat_mode");

    int currentMode() const;
    void paintGraph (juce::Graphics& g, juce::Rectangle<float> area) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationPanel)
};
