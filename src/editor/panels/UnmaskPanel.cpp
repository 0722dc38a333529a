/*
 * Shows the Unmask knobs plus a picker for the track this one should make room for, and a graph of
 * both tracks' band levels and the cuts made. The picker lists every other registered instance;
 * timerTick rebuilds it when the registry's revision changes, but only while the user is not
 * mid-choice. targetChosen writes the picked instance's id to the processor and switches the
 * module on. The graph is split into a settled layer (grid, dB scale, working range, legend) keyed
 * by layerKey and a live painter (bars, cuts, status) whose regions liveParts keys; both use
 * graphLayout so their areas agree.
 */
#include "editor/panels/UnmaskPanel.h"
#include "assistants/TrackRoles.h"
#include "dsp/AnalysisBands.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "editor/panels/ExtraCaption.h"
#include "editor/ui/FrequencyPlot.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <cmath>

namespace
{
    InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }

    // The plot spans 50 Hz to 16 kHz; 0 dB is the top edge and -72 dB the bottom, so -36 dB sits
    // halfway.
    constexpr double lowestHz = 50.0, highestHz = 16000.0;
    constexpr float levelRangeDb = 72.0f;

    // A cut counts (is drawn, can be the worst band) only below this depth.
    constexpr float visibleCutDb = -0.1f;

    // Returns the band with the deepest cut below -0.1 dB, or -1 if none: reductions of -0.05, -3
    // and -3 give band 1, because a tie keeps the first.
    int findWorstBand (const MorvProcessor& p)
    {
        int worst = -1;
        float deepest = visibleCutDb;

        for (int i = 0; i < kNumMaskingBands; ++i)
        {
            // A reading that falls back to 0 dB never passes the -0.1 dB test.
            const float r = readPublished (p.unmaskReductionDb[(size_t) i], 0.0f);

            if (r < deepest)
            {
                deepest = r;
                worst = i;
            }
        }

        return worst;
    }

    // One legend entry; width is the most it may take from the row.
    struct LegendItem
    {
        juce::String text;
        juce::Colour colour;
        float width;
    };
}

UnmaskPanel::UnmaskPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
    : KnobPanel (processorToUse, analyzerDataToUse, "Unmask",
                 { { "unmask_amount", "Menge", "Größte Absenkung je Band" },
                   { "unmask_sens", "Empfindlichkeit",
                     "Wie früh diese Spur als verdeckend gilt: 0 % nur wenn sie lauter ist als das Ziel, 100 % schon "
                     "20 dB darunter" },
                   { "unmask_speed", "Tempo", "Wie schnell die Absenkung greift (losgelassen wird viermal langsamer)" },
                   { "unmask_low", "Von", "Unterste Frequenz, in der Platz gemacht wird" },
                   { "unmask_high", "Bis", "Oberste Frequenz, in der Platz gemacht wird" } })
{
    // Reserves 300 px beside the knobs for the target picker.
    extraWidth = 300;

    setUpExtraCaption (targetLabel, textFromUtf8 ("PLATZ MACHEN FÜR"));
    targetBox.setTooltip (textFromUtf8 ("Die Spur, die besser zu hören sein soll. Diese Spur hier wird in den Bändern "
                                        "leiser, in denen sie das Ziel verdeckt"));
    targetBox.onChange = [this] { targetChosen(); };
    addAndMakeVisible (targetLabel);
    addAndMakeVisible (targetBox);

    // Fills the box once before any timer tick.
    rebuildTargets();

    // The settled layer depends only on layerKey; the live painter draws on top of it.
    graph.layerKey = [this] { return layerKey(); };
    graph.layerPainter = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintSettled (g, area); };
    graph.painter = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintLive (g, area); };
}

void UnmaskPanel::layoutExtra (juce::Rectangle<int> area)
{
    placeCaptionAndControl (targetLabel, targetBox, area);
}

void UnmaskPanel::timerTick()
{
    const int revision = registry().revision.load();

    // A rebuild waits while the popup is open or the selection differs from shownIndex, so a pick
    // not yet handled is not overwritten. lastRevision is only updated on a rebuild, so a skipped
    // change is retried on the next tick.
    if (revision != lastRevision && ! targetBox.isPopupActive() && targetBox.getSelectedItemIndex() == shownIndex)
    {
        lastRevision = revision;
        rebuildTargets();
    }

    KnobPanel::timerTick();
}

