/*
 * Builds the gate, compressor and transient-shaper panels on top of KnobPanel. Each panel gives
 * its graph a key and painter for a settled layer that reads only parameter values, a painter for
 * the live marks that follow the audio side, and a list of those live parts with bounds and keys.
 * The gate and compressor draw a transfer curve from their current parameters, laid out by
 * layoutTransferGraph, with a marker at the published input peak. The transient panel runs a
 * synthetic hit through its own TransientShaper whenever an amount moves and draws it beside a
 * gain bar. The free functions hold the layout and live-part arithmetic the three panels share.
 */
#include "editor/panels/DynamicsPanels.h"
#include "dsp/Compressor.h"
#include "dsp/TransientShaper.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
    // shownInputDb returns this level while a module is off or its published peak is not finite,
    // and paintSettled passes it to drawTransferCurve.
    constexpr float noInputDb = -120.0f;

    // The ids in these tables are the same strings the panels read back through rawParameter and
    // rawValue, so a renamed parameter has to change in both places.
    const KnobSpec gateKnobs[] = {
        { "gate_thresh", "Schwelle", "Unter diesem Pegel schließt das Gate" },
        { "gate_range", "Bereich", "So weit wird abgesenkt, wenn das Gate zu ist (wenig dB = sanfter Expander)" },
        { "gate_attack", "Attack", "Wie schnell das Gate öffnet" },
        { "gate_hold", "Hold", "Mindestzeit, die das Gate offen bleibt" },
        { "gate_release", "Release", "Wie schnell das Gate schließt" },
    };

    const KnobSpec compKnobs[] = {
        { "comp_thresh", "Schwelle", "Ab diesem Pegel wird komprimiert" },
        { "comp_ratio", "Ratio", "Verhältnis oberhalb der Schwelle" },
        { "comp_knee", "Knie", "Weicher Übergang um die Schwelle" },
        { "comp_attack", "Attack", "Wie schnell der Kompressor zugreift. Länger lässt Anschläge durch" },
        { "comp_release", "Release", "Wie schnell er wieder loslässt" },
        { "comp_makeup", "Aufholen", "Pegel nach der Kompression anheben" },
        { "comp_mix", "Mix", "Parallelkompression: Anteil des komprimierten Signals" },
        { "comp_sc", "SC-Hochpass", "Bässe im Regelsignal ausblenden, damit sie nicht alles herunterdrücken" },
    };

    const KnobSpec transientKnobs[] = {
        { "trans_attack", "Anschlag", "Positiv: Anschläge betonen (mehr Punch). Negativ: weicher" },
        { "trans_sustain", "Ausklang", "Positiv: mehr Raum und Ausklang. Negativ: trockener, kürzer" },
    };

    // Copies a whole array into the vector KnobPanel's constructor takes, with the count taken
    // from the array's type, so a table can grow without a separate size.
    template <size_t n>
    std::vector<KnobSpec> knobList (const KnobSpec (&specs)[n])
    {
        return { std::begin (specs), std::end (specs) };
    }

    // The help texts are UTF-8 byte strings and go through textFromUtf8 before drawing, so their
    // umlauts and dashes come out intact.
    const char* const gateHelp =
        "Das Gate blendet Übersprechen und Rauschen in den Pausen aus, etwa Hi-Hat auf dem Snare-Mikro oder "
        "Brummen zwischen Gitarrenriffs.\n\n"
        "Schwelle knapp unter die leisesten gewollten Anschläge legen. Mit wenig Bereich (6–12 dB) arbeitet es "
        "als sanfter Expander statt hart zu schneiden.";

    const char* const compHelp =
        "Der Kompressor hält die Spur in einem engeren Pegelbereich, damit sie im Mix nicht abtaucht oder "
        "heraussticht.\n\n"
        "Gesang: 3:1 bis 4:1, Attack 5–15 ms, 3–6 dB Reduktion. Bass: 4:1, längeres Release. Drums: längeres "
        "Attack (20–30 ms) lässt den Anschlag durch. Mix unter 100 % = Parallelkompression.";

    const char* const transientHelp =
        "Formt jeden Schlag unabhängig vom Pegel. Mehr Anschlag lässt Kick, Snare und Akustikgitarre durch den "
        "Mix schneiden, weniger Ausklang macht Raumanteile trockener.";

    // The example hit runs at a low rate: 0.4 s of it are only 3200 samples, and the picture needs
    // no more detail than one point per 10 samples.
    constexpr double exampleRate = 8000.0;
    constexpr int exampleSamples = 3200;
    constexpr int exampleOnset = 400; // 50 ms of silence before the hit
    // Point i is sample 10·i, so the onset at sample 400 is point 40 and the last point is sample
    // 3190.
    constexpr int exampleDecimation = exampleSamples / TransientPanel::examplePoints;

    // The example picture's level scale.
    constexpr float curveFloorDb = -48.0f;
    // This is a 54 dB span: curvePath puts -48 dB on the plot's bottom edge and +6 dB on its top,
    // so 0 dB sits 48/54 of the height up.
    constexpr float curveTopDb = 6.0f;

    void drawExampleCurve (juce::Graphics& g, const std::vector<float>& values, juce::Rectangle<float> plot,
                           juce::Colour fill, juce::Colour line)
    {
        // A curve that has not been built draws nothing, not even an empty fill.
        if (values.empty())
            return;

        // The same closed path is filled and then stroked, so the outline also runs along the
        // plot's bottom edge.
        const auto path = TransientPanel::curvePath (values, plot);
        g.setColour (fill);
        g.fillPath (path);
        g.setColour (line);
        g.strokePath (path, juce::PathStrokeType (1.6f));
    }
}

