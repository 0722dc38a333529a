/*
 * Builds the track assistant page: controls bound to processor parameters, a listen toggle, apply
 * and undo buttons, and a picture of the current proposal. listenClicked starts or stops the
 * processor's capture, and stopping calls refreshProposal, which only builds a proposal once at
 * least 3 s of signal were heard. updateButtons then reads the processor's listening flag and undo
 * stack to set captions and enabled states. paint relies on spectrumArea and textArea from
 * resized() and draws the header and status, then paintSpectrum and paintSummary from the same
 * proposal. ProposedEqualiser turns the proposal's EQ values back into filters so the EQ'd curve
 * can be drawn.
 */
#include "editor/panels/TrackAssistantOverlay.h"
#include "assistants/TrackRoles.h"
#include "dsp/BandFilter.h"
#include "dsp/ThirdOctaveGrid.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "editor/ui/FrequencyPlot.h"
#include "processor/MorvProcessor.h"
#include "processor/ParameterLayout.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace
{
    // The plotted third-octave bands: those between 20 Hz and 20 kHz (about 24.8 Hz … 16 kHz).
    constexpr int firstPlottedBand = 1;
    // Both ends are inclusive, so each curve has 29 points, and bandLevels and targetLevels are
    // indexed up to 29, so each must hold at least 30 entries.
    constexpr int lastPlottedBand = 29;

    // The curves are scaled from the loudest band down this many dB.
    constexpr float levelRangeDb = 60.0f;

    // The EQ curve is drawn for one fixed rate, whatever the processor runs at.
    constexpr double eqCurveSampleRate = 48000.0;

    // The equaliser a proposal would set: its values by parameter ID (a later duplicate wins, an
    // absent ID reads 0) and the bands it uses, designed once.
    class ProposedEqualiser
    {
    public:
        // Builds a lookup from the values, then designs one cascade per band marked used, in band
        // order.
        explicit ProposedEqualiser (const std::vector<ProposalValue>& values)
        {
            std::map<juce::String, float> lookup;
            // Map assignment overwrites, which is why a later duplicate ID wins.
            for (const auto& v : values)
                lookup[v.parameterId] = v.value;

            // A missing ID reads 0, so a band whose "used" value is absent counts as unused.
            const auto read = [&lookup] (int band, const char* field)
            {
                const auto it = lookup.find (eqBandParamId (band, field));
                return it != lookup.end() ? it->second : 0.0f;
            };

            for (int band = 0; band < kNumEqBands; ++band)
            {
                // Only bands whose "used" value is 0.5 or more get a filter; the others add 0 dB.
                if (read (band, "used") < 0.5f)
                    continue;

                EqBandParams p;
                p.active = true;
                // Rounded and clamped into the valid type range, so a stray value such as 2.6
                // becomes type 3, and anything past the last type becomes the last type.
                p.type = juce::jlimit (0, eqNumTypes - 1, juce::roundToInt (read (band, "type")));
                p.freq = read (band, "freq");
                p.gain = read (band, "gain");
                p.q = read (band, "q");
                p.slope = juce::jlimit (0, kNumEqSlopes - 1, juce::roundToInt (read (band, "slope")));
                // These fields are fixed here, not read from the proposal, so only type, freq,
                // gain, q and slope come from the proposal's values.
                p.range = 0.0f;
                p.thresh = -24.0f;
                p.attack = 10.0f;
                p.release = 120.0f;
                p.place = 0;
                // Every band is designed at the fixed curve rate, so the picture does not follow
                // the processor's own rate.
                cascades.push_back (designBandFilter (p, p.gain, eqCurveSampleRate));
            }
        }

        // Sums each cascade's magnitude in dB; two bands of +3 dB at hz give +6 dB. A zero
        // magnitude is floored to 1e-9 (-180 dB) so log10 never sees 0, and no used bands yield 0
        // dB.
        float gainDb (double hz) const
        {
            double sum = 0.0;
            for (const auto& cascade : cascades)
                sum += 20.0 * std::log10 (std::max (std::abs (cascade.response (hz, eqCurveSampleRate)), 1e-9));
            return (float) sum;
        }

    private:
        // One entry per used band, filled only by the constructor.
        std::vector<FilterCascade> cascades;
    };
}

