/*
 * Builds the equaliser panel: the curve display on top, then band buttons, on and delete buttons,
 * three choice boxes and seven knobs, all re-attached to whichever band is bound. Binding runs
 * through bindBand, which is reached from the display's onBandSelected callback, from the
 * constructor, and from timerTick when the display's selection differs from the bound band.
 * timerTick polls the processor and builds a short text signature of the bound band's type, on
 * state and slope plus the used flag of every band. Only when that signature changes does it redo
 * the enabling, button colours and status line. It also restarts the display's timer while the
 * panel is visible, and visibilityChanged stops it when hidden.
 */
#include "editor/panels/EqPanel.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"

namespace
{
    // One band control: its label and tooltip texts, and the field name that eqBandParamId joins
    // with a band index to find the band's parameter.
    struct BandKnob
    {
        const char* label;
        const char* tooltip;
        const char* field;
    };

    // The order here is load-bearing: knobs are created in this order, KnobIndex names positions
    // in it, resized gives each one column of seven, and bindBand attaches knob i to field i.
    const BandKnob bandKnobs[] = {
        { "Frequenz", "Frequenz des Bands", "freq" },
        { "Gain", "Anhebung oder Absenkung", "gain" },
        { "Q", "Güte: klein = breit, groß = schmal", "q" },
        { "Dynamik", "Zusaetzliche Regelung bei lautem Signal: negativ absenken, positiv anheben. 0 = statisch", "range" },
        { "Schwelle", "Ab diesem Pegel im Band greift die Dynamik", "thresh" },
        { "Attack", "Wie schnell die Dynamik zugreift", "attack" },
        { "Release", "Wie schnell sie wieder loslaesst", "release" },
    };

    // Positions in knobs, matching bandKnobs; knobRange is the fourth column, where the dynamics
    // header and separator begin.
    enum KnobIndex { knobFreq = 0, knobGain, knobQ, knobRange, knobThresh, knobAttack, knobRelease };

    // The scale selector lies over the top of the plot, where the handles of high gains sit: where
    // a handle is drawn under it, the press goes through to the handle.
    class ScaleSelector : public ui::Segmented
    {
    public:
        // The display reference is kept for hit testing; display is declared before scaleSelector
        // in EqPanel, so it is destroyed after the selector.
        ScaleSelector (juce::RangedAudioParameter& parameter, const EqDisplay& displayBelow)
            : ui::Segmented (parameter, {}), display (displayBelow)
        {
        }

        // The point is converted from the selector's coordinates to the display's before asking
        // about handles; returning false lets JUCE hand the press to the component underneath.
        bool hitTest (int x, int y) override
        {
            return ! display.isOnDrawnHandle (display.getLocalPoint (this, juce::Point<int> (x, y)).toFloat());
        }

    private:
        const EqDisplay& display;
    };
}

