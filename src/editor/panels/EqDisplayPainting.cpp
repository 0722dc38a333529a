/*
 * Computes and paints everything the equaliser display shows, and the info text and info-box
 * placement for a band. paint draws in layers: a cached grid layer, the live input and output
 * spectra, a cached curves layer, the handles, the info box and the help text. The curves come
 * from computeCurves only when buildCurvesKey yields a key that differs from the one last shown,
 * so currentCurves must run before the curves layer is drawn. paint also lowers shownSpectraTop to
 * the highest point it drew of the spectra, which the timer uses to bound its partial repaints.
 */
#include "editor/panels/EqDisplay.h"
#include "editor/CachedLayer.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "editor/ui/AnalyzerData.h"
#include "editor/ui/FrequencyPlot.h"
#include "processor/DecimalText.h"
#include "processor/MorvProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float top = 1.0f; // the plot's top edge

    // The colour with its alpha replaced by a share of 255, rounded to the nearest step.
    juce::Colour atAlpha (juce::Colour colour, double alpha)
    {
        // For example, an alpha of 0.32 gives lround (81.6), which is 82.
        return colour.withAlpha ((juce::uint8) std::lround (alpha * 255.0));
    }

    // The response's magnitude in dB, floored at 1e-9 so that a zero in the response gives -180 dB
    // and not minus infinity.
    float magnitudeDb (const FilterCascade& cascade, double hz, double sampleRate)
    {
        return (float) (20.0 * std::log10 (std::max (std::abs (cascade.response (hz, sampleRate)), 1e-9)));
    }

    // A colour's red, green and blue at two thirds, for the rim of a handle.
    juce::Colour darkerRim (juce::Colour c)
    {
        // Integer division truncates: 255 becomes 170 and 100 becomes 66.
        auto third = [] (juce::uint8 v) { return (juce::uint8) ((2 * v) / 3); };
        return juce::Colour (third (c.getRed()), third (c.getGreen()), third (c.getBlue()), c.getAlpha());
    }

    juce::String oneDecimal (float value) { return decimalText ((double) value, 1); }
}

//==============================================================================
EqDisplay::Curves EqDisplay::computeCurves() const
{
    Curves curves;

    if (! hasUsablePlot())
        return curves;

    // Falls back to 48 kHz when the processor reports no rate; the negated test also catches NaN.
    double fs = processor.getSampleRate();
    if (! (fs > 0.0))
        fs = 48000.0;

    const int width = plotArea().getWidth();
    // About one point every 2 px, but at least two so that n - 1 below is never zero. A plot 600
    // px wide gives 300 points.
    const int n = juce::jmax (2, width / 2);
    curves.x.resize ((size_t) n);
    curves.hz.resize ((size_t) n);
    curves.sumNow.assign ((size_t) n, 0.0f);
    curves.sumStatic.assign ((size_t) n, 0.0f);

    for (int j = 0; j < n; ++j)
    {
        // The points run from x = 1 to x = 1 + width. With width 600 and n 300 they are 600 / 299,
        // about 2.007 px, apart.
        curves.x[(size_t) j] = 1.0f + (float) j * (float) width / (float) (n - 1);
        curves.hz[(size_t) j] = xToFrequency (curves.x[(size_t) j]);
    }

    for (int b = 0; b < kNumEqBands; ++b)
    {
        const auto p = processor.getEqBandParams (b);
        const float dyn = isEqGainType (p.type) ? readPublished (processor.eqDynamicGainDb[(size_t) b], 0.0f) : 0.0f;

        // A band not in use keeps an empty vector, and paintCurves skips it on that test.
        if (! isInUse (b))
            continue;

        curves.anyInUse = true;
        // The 0.05 dB threshold keeps tiny dynamic gains from showing the dashed static sum.
        curves.moving = curves.moving || (p.active && std::abs (dyn) > 0.05f);

        // Two designs per band: the drawn band curve and sumNow include the dynamic gain, while
        // sumStatic leaves it out.
        const auto now = designBandFilter (p, p.gain + dyn, fs);
        const auto statics = designBandFilter (p, p.gain, fs);
        auto& band = curves.bands[(size_t) b];
        band.resize ((size_t) n);

        for (size_t j = 0; j < (size_t) n; ++j)
        {
            band[j] = magnitudeDb (now, curves.hz[j], fs);

            // A band that is switched off is drawn but does not sound.
            if (p.active)
            {
                curves.sumNow[j] += band[j];
                curves.sumStatic[j] += magnitudeDb (statics, curves.hz[j], fs);
            }
        }
    }

    return curves;
}