//==============================================================================
GraphDisplay::LivePart levelBarPart (juce::Rectangle<float> bar, float valueDb)
{
    // The key is built from the value alone, so a bar showing the same value keeps the same key.
    return { levelBarBounds (bar), exactKey ({ valueDb }) };
}

GraphDisplay::LivePart transferMarkerPart (juce::Rectangle<float> plot, const std::function<float (float)>& curve,
                                           float inputDb)
{
    // The key comes from the marker's position and width on screen, not from inputDb, so an input
    // change that leaves the marker where it is gives the same key.
    const auto marker = transferMarkerBounds (plot, curve, inputDb);
    return { marker, exactKey ({ marker.getX(), marker.getY(), marker.getWidth() }) };
}

SideLayout layoutBesidePicture (juce::Rectangle<float> inner, float pictureWidth)
{
    const float x = inner.getX(), y = inner.getY(), w = inner.getWidth(), h = inner.getHeight();
    // Example: with inner 600 × 200 and a 300 px picture, gap = 30 and bar = 40. The bar is then
    // (x+560, y+30, 40, 140), and the text area starts at x+330 and is 600−300−30−40−20 = 210
    // wide.
    const float gap = juce::jmin (w - pictureWidth, 30.0f);
    // With little room beside the picture, gap and bar shrink. For example, 50 px left over gives
    // a gap of 30 and a bar of 20, and the text width then clamps to 0.
    const float barWidth = juce::jmin (w - pictureWidth - gap, 40.0f);

    SideLayout layout;
    layout.levelBar = { x + w - barWidth, y + 30.0f, barWidth, juce::jmax (juce::jmax (h - 30.0f, 0.0f) - 30.0f, 0.0f) };
    layout.textArea = { x + pictureWidth + gap, y, juce::jmax (w - pictureWidth - gap - barWidth - 20.0f, 0.0f), h };
    return layout;
}

TransferGraphLayout layoutTransferGraph (juce::Rectangle<float> inner)
{
    // The picture's width is the inner height less 30 px, capped by the inner width. Example: 600
    // × 250 gives side 220, a plot of (x+30, y, 190, 220), and a text area from x+250 that is
    // 600−220−30−40−20 = 290 wide.
    const float side = juce::jmin (inner.getWidth(), inner.getHeight() - 30.0f);

    TransferGraphLayout layout;
    layout.plot = { inner.getX() + 30.0f, inner.getY(), juce::jmax (side - 30.0f, 0.0f),
                    juce::jmax (inner.getHeight() - 30.0f, 0.0f) };
    layout.side = layoutBesidePicture (inner, side);
    return layout;
}

//==============================================================================
GatePanel::GatePanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
    : KnobPanel (processorToUse, analyzerDataToUse, "Gate", knobList (gateKnobs))
{
    // The settled layer is keyed on threshold and range only, the two values its curve reads; the
    // input marker, the gain bar and the caption are drawn by painter instead.
    graph.layerKey = [this] { return exactKey ({ thresholdRaw.load(), rangeRaw.load() }); };
    graph.layerPainter = [this] (juce::Graphics& g, juce::Rectangle<float> inner) { paintSettled (g, inner); };
    graph.painter = [this] (juce::Graphics& g, juce::Rectangle<float> inner) { paintLive (g, inner); };
}

