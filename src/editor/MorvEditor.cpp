/*
 * Builds and drives the plug-in window. The constructor wires each widget to the processor's
 * parameters and callbacks. resized lays everything out once on the fixed design canvas and scales
 * the canvas as a whole. Each timer tick then refreshes the analyzer data, strip, meters, the
 * visible module panel, the overlay and the button captions. The selected module is held both here
 * and in the processor's atomic, and selectModule is the only path that changes which panel shows.
 * While the overlay is open, the panel beneath it stops ticking until hideOverlay wakes it.
 */
#include "editor/MorvEditor.h"
#include "editor/MakerInfo.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "editor/panels/PanelFactory.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <BinaryData.h>

namespace
{
    // Captions are rebuilt on every tick; comparing first leaves a button whose caption has not
    // changed untouched.
    void setTextIfChanged (juce::Button& button, const juce::String& text)
    {
        if (button.getButtonText() != text)
            button.setButtonText (text);
    }
}

//==============================================================================
MorvEditor::Content::Content()
{
    // createFromImageData yields null when the data cannot be parsed, which is why paintBackdrop
    // checks the badge before drawing it.
    badge = juce::Drawable::createFromImageData (MorvaneBinary::badge_svg, (size_t) MorvaneBinary::badge_svgSize);
}

void MorvEditor::Content::paint (juce::Graphics& g)
{
    // The backdrop varies only with the bounds, which the layer already compares as its area. It
    // is therefore painted once per size and pixel scale and merely copied on every later paint.
    backdrop.draw (g, getLocalBounds(), {}, [this] (juce::Graphics& bg) { paintBackdrop (bg); });
}

// Coordinates are design-canvas units: Content always keeps the design size and is scaled by its
// transform, so these fixed numbers hold at any window size.
void MorvEditor::Content::paintBackdrop (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    // The final true makes this gradient radial. It is centred at the top middle with a radius of
    // 0.8 × height, and the deep colour sits at 55 % of that radius.
    juce::ColourGradient background (palette::navy, w * 0.5f, 0.0f, palette::dark, w * 0.5f, 0.8f * h, true);
    background.addColour (0.55, palette::deep);
    g.setGradientFill (background);
    g.fillAll();

    // Horizontal gradient across the full width, used only for the 3-pixel bar along the top edge.
    juce::ColourGradient topBar (palette::gold, 0.0f, 0.0f, palette::accent, w, 0.0f, false);
    topBar.addColour (0.5, palette::orange);
    g.setGradientFill (topBar);
    g.fillRect (0.0f, 0.0f, w, 3.0f);

    if (badge != nullptr)
        badge->drawWithin (g, { 18.0f, 12.0f, 88.0f, 88.0f }, juce::RectanglePlacement::centred, 1.0f);

    // Maker name
    const auto makerFont = uiFont (38.0f, juce::Font::bold).withExtraKerningFactor (-0.01f);
    juce::AttributedString makerName;
    makerName.append ("Talvik ", makerFont, palette::white);
    makerName.append ("Soft", makerFont, palette::accent);
    makerName.setJustification (juce::Justification::left);
    makerName.setWordWrap (juce::AttributedString::none);
    makerName.draw (g, { 122.0f, 12.0f, 260.0f, 48.0f });

    // Product title, centred between x = 122 and 330, with a rule on each side
    const auto titleFont = uiFont (13.5f, juce::Font::bold).withExtraKerningFactor (0.3f);
    const juce::String title ("MORVANE");
    const float titleWidth = titleFont.getStringWidthFloat (title);
    // The title is centred in the 208-unit span from 122 to 330. For example, a title 100 wide
    // gives x = 176, and each rule is then 46 long with an 8-unit gap. jmax keeps each rule at
    // least 6 long if the title grows wide.
    const float x = 122.0f + (208.0f - titleWidth) * 0.5f;

    g.setColour (palette::rule);
    g.fillRect (122.0f, 68.0f, juce::jmax (x - 122.0f - 8.0f, 6.0f), 1.0f);
    g.fillRect (x + titleWidth + 8.0f, 68.0f, juce::jmax (330.0f - x - titleWidth - 8.0f, 6.0f), 1.0f);

    g.setColour (palette::sky);
    g.setFont (titleFont);
    // Baseline at y = 73 puts the rules at y = 68 roughly level with the middle of the capitals.
    g.drawSingleLineText (title, juce::roundToInt (x), 73, juce::Justification::left);

    // Tagline
    g.setColour (palette::muted);
    g.setFont (uiFont (12.0f, juce::Font::italic));
    // The literal contains a non-ASCII dash, so it is converted with textFromUtf8 rather than
    // passed as a plain char string.
    g.drawText (textFromUtf8 ("Kanalzug mit Mix-Assistent – schafft Ordnung in jeder Spur"),
                juce::Rectangle<float> (122.0f, 78.0f, 420.0f, 18.0f), juce::Justification::centredLeft, true);
}