//==============================================================================
TrackAssistantOverlay::TrackAssistantOverlay (MorvProcessor& processorToUse)
    : processor (processorToUse),
      roleChoice ("Instrument", textFromUtf8 ("Rolle der Spur. Automatisch: aus Spurname und Klang erkannt"))
{
    roleChoice.labelWidth = 86;
    // Binds the chooser to the "role" parameter, so picking a role writes that parameter.
    roleChoice.attach (processor.parameters, "role");
    addAndMakeVisible (roleChoice);

    intensityLabel.setText (textFromUtf8 ("Intensität"), juce::dontSendNotification);
    intensityLabel.setFont (uiFont (12.5f, juce::Font::bold));
    addAndMakeVisible (intensityLabel);

    intensitySelector = ui::makeSegmented (*processor.parameters.getParameter ("ta_intensity"));
    addAndMakeVisible (*intensitySelector);

    listenButton.setColour (juce::TextButton::buttonColourId, palette::orange);
    listenButton.setColour (juce::TextButton::textColourOffId, palette::white);
    listenButton.onClick = [this] { listenClicked(); };
    addAndMakeVisible (listenButton);

    setUpButton (applyButton, "Übernehmen", "Vorschlag in Gate, Equalizer, Kompressor, Transienten und Sättigung setzen");
    applyButton.setColour (juce::TextButton::buttonColourId, palette::accent.withAlpha (0.6f));
    applyButton.onClick = [this] { applyClicked(); };
    addAndMakeVisible (applyButton);

    setUpButton (undoButton, "Rückgängig", "Einstellungen von vor dem Übernehmen wiederherstellen");
    undoButton.onClick = [this] { undoClicked(); };
    addAndMakeVisible (undoButton);

    closeButton.setButtonText (textFromUtf8 ("Schließen"));
    // onClose may be empty, so it is checked before the call.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    // Builds the proposal from whatever the processor already holds, so a page created after an
    // earlier capture shows it at once.
    refreshProposal();
    updateButtons();
}

TrackAssistantOverlay::~TrackAssistantOverlay() = default;

//==============================================================================
void TrackAssistantOverlay::listenClicked()
{
    // Decides from the processor's flag rather than a local one, so the button acts correctly even
    // if listening was started elsewhere.
    if (processor.trackListening.load())
    {
        // Stop first, then refresh, so the new proposal is built from the finished capture.
        processor.stopTrackListening();
        refreshProposal();
    }
    else
    {
        // The old proposal stays in memory, but it no longer describes what is being heard.
        hasProposal = false;
        processor.startTrackListening();
    }

    // Runs after the state change so the caption flips and apply is dimmed while listening.
    updateButtons();
    repaint();
}

void TrackAssistantOverlay::applyClicked()
{
    // Apply is not re-checked here; the button's enabled state from updateButtons is what keeps an
    // empty proposal from being sent.
    processor.applyTrackProposal (proposal);
    statusText = textFromUtf8 ("Übernommen. Die Module zeigen jetzt die neuen Einstellungen – mit den Ohren nachregeln.");
    // updateButtons re-reads proposalUndo, so undo's state follows whatever applyTrackProposal
    // left there.
    updateButtons();
    repaint();
}

void TrackAssistantOverlay::undoClicked()
{
    processor.undoTrackProposal();
    // The text is plain ASCII, so it needs no textFromUtf8.
    statusText = "Alte Einstellungen wiederhergestellt.";
    updateButtons();
    repaint();
}

void TrackAssistantOverlay::refreshProposal()
{
    // A non-finite duration reads 0, so it can never pass the 3 s test below.
    const float seconds = finiteOr (processor.copyTrackSnapshot().secondsWithSignal, 0.0f);
    lastRole = processor.getEffectiveRole();
    // The cast truncates: a raw value of 1.9 gives 1.
    lastIntensity = (int) processor.rawValue ("ta_intensity");
    // Exactly 3.0 s is enough; 2.9 s leaves no proposal.
    hasProposal = seconds >= 3.0f;

    if (hasProposal)
    {
        proposal = processor.buildTrackProposal();
        // roundToInt takes halves to the even neighbour: 12.5 s reads 12 s, 13.5 s reads 14 s.
        statusText = textFromUtf8 ("Vorschlag für ") + roleName (proposal.role) + " aus "
                     + juce::String (juce::roundToInt (seconds))
                     + textFromUtf8 (" s Signal. Rolle oder Intensität ändern rechnet sofort neu.");
    }
    else
    {
        // Resets to an empty proposal so stale values can be neither drawn nor applied.
        proposal = TrackProposal();
        statusText = textFromUtf8 ("Spur abspielen und »Zuhören« klicken. Nach 10–20 Sekunden »Fertig« – dann "
                                   "erscheint der Vorschlag. Ein gemeinsames Zuhören im Mix-Assistenten zählt auch.");
    }

    repaint();
}