EqPanel::EqPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
    : ModulePanel (processorToUse, analyzerDataToUse),
      display (processorToUse, analyzerDataToUse),
      typeChoice ("Typ", "Filtertyp"),
      slopeChoice ("Steilheit", textFromUtf8 ("Flankensteilheit für Low Cut und High Cut")),
      placeChoice ("Kanal", "Stereo, links, rechts, Mitte oder Seiten")
{
    addAndMakeVisible (display);

    // The scale parameter may be missing; then no selector exists, and resized neither places one
    // nor tells the display about a covered area.
    if (auto* scale = processor.parameters.getParameter ("eq_scale"))
    {
        scaleSelector = std::make_unique<ScaleSelector> (*scale, display);
        addAndMakeVisible (*scaleSelector);
    }

    // The buttons form one joined strip: each joins its neighbours, the first has no left join and
    // the last no right join.
    for (int i = 0; i < kNumEqBands; ++i)
    {
        auto& button = bandButtons[(size_t) i];
        button.setButtonText (juce::String (i + 1));
        button.setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0)
                                  | (i < kNumEqBands - 1 ? juce::Button::ConnectedOnRight : 0));
        button.setTooltip ("Band " + juce::String (i + 1)
                           + textFromUtf8 (" wählen (ein unbenutztes Band wird als Glocke angelegt)"));
        // i is captured by value, so each button selects its own band.
        button.onClick = [this, i] { selectFromButton (i); };
        addAndMakeVisible (button);
    }

    activeButton.setButtonText ("Aktiv");
    // The button toggles itself; its state reaches the band's on parameter only through
    // activeAttachment, made in bindBand.
    activeButton.setClickingTogglesState (true);
    activeButton.setTooltip (textFromUtf8 ("Band ein- oder ausschalten, ohne es zu löschen"));
    addAndMakeVisible (activeButton);

    deleteButton.setButtonText (textFromUtf8 ("Löschen"));
    deleteButton.onClick = [this] { deleteSelected(); };
    addAndMakeVisible (deleteButton);

    // Every band has the same choices: the lists come from band 1 and stay while the boxes are
    // re-attached from band to band.
    const std::pair<ui::Choice*, const char*> choices[] = { { &typeChoice, "type" }, { &slopeChoice, "slope" },
                                                            { &placeChoice, "place" } };
    for (auto& [choice, field] : choices)
    {
        // Item IDs start at 1, so ID k shows value string k-1 of band 1's parameter; a missing
        // parameter leaves that box empty.
        if (auto* parameter = processor.parameters.getParameter (eqBandParamId (0, field)))
            choice->combo.addItemList (parameter->getAllValueStrings(), 1);
        addAndMakeVisible (*choice);
    }

    for (const auto& entry : bandKnobs)
    {
        // Knobs start unattached; bindBand attaches them to the selected band's parameters.
        knobs.push_back (std::make_unique<ui::Knob> (textFromUtf8 (entry.label), textFromUtf8 (entry.tooltip)));
        addAndMakeVisible (*knobs.back());
    }

    // A selection made in the curve rebinds the controls at once rather than on the next tick.
    display.onBandSelected = [this] (int band) { bindBand (band); };

    // Counting down and overwriting leaves the lowest used index: with bands 2 and 5 used, b=5
    // sets 5, then b=2 sets 2. With none used it stays -1.
    int firstInUse = -1;
    for (int b = kNumEqBands - 1; b >= 0; --b)
        if (processor.isBandUsed (b))
            firstInUse = b;

    display.selectBand (firstInUse);
    // Binding here also runs timerTick, so enabling, button colours and status are set before the
    // first paint.
    bindBand (firstInUse);
    // Applies the visibility rule to the starting state: a panel built hidden stops the display's
    // timer.
    visibilityChanged();
}

EqPanel::~EqPanel() = default;

void EqPanel::visibilityChanged()
{
    // Started again by the next tick, so that it runs in step with the editor's timer: both then
    // come due together and their repaints reach the screen in one pass.
    if (! isVisible())
        display.stopTimer();
}

//==============================================================================
void EqPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // The curve takes the top 340 px; both boxes start 10 px below it.
    display.setBounds (0, 0, w, 340);
    if (scaleSelector != nullptr)
    {
        scaleSelector->setBounds (w - 246, 8, 200, 22);
        // Both components are children of the panel, so subtracting the display's position turns
        // the selector's bounds into display coordinates.
        display.setCoveredArea (scaleSelector->getBounds() - display.getPosition());
    }

    // The filter box starts 8 px right of the 262 px band box and takes the rest of the width.
    bandBox = { 0, 350, 262, h - 350 };
    filterBox = { 270, 350, w - 270, h - 350 };

    for (int i = 0; i < kNumEqBands; ++i)
        bandButtons[(size_t) i].setBounds (14 + 29 * i, 380, 29, 26);

    activeButton.setBounds (14, 414, 114, 24);
    deleteButton.setBounds (134, 414, 114, 24);
    typeChoice.setBounds (14, 448, 234, 26);
    slopeChoice.setBounds (14, 482, 234, 26);
    placeChoice.setBounds (14, 516, 234, 26);

    // Seven equal columns across the filter box less 8 px on each side: a 728 px box gives (728 -
    // 16) / 7 = 101 px per knob.
    const int c = (filterBox.getWidth() - 16) / 7;
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (filterBox.getX() + 8 + c * (int) i, filterBox.getY() + 30, c, 150);

    // The "DYNAMIK" header starts above the range knob, 10 px right of the separator.
    dynamicsX = filterBox.getX() + 3 * c + 18;
}

