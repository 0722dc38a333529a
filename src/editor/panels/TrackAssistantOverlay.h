#pragma once

#include "assistants/TrackAssistant.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class MorvProcessor;

// The "Spur-Assistent" page that the editor lays over its panel area. This first form listens to
// the track and reports what it heard; choosing the role and intensity, the proposal's curves and
// module summaries, and applying or undoing it come with the full page.
class TrackAssistantOverlay : public juce::Component
{
public:
    explicit TrackAssistantOverlay (MorvProcessor& processorToUse);
    ~TrackAssistantOverlay() override;

    // Called by the close button; the editor hides the overlay.
    std::function<void()> onClose;

    // Rebuilds the proposal from the processor's current capture, role and intensity.
    void refreshProposal();
    // Listen button caption.
    void updateButtons();

    void paint (juce::Graphics&) override;
    void resized() override;

    int lastRole = -1;      // effective role at the last refresh
    int lastIntensity = -1; // "ta_intensity" at the last refresh
    juce::String statusText;

    juce::TextButton listenButton, closeButton;

private:
    void listenClicked();

    MorvProcessor& processor;
    TrackProposal proposal;
    bool hasProposal = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackAssistantOverlay)
};