void TrackAssistantOverlay::updateButtons()
{
    const bool listening = processor.trackListening.load();
    const auto text = listenButtonText (listening);

    if (listenButton.getButtonText() != text)
        listenButton.setButtonText (text);

    // All three must hold: even with a proposal, apply stays dimmed while listening, and a
    // proposal with no values cannot be applied.
    setEnabledDimmed (applyButton, ! listening && hasProposal && ! proposal.values.empty());
    // Undo stays possible while listening; nothing ever disables the listen button.
    setEnabledDimmed (undoButton, ! processor.proposalUndo.empty());
}

float TrackAssistantOverlay::proposedEqGainDb (double hz) const
{
    // A fresh equaliser is designed on every call, so querying N frequencies designs the filters N
    // times.
    return ProposedEqualiser (proposal.values).gainDb (hz);
}

//==============================================================================
void TrackAssistantOverlay::resized()
{
    // The layout is in fixed pixels: controls sit at y 34 and 78, the spectrum box at 122 and the
    // text box at 354.
    const int w = getWidth();
    const int h = getHeight();

    roleChoice.setBounds (16, 34, 330, 28);
    intensityLabel.setBounds (370, 34, 76, 28);
    intensitySelector->setBounds (446, 34, 270, 28);
    closeButton.setBounds (w - 106, 34, 90, 28);
    listenButton.setBounds (16, 78, 190, 32);
    // A page smaller than its fixed parts leaves these boxes empty rather than inside out.
    spectrumArea = { 16, 122, juce::jmax (0, w - 32), 220 };
    // The text box ends 50 px above the bottom; a 600 px high page gives it 600 - 404 = 196 px.
    textArea = { 20, 354, juce::jmax (0, w - 40), juce::jmax (0, h - 404) };
    // The apply and undo buttons sit 42 px above the bottom, inside the 50 px the text box leaves
    // free.
    applyButton.setBounds (16, h - 42, 150, 30);
    undoButton.setBounds (176, h - 42, 130, 30);
}

juce::Rectangle<float> TrackAssistantOverlay::plotArea() const
{
    const auto s = spectrumArea;
    return juce::Rectangle<int> (s.getX() + 14, s.getY() + 14,
                                 juce::jmax (0, juce::jmax (0, s.getWidth() - 28) - 30),
                                 juce::jmax (0, juce::jmax (0, s.getHeight() - 28) - 16))
        .toFloat();
}

juce::Rectangle<float> TrackAssistantOverlay::legendArea() const
{
    const auto p = plotArea();
    // The box is 330 px wide and aligned to the plot's right edge, so on a plot narrower than 330
    // px its left edge lies outside the plot.
    return { p.getRight() - 330.0f, p.getY() + 4.0f, 330.0f, 14.0f };
}

void TrackAssistantOverlay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient::vertical (palette::deep, 0.0f, palette::dark, h));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    g.setColour (palette::orange.withAlpha ((juce::uint8) 0xcc));
    // The half-pixel inset keeps the 1.2 px border inside the bounds; the clamp keeps a tiny page
    // from giving a negative size.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, 12.0f, 1.2f);

    drawHeader (g, "SPUR-ASSISTENT", { 16.0f, 10.0f, 300.0f, 16.0f }, juce::Justification::centredLeft);

    g.setColour (palette::muted);
    g.setFont (uiFont (11.0f));
    // The name's box ends 116 px from the right, just left of the close button at w - 106.
    g.drawText (processor.getTrackName(), juce::Rectangle<float> (w - 316.0f, 10.0f, 200.0f, 16.0f),
                juce::Justification::centredRight, true);

    const bool listening = processor.trackListening.load();
    g.setColour (listening ? palette::gold : palette::pale);
    g.setFont (uiFont (12.5f, listening ? juce::Font::bold : juce::Font::italic));
    // The status starts right of the listen button and may wrap to two lines; it turns gold and
    // bold while listening.
    g.drawFittedText (statusText, { 220, 78, getWidth() - 236, 32 }, juce::Justification::centredLeft, 2, 1.0f);

    // The spectrum is painted before the summary, over the background drawn above.
    paintSpectrum (g);
    paintSummary (g);
}

