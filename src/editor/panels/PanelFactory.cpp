/*
 * Maps a module number to the panel that shows it. Each module with its own panel class gets that
 * class, built with the same processor and analyser data; any other number gets a PlaceholderPanel
 * titled with moduleDisplayName. The placeholder has no controls and an empty timerTick, so editor
 * ticks never repaint it; it draws only its titled box.
 */
#include "editor/panels/PanelFactory.h"
#include "editor/Painters.h"
#include "editor/UiHelpers.h"
#include "editor/panels/DynamicsPanels.h"
#include "editor/panels/EqPanel.h"
#include "editor/panels/MixPanel.h"
#include "editor/panels/OutputPanel.h"
#include "editor/panels/SaturationPanel.h"
#include "editor/panels/UnmaskPanel.h"
#include "processor/ParameterLayout.h"

std::unique_ptr<ModulePanel> createModulePanel (int module, MorvProcessor& processor, ui::AnalyzerData& analyzerData)
{
    // A module whose own panel class exists gets it here; every other one shows its titled box
    // until then.
    switch (module)
    {
        case moduleGate:
            return std::make_unique<GatePanel> (processor, analyzerData);

        case moduleEq:
            return std::make_unique<EqPanel> (processor, analyzerData);

        case moduleComp:
            return std::make_unique<CompPanel> (processor, analyzerData);

        case moduleTrans:
            return std::make_unique<TransientPanel> (processor, analyzerData);

        case moduleSat:
            return std::make_unique<SaturationPanel> (processor, analyzerData);

        case moduleUnmask:
            return std::make_unique<UnmaskPanel> (processor, analyzerData);

        case moduleOutput:
            return std::make_unique<OutputPanel> (processor, analyzerData);

        case moduleMix:
            return std::make_unique<MixPanel> (processor, analyzerData);

        default:
            break;
    }

    // Reached through the default case, also for a number outside the known modules.
    return std::make_unique<PlaceholderPanel> (processor, analyzerData, moduleDisplayName (module));
}

PlaceholderPanel::PlaceholderPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse,
                                    const juce::String& titleText)
    : ModulePanel (processorToUse, analyzerDataToUse), title (titleText)
{
    // The component's name is the title in its given case; paint shows it upper-cased.
    setName (titleText);
}

void PlaceholderPanel::paint (juce::Graphics& g)
{
    drawTitledBox (g, getLocalBounds().toFloat(), toUpperCaseGerman (title));
}