std::function<float (float)> GatePanel::transferCurve() const
{
    const float thresh = processor.rawValue ("gate_thresh");
    const float range = processor.rawValue ("gate_range");
    // Example: with threshold -40 dB and range 20 dB, -30 dB in stays at -30 dB and -50 dB in
    // comes out at -70 dB. An input exactly at the threshold counts as above it.
    return [thresh, range] (float inputDb) { return inputDb >= thresh ? inputDb : inputDb - range; };
}

float GatePanel::shownInputDb() const
{
    // A switched-off gate marks no level even while a peak is still published.
    return processor.isModuleOn (moduleGate) ? readPublished (processor.inputChunkPeakDb, noInputDb) : noInputDb;
}

juce::String GatePanel::caption() const
{
    // A non-finite gain reads as 0 dB and so falls back to "Gate offen". A gain of exactly -1 dB
    // also reads as open.
    return readPublished (processor.gateGainDb, 0.0f) < -1.0f ? "Gate zu" : "Gate offen";
}

void GatePanel::paintSettled (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    const auto layout = layoutTransferGraph (inner);
    // The caption follows the live gain, so paintLive draws it; this settled layer only adds the
    // help text in the same text area.
    drawTransferCurve (g, layout.plot, transferCurve(), noInputDb, processor.rawValue ("gate_thresh"));
    drawHelpBelowCaption (g, layout.side.textArea, textFromUtf8 (gateHelp));
}

void GatePanel::paintLive (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    const auto layout = layoutTransferGraph (inner);
    drawTransferMarker (g, layout.plot, transferCurve(), shownInputDb());
    drawLevelBar (g, layout.side.levelBar, readPublished (processor.gateGainDb, 0.0f), -80.0f, "GATE");
    drawCaption (g, layout.side.textArea, caption());
}

bool GatePanel::graphInputs (GraphInputs& inputs) const
{
    // This always returns true, whether the gate runs or not; while it is off, shownInputDb stands
    // at -120 dB.
    inputs = { thresholdRaw.load(), rangeRaw.load(), shownInputDb(), processor.gateGainDb.load() };
    return true;
}

std::vector<GraphDisplay::LivePart> GatePanel::liveParts() const
{
    // The parts repeat paintLive's layout and values, built here from graph.innerArea(), so each
    // part's bounds cover what the painter draws there. The caption part is keyed by its text, so
    // its key changes only when the caption flips between open and closed.
    const auto layout = layoutTransferGraph (graph.innerArea());
    return { transferMarkerPart (layout.plot, transferCurve(), shownInputDb()),
             levelBarPart (layout.side.levelBar, readPublished (processor.gateGainDb, 0.0f)),
             { captionArea (layout.side.textArea), keyText (caption()) } };
}

//==============================================================================
CompPanel::CompPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
    : KnobPanel (processorToUse, analyzerDataToUse, "Kompressor", knobList (compKnobs))
{
    graph.layerKey = [this]
    {
        // The caption shows only ratio and threshold, and both are in this key, so unlike the
        // gate's caption it is drawn in the settled layer; the live painter adds just the marker
        // and the bar.
        return exactKey ({ thresholdRaw.load(), ratioRaw.load(), kneeRaw.load(), makeupRaw.load() });
    };
    graph.layerPainter = [this] (juce::Graphics& g, juce::Rectangle<float> inner) { paintSettled (g, inner); };
    graph.painter = [this] (juce::Graphics& g, juce::Rectangle<float> inner) { paintLive (g, inner); };
}

std::function<float (float)> CompPanel::transferCurve() const
{
    const float thresh = processor.rawValue ("comp_thresh");
    const float ratio = processor.rawValue ("comp_ratio");
    const float knee = processor.rawValue ("comp_knee");
    const float makeup = processor.rawValue ("comp_makeup");
    // The four values are copied into the lambda, so the returned curve keeps the settings read at
    // this call. Example: a gain reduction of -6 dB at some input with 4 dB make-up gives an
    // output 2 dB below that input.
    return [=] (float inputDb) { return inputDb + gainReductionDb (inputDb, thresh, ratio, knee) + makeup; };
}

float CompPanel::shownInputDb() const
{
    return processor.isModuleOn (moduleComp) ? readPublished (processor.compInputPeakDb, noInputDb) : noInputDb;
}