juce::Rectangle<float> EqDisplay::infoBoxBounds (int band, float textWidth) const
{
    const auto plot = plotArea();
    const auto handle = handlePosition (band);
    const float boxWidth = textWidth + 20.0f, boxHeight = 22.0f;

    // Centred over the handle with its top 37 px above the centre, so its 22 px box ends 15 px
    // above it, clear of a handle of radius 9 or 10.5.
    float x = handle.x - boxWidth / 2.0f;
    float y = handle.y - 37.0f;

    // Any box top above y = 3 counts as off the plot.
    if (y < top + 2.0f)
        y = handle.y + 16.0f; // no room above the handle

    // Kept inside the plot shrunk by 4 px on every side.
    const juce::Rectangle<float> area (5.0f, 5.0f, (float) juce::jmax (0, plot.getWidth() - 8),
                                       (float) juce::jmax (0, plot.getHeight() - 8));
    const auto keepInside = [&area, boxHeight] (float top)
    {
        // Clamps a top edge to [area top, area bottom - boxHeight]; a box taller than the area is
        // pinned to the area's top.
        return top < area.getY() ? area.getY() : juce::jmin (area.getY() + juce::jmax (0.0f, area.getHeight() - boxHeight), top);
    };
    x = x < area.getX() ? area.getX() : juce::jmin (area.getX() + juce::jmax (0.0f, area.getWidth() - boxWidth), x);
    y = keepInside (y);

    // When the area is smaller than the box, the box shrinks to the area's size.
    const auto width = juce::jmin (area.getWidth(), boxWidth), height = juce::jmin (area.getHeight(), boxHeight);

    // Under the owner's controls the box could not be read: it goes below the handle, and below
    // those controls when the handle itself is that high up.
    if (coveredArea.intersects (juce::Rectangle<float> (x, y, width, height)))
        y = keepInside (juce::jmax (handle.y + 16.0f, coveredArea.getBottom() + 2.0f));

    return { x, y, width, height };
}

juce::String EqDisplay::bandDescription (int band) const
{
    const auto p = processor.getEqBandParams (band);
    const auto dot = textFromUtf8 (" · ");

    // The type's value text is picked by the type index, so the "type" choices must list the types
    // in the order of their numbers.
    auto text = "Band " + juce::String (band + 1) + dot + valueTexts (band, "type")[p.type] + dot + formatFrequency (p.freq);

    if (isEqGainType (p.type))
        text << dot << (p.gain > 0.04f ? "+" : "") << oneDecimal (p.gain) << " dB";

    if (isEqCutType (p.type))
        text << dot << juce::String (kEqSlopesDbPerOctave[p.slope]) << " dB/Okt";
    else
        text << dot << "Q " << juce::String ((double) p.q, 2);

    // The dynamic part uses the same 0.05 dB threshold as the dynamic marker in paintHandle.
    if (isEqGainType (p.type) && std::abs (p.range) > 0.05f)
        text << dot << "Dynamik " << (p.range > 0.0f ? "+" : "") << oneDecimal (p.range) << " dB ab "
             << oneDecimal (p.thresh) << " dB";

    if (! p.active)
        text << " (aus)";

    return text;
}

//==============================================================================
FrequencyPlot EqDisplay::spectrumPlot() const
{
    // The same 10 Hz to 30 kHz axis as the grid, so the spectra line up with the curves.
    return { plotArea().toFloat(), 10.0, 30000.0 };
}

float EqDisplay::spectraTop() const
{
    const auto plot = spectrumPlot();
    const auto a = plot.area;
    // Starts at the bottom edge; each jmin below keeps the smaller y, which is the higher point on
    // screen.
    float top = a.getBottom();

    if (! hasUsablePlot() || ! plot.hasAxis() || a.getHeight() <= 0.0f)
        return top;

    for (const bool output : { false, true })
    {
        const auto& levels = analyzer.columnLevels (plot, output);
        if (! levels.empty())
        {
            const float highest = *std::max_element (levels.begin(), levels.end());
            // Maps a level to y with spectrumTopDb at the top and spectrumTopDb - spectrumRangeDb
            // at the bottom. A peak at -42 dB on a plot 200 px high gives a.getY() + 48 / 96 *
            // 200, 100 px down.
            top = juce::jmin (top, juce::jlimit (a.getY(), a.getBottom(), a.getY() + (spectrumTopDb - highest) / spectrumRangeDb * a.getHeight()));
        }
    }

    return top;
}

