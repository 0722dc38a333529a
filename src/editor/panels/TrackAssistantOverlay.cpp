#include "editor/panels/TrackAssistantOverlay.h"
#include "assistants/TrackRoles.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"

TrackAssistantOverlay::TrackAssistantOverlay (MorvProcessor& processorToUse) : processor (processorToUse)
{
    listenButton.setColour (juce::TextButton::buttonColourId, palette::orange);
    listenButton.setColour (juce::TextButton::textColourOffId, palette::white);
    listenButton.onClick = [this] { listenClicked(); };
    addAndMakeVisible (listenButton);

    closeButton.setButtonText (textFromUtf8 ("Schließen"));
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    refreshProposal();
    updateButtons();
}

TrackAssistantOverlay::~TrackAssistantOverlay() = default;

void TrackAssistantOverlay::listenClicked()
{
    if (processor.trackListening.load())
    {
        processor.stopTrackListening();
        refreshProposal();
    }
    else
    {
        hasProposal = false;
        processor.startTrackListening();
    }

    updateButtons();
    repaint();
}

void TrackAssistantOverlay::refreshProposal()
{
    const float seconds = processor.copyTrackSnapshot().secondsWithSignal;
    lastRole = processor.getEffectiveRole();
    const auto* intensity = processor.parameters.getRawParameterValue ("ta_intensity");
    lastIntensity = intensity != nullptr ? (int) intensity->load() : 0;
    hasProposal = seconds >= 3.0f;

    if (hasProposal)
    {
        proposal = processor.buildTrackProposal();
        statusText = textFromUtf8 ("Vorschlag für ") + roleName (proposal.role) + " aus "
                     + juce::String (juce::roundToInt (seconds))
                     + textFromUtf8 (" s Signal. Rolle oder Intensität ändern rechnet sofort neu.");
    }
    else
    {
        proposal = TrackProposal();
        statusText = textFromUtf8 ("Spur abspielen und »Zuhören« klicken. Nach 10–20 Sekunden »Fertig« – dann "
                                   "erscheint der Vorschlag. Ein gemeinsames Zuhören im Mix-Assistenten zählt auch.");
    }

    repaint();
}

void TrackAssistantOverlay::updateButtons()
{
    const auto text = processor.trackListening.load() ? textFromUtf8 ("Fertig – Vorschlag") : textFromUtf8 ("Zuhören");

    if (listenButton.getButtonText() != text)
        listenButton.setButtonText (text);
}

void TrackAssistantOverlay::paint (juce::Graphics& g)
{
    drawPanelBackground (g, getLocalBounds().toFloat());
    drawCaptionAndHelp (g, { 24.0f, 16.0f, (float) getWidth() - 48.0f, 120.0f }, "Spur-Assistent", statusText);
}

void TrackAssistantOverlay::resized()
{
    listenButton.setBounds (24, 146, 180, 32);
    closeButton.setBounds (getWidth() - 24 - 120, getHeight() - 24 - 32, 120, 32);
}