void TrackAssistantOverlay::paintSpectrum (juce::Graphics& g)
{
    // The panel background is drawn even without a proposal, so the box is visible from the start.
    drawPanelBackground (g, spectrumArea.toFloat());

    const auto p = plotArea();
    const FrequencyPlot plot { p, 20.0, 20000.0 };
    drawFrequencyGrid (g, plot);

    if (! hasProposal)
    {
        g.setColour (palette::muted);
        g.setFont (uiFont (12.0f, juce::Font::italic));
        g.drawText (textFromUtf8 ("Hier erscheint das Klangbild der Spur mit dem Ziel für ihre Rolle."), p,
                    juce::Justification::centred, true);
        return;
    }

    // Takes the loudest finite level over all bandLevels, not only the plotted ones; a non-finite
    // level leaves top unchanged, and if none is finite top stays -200. The 6 dB added is headroom
    // above the peak.
    float top = -200.0f;
    for (float level : proposal.bandLevels)
        top = juce::jmax (top, finiteOr (level, top));
    top += 6.0f;

    // A level that is no number (heard from a broken signal) lies at the bottom of the plot.
    const auto yFor = [&p, top] (float db)
    {
        // With the loudest band at -10 dB, top is -4, so -34 dB sits halfway down and -64 dB or
        // less sits on the bottom edge.
        return juce::jlimit (p.getY(), p.getBottom(),
                             finiteOr (p.getY() + (top - db) / levelRangeDb * p.getHeight(), p.getBottom()));
    };

    // Designed once per paint and queried for each band below.
    const ProposedEqualiser equaliser (proposal.values);
    juce::Path now, withEq, target;

    for (int i = firstPlottedBand; i <= lastPlottedBand; ++i)
    {
        const double hz = thirdOctaveCentreHz (i);
        const float x = plot.xForFrequency (hz);
        const juce::Point<float> levelPoint (x, yFor (proposal.bandLevels[i]));
        // The EQ curve is the band's level plus the proposed EQ gain at the band's centre.
        const juce::Point<float> eqPoint (x, yFor (proposal.bandLevels[i] + equaliser.gainDb (hz)));
        const juce::Point<float> targetPoint (x, yFor (proposal.targetLevels[i]));

        // The first plotted band opens each path; the rest extend it.
        if (i == firstPlottedBand)
        {
            now.startNewSubPath (levelPoint);
            withEq.startNewSubPath (eqPoint);
            target.startNewSubPath (targetPoint);
        }
        else
        {
            now.lineTo (levelPoint);
            withEq.lineTo (eqPoint);
            target.lineTo (targetPoint);
        }
    }

    // Closing the level curve down to the plot's bottom at the 20 kHz and 20 Hz edges makes it a
    // fillable area.
    now.lineTo (plot.xForFrequency (20000.0), p.getBottom());
    now.lineTo (plot.xForFrequency (20.0), p.getBottom());
    now.closeSubPath();

    g.setColour (palette::muted.withAlpha ((juce::uint8) 0x30));
    g.fillPath (now);
    g.setColour (palette::muted.withAlpha ((juce::uint8) 0x80));
    g.strokePath (now, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (palette::sky);
    g.strokePath (withEq, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The target is only drawn when the proposal carries one.
    if (proposal.hasTarget)
    {
        g.setColour (palette::gold);
        drawDashedPath (g, target, 1.6f, 6.0f, 4.0f);
    }

    // The legend fills its box from the left, one item of 110 px each. An item whose text needs
    // more (a long role name in "Ziel …") gets that room, and the box grows to the left for it.
    const auto font = uiFont (11.0f, juce::Font::bold);
    g.setFont (font);

    juce::StringArray texts { "Spur jetzt", "mit EQ" };
    if (proposal.hasTarget)
        texts.add ("Ziel " + roleName (proposal.role));

    std::vector<float> itemWidths;
    float needed = 0.0f;
    for (const auto& text : texts)
    {
        // An item needs the 14 px swatch plus 5 px gap, its text and 8 px of padding, rounded up,
        // but never less than 110 px: text 60 px wide gets 110, text 120 px wide gets 147.
        itemWidths.push_back (juce::jmax (110.0f, std::ceil (19.0f + font.getStringWidthFloat (text) + 8.0f)));
        needed += itemWidths.back();
    }

    auto legend = legendArea();
    // Three items of 110, 110 and 147 px need 367 px, so the box grows 37 px to the left, but
    // never past the plot's left edge.
    if (needed > legend.getWidth())
        legend = legend.withLeft (juce::jmax (p.getX(), legend.getRight() - needed));

    const juce::Colour colours[] = { palette::muted, palette::sky, palette::gold };
    for (int i = 0; i < texts.size(); ++i)
    {
        // Each item takes its width or whatever is left of the box, so when the box is clamped the
        // last items shrink or vanish.
        const auto item = legend.removeFromLeft (juce::jmin (legend.getWidth(), itemWidths[(size_t) i]));
        g.setColour (colours[i]);
        // The swatch is a 14 × 3 bar centred on the item's height, in the colour at the same index
        // as the text.
        g.fillRoundedRectangle ({ item.getX(), item.getCentreY() - 1.5f, 14.0f, 3.0f }, 1.5f);
        g.setColour (palette::pale);
        g.drawText (texts[i], juce::Rectangle<float> (item.getX() + 19.0f, item.getY(), juce::jmax (0.0f, item.getWidth() - 19.0f), item.getHeight()),
                    juce::Justification::centredLeft, true);
    }
}

void TrackAssistantOverlay::paintSummary (juce::Graphics& g)
{
    const auto t = textArea;

    if (! hasProposal)
    {
        // Without a proposal, only an 80 px high help paragraph is shown.
        drawHelpText (g,
                      textFromUtf8 ("Der Spur-Assistent hört nur diese Spur, am Eingang des Kanalzugs. Er vergleicht ihr "
                                    "Klangbild mit einem Ziel für ihre Rolle, schaut sich die Pegelverteilung an (Pausen, "
                                    "Spitzen, Dynamik) und stellt danach Gate, Equalizer, Kompressor, Transienten und "
                                    "Sättigung ein. Der Ausgangspegel bleibt dem Mix-Assistenten überlassen."),
                      juce::Rectangle<int> (t.getX(), t.getY(), t.getWidth(), 80).toFloat());
        return;
    }

    // Rows take what is left of the box: once it is used up, later rows and warnings get no height.
    int y = t.getY();
    int remaining = t.getHeight();

    for (const auto& module : proposal.modules)
    {
        // Rows are 24 px high; a 60 px box with three modules gives rows of 24, 24 and 12 px and
        // leaves nothing for warnings.
        const int k = juce::jmin (remaining, 24);
        remaining -= k;

        g.setColour (module.active ? palette::gold : palette::outline);
        // The dot is centred in the row and gold only for modules the proposal turns on.
        g.fillEllipse ((float) t.getX() + 2.0f, (float) y + (float) k * 0.5f - 4.0f, 8.0f, 8.0f);

        g.setColour (palette::white);
        g.setFont (uiFont (13.0f, juce::Font::bold));
        g.drawText (module.title, juce::Rectangle<int> (t.getX() + 18, y, 110, k), juce::Justification::centredLeft, true);

        g.setColour (module.active ? palette::pale : palette::muted);
        g.setFont (uiFont (12.5f));
        // The module's text starts 130 px in and is squeezed onto one line down to 85 % width.
        g.drawFittedText (module.text, { t.getX() + 130, y, juce::jmax (0, t.getWidth() - 130), k },
                          juce::Justification::centredLeft, 1, 0.85f);
        y += k;
    }

    g.setColour (palette::orange);
    g.setFont (uiFont (12.0f, juce::Font::bold));

    for (const auto& warning : proposal.warnings)
    {
        // Warnings take 20 px each out of the same remaining height.
        const int k = juce::jmin (remaining, 20);
        g.drawText (warning, juce::Rectangle<int> (t.getX() + 18, y, juce::jmax (0, t.getWidth() - 18), k),
                    juce::Justification::centredLeft, true);
        y += k;
        remaining -= k;
    }
}