void UnmaskPanel::rebuildTargets()
{
    // Item ID 1 is "none"; instances get IDs from 2 on, so box index i maps to targetIds[i - 1].
    targetIds.clear();
    targetBox.clear (juce::dontSendNotification);
    targetBox.addItem (textFromUtf8 ("– keine –"), 1);

    int selected = 0;
    // An id of 0 means no target.
    const juce::int64 current = processor.unmaskTargetId.load();

    registry().forEachInstance ([&] (MorvProcessor& p)
    {
        // The own instance is skipped so a track cannot be its own target.
        if (&p == &processor)
            return;

        const juce::int64 id = p.instanceId.load();
        targetIds.push_back (id);
        targetBox.addItem (p.getTrackName() + " (" + roleName (p.getEffectiveRole()) + ")", (int) targetIds.size() + 1);

        // Records the box index of the instance matching the stored id.
        if (id == current)
            selected = (int) targetIds.size();
    });

    // With no target, index 0 ("none") is selected; a found target selects its index.
    if (current == 0 || selected != 0)
    {
        targetBox.setSelectedItemIndex (selected, juce::dontSendNotification);
        shownIndex = selected;
    }
    else
    {
        // The target's instance is not registered (yet): the id stays set, the box says so.
        targetBox.setText (textFromUtf8 ("(Ziel nicht geladen)"), juce::dontSendNotification);
        // The box now shows the custom text, so shownIndex takes whatever index it reports,
        // keeping timerTick's comparison true until the user picks something.
        shownIndex = targetBox.getSelectedItemIndex();
    }
}

void UnmaskPanel::targetChosen()
{
    const int index = targetBox.getSelectedItemIndex();
    shownIndex = index;

    // Index 0 ("none") or an index past the list gives target 0; index 2 gives targetIds[1].
    const bool isTarget = index > 0 && index - 1 < (int) targetIds.size();
    processor.setUnmaskTarget (isTarget ? targetIds[(size_t) (index - 1)] : 0);

    // Choosing a track means wanting room for it; choosing none leaves the switch as it is.
    if (index > 0 && ! processor.isModuleOn (moduleUnmask))
        processor.setParameterValue (moduleSwitchId (moduleUnmask), 1.0f);
}

UnmaskPanel::Status UnmaskPanel::describeStatus() const
{
    // The checks run in order: no link, target not playing, no cut, then the worst band. Only the
    // last two use white text.
    const bool linked = processor.targetSlotIndex.load() >= 0;
    auto muted = [] (const char* text) { return Status { textFromUtf8 (text), palette::muted }; };

    if (! linked)
        return muted (processor.unmaskTargetId.load() == 0 ? "Rechts unten die Spur wählen, für die hier Platz gemacht wird"
                                                           : "Zielspur nicht gefunden – rechts neu wählen");

    if (! processor.unmaskTargetValid.load())
        return muted ("Zielspur spielt gerade nicht – keine Absenkung");

    const int worst = findWorstBand (processor);

    if (worst < 0)
        return { textFromUtf8 ("Keine Verdeckung – beide Spuren haben Platz"), palette::white };

    const float cut = readPublished (processor.unmaskReductionDb[(size_t) worst], 0.0f);
    return { textFromUtf8 ("Am stärksten verdeckt: ") + formatFrequency ((float) maskingBandCentreHz (worst)) + " ("
                 + formatDecibels (cut, 1) + ")",
             palette::white };
}