void EqDisplay::buildCurvesKey (std::string& key) const
{
    key.clear();
    key.reserve ((kNumEqBands * 12 + 11) * sizeof (double) + kNumEqBands);
    // Size and scale move every point, and the selection changes how a band is drawn, so all of
    // them belong in the key.
    appendExactKey (key, { processor.getSampleRate(), displayRangeDb(), (double) selectedBand, (double) getWidth(),
                           (double) getHeight() });

    for (int b = 0; b < kNumEqBands; ++b)
    {
        if (! isInUse (b))
        {
            // A band not in use adds one marker character, so its leftover settings never force a
            // new computation.
            key += '-';
            continue;
        }

        const auto p = processor.getEqBandParams (b);
        // The published dynamic gain is part of the key, so the curves are computed again while it
        // moves.
        appendExactKey (key, { p.active ? 1.0 : 0.0, (double) p.type, p.freq, p.gain, p.q, (double) p.slope, p.range,
                               p.thresh, p.attack, p.release, (double) p.place,
                               readPublished (processor.eqDynamicGainDb[(size_t) b], 0.0f) });
    }
}

void EqDisplay::buildPictureKey (std::string& key) const
{
    // The covered area moves the info box.
    buildCurvesKey (key);
    // Hover and drag pick the info box's band and the handle rims, which the curves key leaves
    // out.
    appendExactKey (key, { (double) hoverBand, (double) dragBand, coveredArea.getX(), coveredArea.getY(),
                           coveredArea.getWidth(), coveredArea.getHeight() });
}

const EqDisplay::Curves& EqDisplay::currentCurves()
{
    // keyNow is scratch space; the swap below hands the old key's storage back to it for the next
    // call.
    buildCurvesKey (keyNow);

    if (keyNow != shownCurvesKey)
    {
        shownCurves = computeCurves();
        // The area is worked out once with the curves, so each paint only reuses it for the curves
        // layer.
        shownCurvesArea = curvesBounds (shownCurves);
        shownCurvesKey.swap (keyNow);
    }

    return shownCurves;
}

juce::Rectangle<int> EqDisplay::curvesBounds (const Curves& curves) const
{
    const auto plot = plotArea();
    const float bottomLimit = top + (float) plot.getHeight() + 4.0f;
    const float zeroY = gainToY (0.0f);
    // For example, a zero line at y 150 and +1 dB at y 140 give 10 px per dB, so a point at +6 dB
    // lands at y 90.
    const float pixelsPerDb = zeroY - gainToY (1.0f); // the scale is read once, not per point
    // Both bounds start at the zero line because every band's fill is closed along it.
    float lowest = zeroY, highest = lowest;

    auto include = [&] (const std::vector<float>& dbs)
    {
        for (float db : dbs)
        {
            const float y = zeroY - db * pixelsPerDb;
            // The same clamp as yOf in paintCurves, so the bounds cover the curves exactly as
            // drawn.
            const float held = y < top - 4.0f ? top - 4.0f : juce::jmin (bottomLimit, y);
            lowest = juce::jmax (lowest, held);
            highest = juce::jmin (highest, held);
        }
    };

    for (const auto& band : curves.bands)
        include (band);
    include (curves.sumNow);
    include (curves.sumStatic);

    // The widest line is the sum's 5 px glow.
    return juce::Rectangle<float>::leftTopRightBottom (0.0f, highest, (float) plot.getRight() + 4.0f, lowest)
        .expanded (0.0f, 4.0f)
        .getSmallestIntegerContainer()
        .getIntersection (getLocalBounds());
}