void EqPanel::paint (juce::Graphics& g)
{
    drawPanelBox (g, bandBox.toFloat(), 12.0f);
    drawPanelBox (g, filterBox.toFloat(), 12.0f);

    // A thin strip at the top of the band box shows the bound band's colour, or the grid colour
    // with no band; timerTick sets statusColour.
    g.setColour (statusColour);
    g.fillRoundedRectangle ((float) bandBox.getX() + 14.0f, (float) bandBox.getY() + 1.0f,
                            (float) bandBox.getWidth() - 28.0f, 2.5f, 1.25f);

    auto headerArea = [] (int x, int y) { return juce::Rectangle<float> ((float) x, (float) y + 8.0f, 100.0f, 16.0f); };
    drawHeader (g, "BAND", headerArea (bandBox.getX() + 14, bandBox.getY()), juce::Justification::centredLeft);
    drawHeader (g, "FILTER", headerArea (filterBox.getX() + 14, filterBox.getY()), juce::Justification::centredLeft);
    drawHeader (g, "DYNAMIK", headerArea (dynamicsX, filterBox.getY()), juce::Justification::centredLeft);

    g.setColour (palette::grid);
    // The 1 px separator sits at the left edge of the range knob's column, 10 px left of the
    // DYNAMIK header.
    g.fillRect ((float) dynamicsX - 10.0f, (float) filterBox.getY() + 14.0f, 1.0f, (float) filterBox.getHeight() - 44.0f);

    const int a = juce::jmin (filterBox.getHeight(), 28);
    const juce::Rectangle<float> statusArea ((float) filterBox.getX() + 12.0f, (float) (filterBox.getBottom() - a + 4),
                                             (float) juce::jmax (0, filterBox.getWidth() - 24), (float) juce::jmax (0, a - 8));
    // An empty statusText means no band is bound, and a muted italic hint is shown instead.
    const bool placeholder = statusText.isEmpty();
    g.setColour (placeholder ? palette::muted : palette::pale);
    g.setFont (uiFont (11.5f, placeholder ? juce::Font::italic : juce::Font::plain));
    g.drawText (placeholder ? textFromUtf8 ("Kein Band ausgewählt – Doppelklick in die Kurve oder auf eine Nummer klicken")
                            : statusText,
                statusArea, juce::Justification::centred, true);
}