//==============================================================================
MorvEditor::MorvEditor (MorvProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      analyzerData (processorToEdit),
      moduleStrip (&processorToEdit),
      meterPanel (processorToEdit),
      overlay (processorToEdit),
      intensityRaw (processorToEdit.parameters.getRawParameterValue ("ta_intensity"))
{
    // Set before any child exists. The later sendLookAndFeelChange pushes it down to the children
    // once they are all in place.
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);

    logoLink.setURL (juce::URL (maker::websiteUrl));
    logoLink.setTooltip (maker::addressWithoutScheme (maker::websiteUrl));
    logoLink.setTitle (maker::websiteTitle);
    content.addAndMakeVisible (logoLink);

    analyzerLabel.setText ("ANALYZER", juce::dontSendNotification);
    analyzerLabel.setFont (uiFont (12.0f, juce::Font::bold).withExtraKerningFactor (0.3f));
    content.addAndMakeVisible (analyzerLabel);

    // The four captions map in order onto the choices of the analyzer parameter. Index 0 is off
    // and gets no tooltip.
    analyzerSelector = std::make_unique<ui::Segmented> (*processor.parameters.getParameter ("analyzer"),
                                                        juce::StringArray { "Aus", "Eingang", "Ausgang", "Beide" });
    analyzerSelector->buttons[1]->setTooltip ("Spektrum am Eingang des Kanalzugs");
    analyzerSelector->buttons[2]->setTooltip ("Spektrum am Ausgang des Kanalzugs");
    analyzerSelector->buttons[3]->setTooltip ("Eingang grau, Ausgang blau");
    content.addAndMakeVisible (*analyzerSelector);

    mixButton.setButtonText ("Mix-Assistent");
    mixButton.setColour (juce::TextButton::buttonColourId, palette::orange);
    mixButton.setColour (juce::TextButton::textColourOffId, palette::white);
    mixButton.setTooltip (textFromUtf8 ("Alle Morvane im Projekt hören gemeinsam zu und bekommen passende Pegel"));
    mixButton.onClick = [this]
    {
        overlay.setVisible (false);
        selectModule (moduleMix);
    };
    content.addAndMakeVisible (mixButton);

    trackButton.setButtonText ("Spur-Assistent");
    trackButton.setColour (juce::TextButton::buttonColourId, palette::accent.withAlpha (0.75f));
    trackButton.setColour (juce::TextButton::textColourOffId, palette::white);
    trackButton.setTooltip (textFromUtf8 ("Hört diese Spur ab und stellt Gate, EQ, Kompressor, Transienten und "
                                          "Sättigung passend zum Instrument ein"));
    trackButton.onClick = [this] { toggleOverlay(); };
    content.addAndMakeVisible (trackButton);

    content.addAndMakeVisible (moduleStrip);
    content.addAndMakeVisible (meterPanel);
    moduleStrip.onSelect = [this] (int index) { selectModule (index); };

    // Every panel is created hidden; selectModule alone decides which one is visible.
    for (int module = 0; module < numModuleKinds; ++module)
    {
        panels[(size_t) module] = createModulePanel (module, processor, analyzerData);
        content.addChildComponent (*panels[(size_t) module]);
    }

    content.addChildComponent (overlay);
    overlay.onClose = [this] { hideOverlay(); };

    // The children are in place now; they take the look and feel only when told.
    content.sendLookAndFeelChange();

    // The limits 825 × 570 and 2200 × 1520 are 0.75× and 2× the design size. Together with the
    // fixed aspect ratio, this lets resized derive one scale from the width alone.
    setResizable (true, true);
    setResizeLimits (825, 570, 2200, 1520);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (designWidth, designHeight);

    // Reopening the window returns to the module last selected, and this call also gives that
    // panel its first tick.
    selectModule (processor.selectedModule.load());

    startTimer (timerIntervalMs);
}

MorvEditor::~MorvEditor()
{
    stopTimer();
    // Cleared before the lookAndFeel member is destroyed, so no child keeps pointing at it.
    setLookAndFeel (nullptr);
}

void MorvEditor::paint (juce::Graphics&)
{
}