juce::String CompPanel::caption() const
{
    const float ratio = processor.rawValue ("comp_ratio");
    // Example: ratio 4.5 and threshold -20 give "4.5:1 ab -20.0 dB".
    const auto ratioText = ratio < 10.0f ? juce::String (ratio, 1) : juce::String (ratio);
    return ratioText + ":1 ab " + juce::String (processor.rawValue ("comp_thresh"), 1) + " dB";
}

void CompPanel::paintSettled (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    const auto layout = layoutTransferGraph (inner);
    drawTransferCurve (g, layout.plot, transferCurve(), noInputDb, processor.rawValue ("comp_thresh"));
    drawCaptionAndHelp (g, layout.side.textArea, caption(), textFromUtf8 (compHelp));
}

void CompPanel::paintLive (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    const auto layout = layoutTransferGraph (inner);
    drawTransferMarker (g, layout.plot, transferCurve(), shownInputDb());
    drawLevelBar (g, layout.side.levelBar, readPublished (processor.compGainReductionDb, 0.0f), -24.0f, "GR");
}

bool CompPanel::graphInputs (GraphInputs& inputs) const
{
    inputs = { thresholdRaw.load(), ratioRaw.load(), kneeRaw.load(), makeupRaw.load(), shownInputDb(), processor.compGainReductionDb.load() };
    return true;
}

std::vector<GraphDisplay::LivePart> CompPanel::liveParts() const
{
    // There are two parts only: the caption lives in the settled layer and has no live part.
    const auto layout = layoutTransferGraph (graph.innerArea());
    return { transferMarkerPart (layout.plot, transferCurve(), shownInputDb()),
             levelBarPart (layout.side.levelBar, readPublished (processor.compGainReductionDb, 0.0f)) };
}

//==============================================================================
TransientPanel::TransientPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
    : KnobPanel (processorToUse, analyzerDataToUse, "Transienten", knobList (transientKnobs))
{
    // Keyed on the amounts the example was last built with, not the live knob values, so the layer
    // matches the built curves even while a knob sits between rebuilds.
    graph.layerKey = [this] { return exactKey ({ lastAttack, lastSustain }); };
    graph.layerPainter = [this] (juce::Graphics& g, juce::Rectangle<float> inner) { paintSettled (g, inner); };
    graph.painter = [this] (juce::Graphics& g, juce::Rectangle<float> inner)
    {
        // Only the gain bar is live. It sits where layoutBesidePicture places it beside the
        // example plot.
        drawLevelBar (g, gainBarArea (inner), readPublished (processor.transientGainDb, 0.0f), 12.0f, "GAIN");
    };
    // Built once here, so beforeCurve and afterCurve already hold examplePoints values before the
    // first tick.
    rebuildExample();
}

void TransientPanel::timerTick()
{
    const float attackNow = attackRaw.load();
    const float sustainNow = sustainRaw.load();

    // While both amounts stay within 0.001 of the last build, the example is kept, so ticks with
    // still knobs do not rerun the shaper over 3200 samples.
    if (std::abs (attackNow - lastAttack) > 0.001f || std::abs (sustainNow - lastSustain) > 0.001f)
    {
        lastAttack = attackNow;
        lastSustain = sustainNow;
        rebuildExample();
    }

    // The rebuild comes before the base tick, so whatever that tick reads of lastAttack and
    // lastSustain (the layer key, graphInputs) already has the new amounts.
    KnobPanel::timerTick();
}

bool TransientPanel::graphInputs (GraphInputs& inputs) const
{
    // Reports the built amounts, as the layer key does, together with the published gain.
    inputs = { lastAttack, lastSustain, processor.transientGainDb.load() };
    return true;
}

std::vector<GraphDisplay::LivePart> TransientPanel::liveParts() const
{
    return { levelBarPart (gainBarArea (graph.innerArea()), readPublished (processor.transientGainDb, 0.0f)) };
}

juce::Rectangle<float> TransientPanel::gainBarArea (juce::Rectangle<float> inner)
{
    // Uses the same picture width that paintSettled passes to layoutBesidePicture, so the bar
    // lands in the room the settled text area leaves for it.
    return layoutBesidePicture (inner, examplePlotArea (inner).getWidth()).levelBar;
}