//==============================================================================
void EqPanel::timerTick()
{
    // Restarts the display's 33 ms timer on the first tick after it was stopped while hidden.
    if (isVisible() && ! display.isTimerRunning())
        display.startTimer (33);

    // A selection that points at an unused band counts as no selection.
    int index = display.getSelectedBand();
    if (index < 0 || ! processor.isBandUsed (index))
        index = -1;

    // bindBand calls timerTick again. In that inner call index equals boundBand, so there is no
    // further recursion, and after it returns this call finds the signature already stored and
    // stops.
    if (index != boundBand)
        bindBand (index);

    // Called even for -1; the returned fields reach the signature, enabling and status only when
    // index is 0 or above.
    const auto p = processor.getEqBandParams (index);
    juce::String signature;
    // For example, band 2 with type 3, on, slope 1 gives "2|3|1|1" followed by one u or - per
    // band. Knob values are not part of the signature, so turning a knob costs no panel repaint.
    if (index >= 0)
        signature << index << "|" << p.type << "|" << (p.active ? 1 : 0) << "|" << p.slope;
    for (int b = 0; b < kNumEqBands; ++b)
        signature << (processor.isBandUsed (b) ? "u" : "-");

    // Nothing that enabling, button colours or status depend on has moved.
    if (signature == stateSignature)
        return;

    stateSignature = signature;

    const bool bound = index >= 0;
    // Cut types get the slope box; gain types enable gain and the whole dynamics group.
    const bool cut = bound && isEqCutType (p.type);
    const bool gain = bound && isEqGainType (p.type);

    // These controls mean something for every band type, so they follow only whether a band is
    // bound.
    for (juce::Component* c : { (juce::Component*) &activeButton, (juce::Component*) &deleteButton,
                                (juce::Component*) &typeChoice, (juce::Component*) &placeChoice,
                                (juce::Component*) knobs[knobFreq].get() })
        setEnabledDimmed (*c, bound);

    setEnabledDimmed (slopeChoice, cut);
    // A 6 dB/Okt cut is a single pole: it has no Q.
    setEnabledDimmed (*knobs[knobQ], bound && ! (cut && p.slope == 0));
    // Gain and the four dynamics knobs are enabled only for gain types.
    for (int k : { knobGain, knobRange, knobThresh, knobAttack, knobRelease })
        setEnabledDimmed (*knobs[(size_t) k], gain);

    for (int i = 0; i < kNumEqBands; ++i)
    {
        auto& button = bandButtons[(size_t) i];
        const bool used = processor.isBandUsed (i);
        const auto colour = bandColours[(size_t) i];
        // Used bands get a tinted fill in their colour and unused ones a faint neutral fill; the
        // bound band's button is toggled on and shows its full colour.
        button.setColour (juce::TextButton::buttonColourId, used ? colour.withAlpha ((juce::uint8) 0x59) : juce::Colour (0x14ffffff));
        button.setColour (juce::TextButton::buttonOnColourId, colour);
        button.setColour (juce::TextButton::textColourOnId, palette::dark);
        button.setColour (juce::TextButton::textColourOffId, used ? palette::white : palette::muted);
        // dontSendNotification keeps this from reaching the button's listeners.
        button.setToggleState (i == index, juce::dontSendNotification);
    }

    if (! bound)
    {
        statusColour = palette::grid;
        statusText.clear();
    }
    else
    {
        statusColour = bandColours[(size_t) index];
        // Built only while a band is bound; the off marker appears only when the band's on switch
        // is off.
        statusText = "Band " + juce::String (index + 1) + (p.active ? juce::String() : textFromUtf8 (" · ausgeschaltet"))
                     + textFromUtf8 (" · Ziehen im Bild: Frequenz/Gain · Mausrad: Q · ") + "Alt" + " ziehen: Dynamik";
    }

    // Repaints the whole panel, since the status strip, status text and both boxes are painted
    // here.
    repaint();
}

void EqPanel::bindBand (int band)
{
    // Selecting the already bound band keeps its attachments as they are.
    if (band == boundBand)
        return;

    boundBand = band;

    // Every knob is detached first, so with band -1 none stays tied to the previous band.
    for (auto& knob : knobs)
        knob->detach();

    // The old attachment goes before a new one is made, so the button is released from the
    // previous band's on parameter.
    activeAttachment.reset();

    if (band >= 0)
    {
        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i]->attach (processor.parameters, eqBandParamId (band, bandKnobs[i].field));

        activeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.parameters, eqBandParamId (band, "on"), activeButton);
        typeChoice.attach (processor.parameters, eqBandParamId (band, "type"));
        slopeChoice.attach (processor.parameters, eqBandParamId (band, "slope"));
        placeChoice.attach (processor.parameters, eqBandParamId (band, "place"));
    }

    // With no band the choices keep their last binding; timerTick disables them.
    stateSignature.clear();
    // The cleared signature makes this tick redo enabling, buttons and status, even when the new
    // band's type, on state and slope match the old band's.
    timerTick();
}

//==============================================================================
void EqPanel::selectFromButton (int band)
{
    // An unused band comes back with the values its parameters still hold.
    if (! processor.isBandUsed (band))
        display.setBandValueAsChange (band, "used", 1.0f);

    // Selection goes through the display, as a click in the curve does; the controls follow
    // through onBandSelected or, at the latest, on the next tick.
    display.selectBand (band);
}

void EqPanel::deleteSelected()
{
    const int band = display.getSelectedBand();
    // With nothing selected there is nothing to delete.
    if (band < 0)
        return;

    // Only the used flag is cleared; the band's other parameters keep their values.
    display.setBandValueAsChange (band, "used", 0.0f);
    // Deselecting unbinds the controls; timerTick would also treat the now unused band as none.
    display.selectBand (-1);
}