void EqDisplay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    juce::Path outline;
    outline.addRoundedRectangle (bounds, 12.0f);

    // The background and the grid change only with the size and the scale, the curves only with
    // the bands' settings and dynamic gains and the selection; the spectra and the handles are
    // drawn afresh.
    const auto gridKey = exactKey ({ displayRangeDb() });
    // The parents show through only outside the rounded corners, so they are painted only into the
    // 12 px rim; the panel background covers the inside.
    const auto paintGridLayer = [&] (juce::Graphics& lg)
    {
        {
            const juce::Graphics::ScopedSaveState state (lg);
            lg.excludeClipRegion (bounds.reduced (12.0f).toNearestInt());
            paintParentsBehind (*this, lg);
        }

        drawPanelBackground (lg, bounds);
        lg.reduceClipRegion (outline);
        if (hasUsablePlot())
            paintGrid (lg);
    };
    // The grid layer's key holds only the scale.
    gridLayer.draw (g, getLocalBounds(), gridKey, paintGridLayer);

    // What is drawn live stays inside the rounded box. A clip of that shape would slow every fill
    // below; where the layer covers every pixel, the few pixels outside the corners get the layer
    // back afterwards instead (which gives the same picture).
    const bool restoreCorners = gridLayer.isOpaque();
    // Without an opaque grid layer, the live drawing has to be clipped to the rounded outline.
    if (! restoreCorners)
        g.reduceClipRegion (outline);

    if (hasUsablePlot())
    {
        const auto plot = spectrumPlot();
        drawSpectrum (g, plot, analyzer, false, juce::Colour (0x30a9bbd6), juce::Colour (0x40a9bbd6), spectrumTopDb, spectrumRangeDb);
        drawSpectrum (g, plot, analyzer, true, atAlpha (palette::accent, 0.32), atAlpha (palette::sky, 0.55), spectrumTopDb,
                      spectrumRangeDb);
        // Lowers the recorded spectra top to what this paint drew, so the timer's next partial
        // repaint reaches it.
        shownSpectraTop = juce::jmin (shownSpectraTop, spectraTop());

        const auto& curves = currentCurves();
        // currentCurves has just refreshed shownCurvesArea and shownCurvesKey, so the layer is
        // redrawn only when the curves key changed.
        curvesLayer.draw (g, shownCurvesArea, shownCurvesKey, [&] (juce::Graphics& lg)
        {
            lg.reduceClipRegion (outline);
            paintCurves (lg, curves);
        });

        // The selected handle last, so that it lies on top.
        bool anyInUse = false;
        // anyInUse is counted here from the parameters, apart from the cached curves.
        for (int b = 0; b < kNumEqBands; ++b)
        {
            anyInUse = anyInUse || isInUse (b);
            if (b != selectedBand && isInUse (b))
                paintHandle (g, b);
        }
        if (selectedBand >= 0 && isInUse (selectedBand))
            paintHandle (g, selectedBand);

        // Drawn after the handles so that the box lies over them.
        paintInfoBox (g);

        if (! anyInUse)
            paintHelp (g);
    }

    if (restoreCorners)
    {
        // With even-odd winding, the outline plus the bounding rectangle covers only the region
        // between them, the four cut-off corners.
        juce::Path outside (outline);
        outside.addRectangle (bounds);
        outside.setUsingNonZeroWinding (false);

        // The four 12 × 12 corner squares: top left, top right, bottom left, bottom right.
        for (const auto& corner : { bounds.withSize (12.0f, 12.0f), bounds.withLeft (bounds.getRight() - 12.0f).withHeight (12.0f),
                                    bounds.withTop (bounds.getBottom() - 12.0f).withWidth (12.0f),
                                    bounds.withTrimmedLeft (bounds.getWidth() - 12.0f).withTrimmedTop (bounds.getHeight() - 12.0f) })
        {
            // A partial repaint may not touch a corner; skipping it saves a redraw of the layer.
            if (! g.clipRegionIntersects (corner.getSmallestIntegerContainer()))
                continue;

            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (corner.getSmallestIntegerContainer());
            g.reduceClipRegion (outside);
            // Paints the grid layer over whatever the live drawing left outside the corners, which
            // gives the same picture as clipping.
            gridLayer.draw (g, getLocalBounds(), gridKey, paintGridLayer);
        }
    }

    g.setColour (palette::grid);
    // The half-pixel inset puts the 1 px border on whole pixels.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f) },
                            12.0f, 1.0f);
}