void TransientPanel::rebuildExample()
{
    // A drum-like hit: a 1.5 ms rise into a 30 ms decay (three quarters) over a 250 ms one.
    std::vector<float> before ((size_t) exampleSamples, 0.0f);

    // Samples before exampleOnset stay at zero. At t = 0 the rise factor is 0. About 4 ms after
    // the onset the hit peaks near 0.42, about -7.5 dB, which is under the picture's +6 dB top.
    for (int i = exampleOnset; i < exampleSamples; ++i)
    {
        const double t = (i - exampleOnset) / exampleRate;
        const double v = (0.75 * std::exp (-t / 0.03) + 0.25 * std::exp (-4.0 * t)) * (1.0 - std::exp (-t / 0.0015));
        before[(size_t) i] = (float) (v * 0.5);
    }

    // The shaper works in place, so it gets a copy and before keeps the untouched hit.
    auto after = before;
    TransientShaper shaper;
    shaper.prepare (exampleRate);
    // The amounts are in percent and the shaper takes fractions, so 50 % becomes 0.5. The shaper
    // is prepared at the example's own 8 kHz rate so that its times match the hit's samples.
    shaper.process (after.data(), nullptr, exampleSamples, lastAttack * 0.01f, lastSustain * 0.01f);

    // assign sets the size to examplePoints on every rebuild, whatever it was before.
    beforeCurve.assign ((size_t) examplePoints, 0.0f);
    afterCurve.assign ((size_t) examplePoints, 0.0f);

    for (size_t i = 0; i < (size_t) examplePoints; ++i)
    {
        // This is plain decimation, one sample in every 10, with no averaging between them.
        beforeCurve[i] = before[i * exampleDecimation];
        afterCurve[i] = after[i * exampleDecimation];
    }
}

juce::Rectangle<float> TransientPanel::examplePlotArea (juce::Rectangle<float> inner)
{
    // jmin(w, 0.62 w) is 62 % of any non-negative width. The 20 px taken off the height hold the
    // label that paintSettled writes 4 px under the plot.
    return { inner.getX(), inner.getY(), juce::jmin (inner.getWidth(), 0.62f * inner.getWidth()),
             juce::jmax (inner.getHeight() - 20.0f, 0.0f) };
}

juce::Path TransientPanel::curvePath (const std::vector<float>& values, juce::Rectangle<float> plot)
{
    juce::Path path;

    if (values.empty())
        return path;

    const auto n = values.size();

    // Starting and ending on the bottom edge turns the curve into a closed area that fillPath
    // fills beneath it.
    path.startNewSubPath (plot.getBottomLeft());

    for (size_t i = 0; i < n; ++i)
    {
        // Zero and negative samples go to the floor instead of taking log10 of them. Example: 0.5
        // is -6.02 dB and sits 41.98/54 ≈ 78 % of the height above the bottom.
        const float db = values[i] > 0.0f ? juce::jlimit (curveFloorDb, curveTopDb, 20.0f * std::log10 (values[i]))
                                          : curveFloorDb;
        // A single point sits at the left edge rather than dividing by a zero spacing.
        const float x = n > 1 ? plot.getX() + (float) i * plot.getWidth() / (float) (n - 1) : plot.getX();
        path.lineTo (x,
                     plot.getBottom() - (db - curveFloorDb) / (curveTopDb - curveFloorDb) * plot.getHeight());
    }

    path.lineTo (plot.getBottomRight());
    path.closeSubPath();
    return path;
}

void TransientPanel::paintSettled (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    const auto plot = examplePlotArea (inner);

    // The before curve is drawn first, so the after curve lies on top where the two overlap.
    drawExampleCurve (g, beforeCurve, plot, palette::muted.withAlpha ((juce::uint8) 0x30),
                      palette::muted.withAlpha ((juce::uint8) 0x80));
    drawExampleCurve (g, afterCurve, plot, palette::orange.withAlpha ((juce::uint8) 0x40), palette::gold);

    g.setColour (palette::sky);
    g.setFont (uiFont (10.5f, juce::Font::bold));
    g.drawText ("BEISPIEL: EIN SCHLAG, GRAU VORHER, GELB NACHHER",
                juce::Rectangle<float> (plot.getX(), plot.getBottom() + 4.0f, plot.getWidth(), 14.0f),
                juce::Justification::centredLeft, true);

    const auto side = layoutBesidePicture (inner, plot.getWidth());
    drawCaptionAndHelp (g, side.textArea, "Anschlag & Ausklang", textFromUtf8 (transientHelp));
}
