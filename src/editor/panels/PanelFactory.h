#pragma once

#include "editor/panels/ModulePanel.h"

#include <memory>

// The one place that decides which panel class shows which module: the editor builds its eight
// panels through it, in module order.
std::unique_ptr<ModulePanel> createModulePanel (int module, MorvProcessor& processor, ui::AnalyzerData& analyzerData);

// A module's panel before its own controls exist: the titled box alone.
class PlaceholderPanel : public ModulePanel
{
public:
    PlaceholderPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData, const juce::String& title);

    void timerTick() override {}
    void paint (juce::Graphics&) override;

    const juce::String title;
};