void EqDisplay::paintGrid (juce::Graphics& g) const
{
    const auto plot = plotArea();
    const float width = (float) plot.getWidth();

    // Decades with labels at 20, 50, 100, … 20k (sets the grid's font too).
    drawFrequencyGrid (g, { plot.toFloat(), 10.0, 30000.0 });

    const float range = displayRangeDb();
    // Range 6 gives lines every 2 dB (-6 to +6, seven lines); 12 gives 3 dB; 24 and 30 give 6 dB,
    // which for 30 is eleven lines.
    const float step = range <= 6.0f ? 2.0f : (range <= 12.0f ? 3.0f : 6.0f);

    // The 0.01 slack lets the +range line be drawn despite rounding in the sum of steps.
    for (float db = -range; db <= range + 0.01f; db += step)
    {
        const bool zero = std::abs (db) < 0.01f;
        const float y = gainToY (db);

        g.setColour (zero ? palette::outline : atAlpha (palette::grid, 0.55));
        g.fillRect (1.0f, y, width, zero ? 1.2f : 1.0f);

        g.setColour (zero ? palette::sky : atAlpha (palette::muted, 0.75));
        // The labels sit in the 40 px to the right of the plot; db is always a multiple of the
        // step, so the cast to int loses nothing.
        g.drawText ((db > 0.0f ? "+" : "") + juce::String ((int) db),
                    juce::Rectangle<float> (1.0f + width + 2.0f, y - 7.0f, 34.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }
}

void EqDisplay::paintCurves (juce::Graphics& g, const Curves& curves) const
{
    const auto plot = plotArea();
    const float bottomLimit = top + (float) plot.getHeight() + 4.0f;
    const float zeroY = gainToY (0.0f);

    // Curves that leave the plot are held 4 px beyond its edges.
    auto yOf = [&] (float db)
    {
        const float y = gainToY (db);
        return y < top - 4.0f ? top - 4.0f : juce::jmin (bottomLimit, y);
    };

    auto pathThrough = [&] (const std::vector<float>& dbs)
    {
        juce::Path path;
        for (size_t j = 0; j < dbs.size(); ++j)
        {
            const juce::Point<float> point (curves.x[j], yOf (dbs[j]));
            if (j == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        return path;
    };

    for (int b = 0; b < kNumEqBands; ++b)
    {
        const auto& dbs = curves.bands[(size_t) b];
        if (dbs.empty())
            continue;

        juce::Path area;
        // The fill runs from the zero line at the left edge along the curve and back to the zero
        // line at the right edge, so it fills between curve and 0 dB.
        area.startNewSubPath (1.0f, zeroY);
        for (size_t j = 0; j < dbs.size(); ++j)
            area.lineTo (curves.x[j], yOf (dbs[j]));
        area.lineTo (1.0f + (float) plot.getWidth(), zeroY);
        area.closeSubPath();

        const bool selected = b == selectedBand;
        // A switched-off band is drawn in the muted colour.
        const auto colour = processor.getEqBandParams (b).active ? bandColours[(size_t) b] : palette::muted;

        g.setColour (atAlpha (colour, selected ? 0.22 : 0.09));
        g.fillPath (area);
        g.setColour (atAlpha (colour, selected ? 0.9 : 0.35));
        g.strokePath (area, juce::PathStrokeType (selected ? 1.5f : 1.0f, juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::butt));
    }

    // While dynamic bands move, the sum without their dynamics stays visible as a dashed line.
    if (curves.moving)
    {
        g.setColour (atAlpha (palette::white, 0.35));
        drawDashedPath (g, pathThrough (curves.sumStatic), 1.2f, 4.0f, 4.0f);
    }

    const auto sum = pathThrough (curves.sumNow);
    g.setColour (atAlpha (palette::gold, 0.25));
    g.strokePath (sum, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setGradientFill (juce::ColourGradient (palette::gold, 1.0f, top, palette::orange, 1.0f + (float) plot.getWidth(), top, false));
    g.strokePath (sum, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void EqDisplay::paintHandle (juce::Graphics& g, int band) const
{
    const auto p = processor.getEqBandParams (band);
    const auto centre = handlePosition (band);
    const float hx = centre.x, hy = centre.y;
    const float bottom = top + (float) plotArea().getHeight();
    const auto colour = p.active ? bandColours[(size_t) band] : palette::muted;

    // Dynamic marker: a bar from the static gain to the gain at full range, a tick at its end and
    // a ring at the gain the band has right now.
    if (isEqGainType (p.type) && std::abs (p.range) > 0.05f)
    {
        // The bar's far end is held inside the plot's height, however large the range.
        const float yRange = juce::jlimit (top, bottom, gainToY (p.gain + p.range));
        g.setColour (atAlpha (colour, 0.35));
        // The bar spans from the handle centre to the clamped end, whichever side of the handle
        // that end is on.
        g.fillRoundedRectangle (hx - 3.0f, juce::jmin (yRange, hy), 6.0f, std::abs (yRange - hy), 3.0f);
        g.setColour (colour);
        g.fillRect (hx - 7.0f, yRange - 1.0f, 14.0f, 2.0f);

        // The ring sits at the static gain plus the current dynamic gain, held inside the plot.
        const float yNow = juce::jlimit (top, bottom, gainToY (p.gain + readPublished (processor.eqDynamicGainDb[(size_t) band], 0.0f)));
        g.drawEllipse (hx - 6.0f, yNow - 6.0f, 12.0f, 12.0f, 2.0f);
    }

    const bool selected = band == selectedBand;
    const float r = handleRadius (band);
    const juce::Rectangle<float> body (hx - r, hy - r, 2.0f * r, 2.0f * r);

    // A shadow 1.5 px below the body.
    g.setColour (atAlpha (palette::black, 0.45));
    g.fillEllipse (body.translated (0.0f, 1.5f));
    g.setColour (p.active ? colour : atAlpha (colour, 0.45));
    g.fillEllipse (body);

    // Rim colours rank selection first, then hover, then a darkened band colour.
    if (selected)
        g.setColour (palette::white);
    else
        g.setColour (band == hoverBand ? palette::pale : darkerRim (colour));
    g.drawEllipse (body, selected ? 2.0f : 1.2f);

    g.setColour (palette::dark);
    g.setFont (uiFont (11.5f, juce::Font::bold));
    g.drawText (juce::String (band + 1), body, juce::Justification::centred, false);
}

void EqDisplay::paintInfoBox (juce::Graphics& g) const
{
    // A running drag wins over hover, so the box follows the band being dragged.
    const int band = dragBand != -1 ? dragBand : hoverBand;

    if (band < 0 || ! isInUse (band))
        return;

    const auto text = bandDescription (band);
    const auto font = uiFont (12.0f, juce::Font::bold);
    // The text is measured in the font it is drawn with, so the box fits it.
    const auto box = infoBoxBounds (band, font.getStringWidthFloat (text));

    g.setColour (atAlpha (palette::dark, 0.9));
    g.fillRoundedRectangle (box, 11.0f);
    g.setColour (atAlpha (bandColours[(size_t) band], 0.9));
    g.drawRoundedRectangle ({ box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f),
                              juce::jmax (0.0f, box.getHeight() - 1.0f) },
                            11.0f, 1.0f);
    g.setColour (palette::white);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);
}

void EqDisplay::paintHelp (juce::Graphics& g) const
{
    const auto plot = plotArea();
    const float width = (float) plot.getWidth(), height = (float) plot.getHeight();

    g.setColour (atAlpha (palette::pale, 0.85));
    g.setFont (uiFont (15.0f, juce::Font::bold));
    // The headline fills the plot's upper 42 % from the bottom up; the second line starts just
    // below, at 44 %.
    g.drawText ("Doppelklick in die Kurve setzt ein Band", juce::Rectangle<float> (1.0f, 1.0f, width, juce::jmax (0.0f, 0.42f * height)),
                juce::Justification::centredBottom, true);

    g.setColour (palette::muted);
    g.setFont (uiFont (12.0f));
    g.drawText (textFromUtf8 ("Ziehen: Frequenz und Gain · Mausrad: Q · ") + "Alt"
                    + textFromUtf8 (" ziehen: Dynamik · Rechtsklick: Typ und Kanal · Doppelklick auf Band: löschen"),
                juce::Rectangle<float> (1.0f, 1.0f + 0.44f * height, width, 20.0f), juce::Justification::centred, true);
}