UnmaskPanel::GraphLayout UnmaskPanel::graphLayout (juce::Rectangle<float> area)
{
    GraphLayout layout;
    // The plot starts 26 px below the legend row and leaves 34 px at the right for the dB labels
    // and 34 px at the bottom. A 400 × 200 area at the origin gives a plot at (0, 26), 366 × 140.
    layout.plot = { area.getX(), area.getY() + 26.0f, juce::jmax (area.getWidth() - 34.0f, 0.0f),
                    juce::jmax (juce::jmax (area.getHeight() - 34.0f, 0.0f) - 26.0f, 0.0f) };

    // The legend's items take at most 110, 100 and 200 px from the left; the status gets the rest.
    float x0 = area.getX();
    // The same widths paintSettled gives its legend, so the status starts where the legend ends: a
    // 500 px area puts it at 410 px with 90 px width; a 300 px area leaves it none.
    for (float width : { 110.0f, 100.0f, 200.0f })
        x0 += juce::jmin (area.getRight() - x0, width);

    layout.status = { x0, area.getY(), area.getRight() - x0, 18.0f };
    return layout;
}

std::string UnmaskPanel::layerKey() const
{
    // Only the range knobs and the module switch change the settled layer, so only they are in its
    // key.
    return exactKey ({ processor.rawValue ("unmask_low"), processor.rawValue ("unmask_high"),
                       processor.isModuleOn (moduleUnmask) ? 1.0 : 0.0 });
}

std::vector<GraphDisplay::LivePart> UnmaskPanel::liveParts() const
{
    const auto layout = graphLayout (graph.innerArea());

    // The validity prefix changes the key even when all levels stay the same.
    std::string bands = processor.unmaskTargetValid.load() ? "v" : "-";
    bands.reserve (3 * kNumMaskingBands * sizeof (double) + 1);
    // Uses the same fallbacks as paintLive, so the key follows exactly what is drawn.
    for (int i = 0; i < kNumMaskingBands; ++i)
        bands += exactKey ({ readPublished (processor.unmaskOwnDb[(size_t) i], -120.0f),
                             readPublished (processor.unmaskTargetDb[(size_t) i], -120.0f),
                             readPublished (processor.unmaskReductionDb[(size_t) i], 0.0f) });

    const auto status = describeStatus();
    // Two regions: the plot keyed by every band's three readings, the status box keyed by its text
    // and colour.
    return { { layout.plot, bands }, { layout.status, keyText (status.text) + exactKey ({ (double) status.colour.getARGB() }) } };
}

void UnmaskPanel::paintSettled (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto plotArea = graphLayout (area).plot;
    const FrequencyPlot plot { plotArea, lowestHz, highestHz };
    const float top = plotArea.getY(), bottom = plotArea.getBottom(), height = plotArea.getHeight();

    auto xOf = [&plot] (double hz) { return plot.xForFrequency (hz); };
    auto yOf = [=] (float db) { return juce::jlimit (top, bottom, top + (0.0f - db) / levelRangeDb * height); };

    drawFrequencyGrid (g, plot);

    g.setFont (uiFont (10.0f));

    // Seven lines every 12 dB from 0 to -72, each labelled in the 30 px to the right of the plot.
    for (int v = 0; v >= -72; v -= 12)
    {
        const float y = yOf ((float) v);
        g.setColour (palette::grid.withAlpha ((juce::uint8) 0x80));
        g.fillRect (plotArea.getX(), y, plotArea.getWidth(), 1.0f);
        g.setColour (palette::muted.withAlpha ((juce::uint8) 0xb2));
        g.drawText (juce::String (v), juce::Rectangle<float> (plotArea.getRight() + 4.0f, y - 6.0f, 30.0f, 12.0f),
                    juce::Justification::centredLeft, true);
    }

    const bool on = processor.isModuleOn (moduleUnmask);

    // The frequencies Unmask may work in.
    const float rangeLeft = xOf (juce::jmax ((double) unmaskLimitHz (processor.rawValue ("unmask_low")), lowestHz));
    const float rangeRight = xOf (juce::jmin ((double) unmaskLimitHz (processor.rawValue ("unmask_high")), highestHz));
    g.setColour (palette::accent.withAlpha ((juce::uint8) 0x0f));
    g.fillRect (rangeLeft, top, rangeRight - rangeLeft, height);

    // Legend row; the status follows it in what is left of the row.
    const LegendItem legend[] {
        { textFromUtf8 ("diese Spur"), palette::muted, 110.0f },
        { textFromUtf8 ("Zielspur"), palette::accent, 100.0f },
        { textFromUtf8 (on ? "Absenkung" : "Absenkung (Modul aus)"), palette::orange, 200.0f },
    };

    const float rowY = area.getY();
    float x0 = area.getX();
    g.setFont (uiFont (11.0f, juce::Font::bold));

    for (const auto& item : legend)
    {
        // An item takes its width or what is left of the row, whichever is less.
        const float itemWidth = juce::jmin (area.getRight() - x0, item.width);
        const float s = juce::jmin (itemWidth, 12.0f);
        g.setColour (item.colour);
        g.fillRoundedRectangle (x0 + (s - 12.0f) / 2.0f, rowY + 5.0f, 12.0f, 8.0f, 2.0f);
        g.setColour (palette::pale);
        g.drawText (item.text, juce::Rectangle<float> (x0 + s + 6.0f, rowY, juce::jmax (itemWidth - s - 6.0f, 0.0f), 18.0f),
                    juce::Justification::centredLeft, true);
        // x0 advances by the same widths graphLayout uses, so the status lands after the legend.
        x0 += itemWidth;
    }
}

