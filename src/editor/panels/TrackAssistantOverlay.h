#pragma once

#include "assistants/TrackAssistant.h"
#include "editor/ui/ParameterWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

class MorvProcessor;

// The "Spur-Assistent" page that the editor lays over its panel area. The user picks the track's
// role and the assistant's intensity, lets the processor listen to this track, sees the proposal
// as three curves (the track now, the track with the proposed EQ, the role's target) with one line
// per module, and applies or undoes it. The editor shows and hides the page and, while it is
// visible, writes the listening status and asks for a new proposal when role or intensity change.
// Message thread only.
class TrackAssistantOverlay : public juce::Component
{
public:
    explicit TrackAssistantOverlay (MorvProcessor& processorToUse);
    ~TrackAssistantOverlay() override;

    // Rebuilds the proposal from the processor's current capture, role and intensity, and the
    // status text that goes with it.
    void refreshProposal();
    // Listen button caption; "Übernehmen" and "Rückgängig" enabled or dimmed.
    void updateButtons();

    void paint (juce::Graphics&) override;
    void resized() override;

    // The summed response in dB at f of the equaliser the proposal would set, designed at
    // 48 kHz whatever the processor runs at; bands the proposal leaves unused add nothing.
    float proposedEqGainDb (double hz) const;

    // The curves' plot inside spectrumArea, and the legend's box at its top right.
    juce::Rectangle<float> plotArea() const;
    juce::Rectangle<float> legendArea() const;

    // Called by the close button; the editor hides the overlay.
    std::function<void()> onClose;

private:
    MorvProcessor& processor;

public:
    ui::Choice roleChoice;
    juce::Label intensityLabel;
    std::unique_ptr<ui::Segmented> intensitySelector;
    juce::TextButton listenButton, applyButton, undoButton, closeButton;

    TrackProposal proposal;
    bool hasProposal = false; // the last refresh found at least 3 s of signal
    int lastRole = -1;        // effective role at the last refresh
    int lastIntensity = -1;   // "ta_intensity" at the last refresh
    juce::String statusText;
    juce::Rectangle<int> spectrumArea, textArea;

private:
    void listenClicked();
    void applyClicked();
    void undoClicked();

    void paintSpectrum (juce::Graphics& g);
    void paintSummary (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackAssistantOverlay)
};
