#pragma once

#include "editor/panels/EqDisplay.h"
#include "editor/panels/ModulePanel.h"
#include "editor/ui/ParameterWidgets.h"

#include <array>
#include <memory>
#include <vector>

// The equaliser's panel: the interactive curve on top, and below it a band selector and one set
// of controls that always edits the band selected in the curve. The controls are re-attached to
// that band's parameters whenever the selection changes; only those that mean something for the
// band's type are enabled. Message thread only.
class EqPanel : public ModulePanel
{
public:
    EqPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData);
    ~EqPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // The display's own timer runs only while the panel is shown (from its first tick on).
    void visibilityChanged() override;

    // Follows the selection, the enabling, the band buttons and the status after any change of the
    // selected band's type, slope or on switch, or of which bands are in use.
    void timerTick() override;

    // Binds the controls to a band (-1: none).
    void bindBand (int band);

    int getBoundBand() const noexcept { return boundBand; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    juce::Colour getStatusColour() const noexcept { return statusColour; }

    EqDisplay display;
    std::array<juce::TextButton, 8> bandButtons;
    juce::TextButton activeButton;
    juce::TextButton deleteButton;
    ui::Choice typeChoice;
    ui::Choice slopeChoice;
    ui::Choice placeChoice;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> activeAttachment;

public:
    // "Frequenz", "Gain", "Q", "Dynamik", "Schwelle", "Attack", "Release".
    std::vector<std::unique_ptr<ui::Knob>> knobs;
    std::unique_ptr<ui::Segmented> scaleSelector;

private:
    void selectFromButton (int band);
    void deleteSelected();

    juce::Rectangle<int> bandBox, filterBox;
    int dynamicsX = 0;
    int boundBand = -2; // -2 makes the first bindBand bind even when no band is in use
    juce::String stateSignature;
    juce::String statusText;
    juce::Colour statusColour { 0x00000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPanel)
};