void UnmaskPanel::paintLive (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto layout = graphLayout (area);
    const auto plotArea = layout.plot;
    const FrequencyPlot plot { plotArea, lowestHz, highestHz };
    const float top = plotArea.getY(), bottom = plotArea.getBottom(), height = plotArea.getHeight();

    auto xOf = [&plot] (double hz) { return plot.xForFrequency (hz); };
    auto yOf = [=] (float db) { return juce::jlimit (top, bottom, top + (0.0f - db) / levelRangeDb * height); };

    const bool valid = processor.unmaskTargetValid.load();
    const bool on = processor.isModuleOn (moduleUnmask);

    // A band's bar spans a quarter octave each side of its centre, less 2 px per side: centre 1000
    // Hz runs from about 841 to 1189 Hz.
    const double quarterOctave = std::pow (2.0, 0.25);
    // Cuts fade to a dimmer orange while the module is off.
    const auto cutEnd = on ? palette::orange : palette::orange.withAlpha ((juce::uint8) 0x59);

    // The bars are skipped when the repaint does not touch the plot.
    if (g.clipRegionIntersects (plotArea.getSmallestIntegerContainer()))
    {
        for (int i = 0; i < kNumMaskingBands; ++i)
        {
            const double centre = maskingBandCentreHz (i);
            const float left = xOf (centre / quarterOctave) + 2.0f;
            const float right = xOf (centre * quarterOctave) - 2.0f;
            // The left half shows this track, the right half the target.
            const float half = (right - left) / 2.0f;

            // The -120 dB fallback clamps to the bottom, giving a bar of no height.
            const float own = yOf (readPublished (processor.unmaskOwnDb[(size_t) i], -120.0f));
            g.setColour (palette::muted.withAlpha ((juce::uint8) 0x80));
            g.fillRect (left, own, half - 1.0f, bottom - own);

            if (valid)
            {
                // The target's half is only drawn while the target is playing.
                const float target = yOf (readPublished (processor.unmaskTargetDb[(size_t) i], -120.0f));
                g.setColour (palette::accent.withAlpha ((juce::uint8) 0xd9));
                g.fillRect (left + half, target, right - (left + half), bottom - target);
            }

            // Cuts hang from the top edge; 12 dB or more fills 35 % of the height.
            const float r = readPublished (processor.unmaskReductionDb[(size_t) i], 0.0f);

            if (r < visibleCutDb)
            {
                // A -6 dB cut reaches 0.5 × 35 % = 17.5 % of the height; -12 dB or deeper stops at
                // 35 %.
                const float depth = juce::jmin (-r / 12.0f, 1.0f) * height * 0.35f;
                g.setGradientFill (juce::ColourGradient::vertical (palette::gold, top, cutEnd, top + depth));
                g.fillRoundedRectangle (left, top, right - left, depth, 2.0f);
            }
        }
    }

    const auto status = describeStatus();
    g.setFont (uiFont (12.5f, juce::Font::bold));
    g.setColour (status.colour);
    // The status is right-aligned in the row space after the legend.
    g.drawText (status.text, layout.status, juce::Justification::centredRight, true);
}