void MorvEditor::resized()
{
    content.setBounds (0, 0, designWidth, designHeight);
    // Example: a window 1650 wide gives scale 1.5; the fixed aspect ratio makes the height 1140 =
    // 760 × 1.5.
    const float scale = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (scale, scale));

    logoLink.setBounds (18, 8, 330, 92);
    trackButton.setBounds (600, 14, 196, 36);
    mixButton.setBounds (600, 58, 196, 36);
    analyzerSelector->setBounds (816, 50, 268, 28);
    analyzerLabel.setBounds (816, 18, 268, 28);
    analyzerLabel.setJustificationType (juce::Justification::centredLeft);
    moduleStrip.setBounds (16, 110, 1068, 50);

    // All panels share one rectangle, and the overlay below takes the same one so that it covers
    // the panel exactly.
    for (auto& panel : panels)
        panel->setBounds (16, 170, 856, 574);

    meterPanel.setBounds (880, 170, 204, 574);
    overlay.setBounds (16, 170, 856, 574);
}

void MorvEditor::selectModule (int index)
{
    selectedModule = juce::jlimit (0, numModuleKinds - 1, index);
    // Stored in the processor so that a newly opened editor restores the same module.
    processor.selectedModule.exchange (selectedModule);
    // Taken before the loop below, which makes the panel visible and would hide the answer.
    const bool newlyShown = ! panels[(size_t) selectedModule]->isVisible();

    for (int module = 0; module < numModuleKinds; ++module)
        panels[(size_t) module]->setVisible (module == selectedModule);

    moduleStrip.setSelectedCell (selectedModule);
    overlay.setVisible (false);

    // A panel just shown may start a timer of its own on this first tick (the EQ panel's display
    // does): the editor's timer starts over with it, so that both come due together and what they
    // repaint reaches the screen in one pass.
    if (newlyShown && isTimerRunning())
        startTimer (timerIntervalMs);

    // The new panel draws its current state at once instead of waiting up to 33 ms for the next
    // tick.
    panels[(size_t) selectedModule]->timerTick();
}

void MorvEditor::toggleOverlay()
{
    if (overlay.isVisible())
    {
        hideOverlay();
        return;
    }

    overlay.setVisible (true);
    overlay.toFront (false);
    // The proposal is worked out before updateButtons, so the buttons reflect the proposal just
    // shown.
    overlay.refreshProposal();
    overlay.updateButtons();
}

void MorvEditor::hideOverlay()
{
    overlay.setVisible (false);

    // The panel rested under the page: it catches up at once.
    panels[(size_t) selectedModule]->timerTick();
}

void MorvEditor::updateOverlay()
{
    // While listening, only the status text moves. Otherwise the proposal is recomputed only when
    // the role or the intensity has changed.
    if (processor.trackListening.load())
    {
        // finiteOr turns a non-finite reading into 0 so the text always shows a number.
        const float heard = finiteOr (processor.copyTrackSnapshot().secondsWithSignal, 0.0f);
        const auto status = listeningCaption (processor.listeningSeconds()) + ", davon " + juce::String (heard, 1)
                            + " s mit Signal. "
                            + (heard < 3.0f ? "Mindestens 3 Sekunden Signal."
                                            : "Mehr ist genauer: der ganze Song oder sein lautester Teil.");

        // The text moves on a few times a second at most; the page is repainted only then.
        if (status != overlay.statusText)
        {
            overlay.statusText = status;
            overlay.repaint();
        }
    }
    else if ((overlayRoleInputs.moved() && processor.getEffectiveRole() != overlay.lastRole)
             || (int) (intensityRaw != nullptr ? intensityRaw->load() : 0.0f) != overlay.lastIntensity)
    {
        overlay.refreshProposal();
    }

    overlay.updateButtons();
}

void MorvEditor::updateButtonCaptions()
{
    // The resting captions are made once: a tick outside a listening run builds no text.
    static const juce::String mixCaption ("Mix-Assistent"), trackCaption ("Spur-Assistent");
    auto& registry = InstanceRegistry::getInstance();
    // During a listening run the caption shows the elapsed time; otherwise the prebuilt resting
    // caption is used.
    setTextIfChanged (mixButton, registry.listening.load() ? listeningCaption (registry.listeningSeconds()) : mixCaption);
    setTextIfChanged (trackButton, processor.trackListening.load() ? listeningCaption (processor.listeningSeconds())
                                                                   : trackCaption);
}

void MorvEditor::timerCallback()
{
    // Runs before the panel tick below, so the overlay's visibility checked there is the one this
    // tick settled.
    if (overlay.isVisible())
        updateOverlay();

    analyzerData.update();
    moduleStrip.refresh();
    meterPanel.updateLevels();

    // The panel under the track assistant's page cannot be seen: it rests until the page closes
    // (whatever it repainted would make the page above it repaint as well).
    if (! overlay.isVisible())
        panels[(size_t) selectedModule]->timerTick();

    updateButtonCaptions();
}
