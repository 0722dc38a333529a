/*
 * Stateless drawing helpers that paint with the palette's colours and `uiFont`, and leave the
 * colour, gradient and font they set on the `Graphics` in place. `drawCaptionAndHelp` is split
 * into `drawCaption` and `drawHelpBelowCaption`, which both measure from `captionArea`, so either
 * part can be drawn on its own. `drawLevelBar` places its value text and title outside its area,
 * and `levelBarBounds` gives the rectangle that covers them. The transfer plot's painters share
 * `TransferAxes`, which maps -60 … 0 dB onto the area. `drawTransferCurve` draws the grid, a
 * dashed 1:1 line through `drawDashedPath` and the curve, then the marker located by
 * `transferMarkerBounds`.
 */
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "editor/ui/FrequencyPlot.h"

void drawPanelBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Returns before the gradient is set, so an empty area leaves the graphics state untouched.
    if (area.isEmpty())
        return;

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff081a3a), area.getY(),
                                                       juce::Colour (0xff040c1e), area.getBottom()));
    g.fillRoundedRectangle (area, 12.0f);
}

void drawPanelBox (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    if (area.isEmpty())
        return;

    g.setColour (palette::dark.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (palette::grid);
    // The outline is inset by half a pixel so the 1-pixel stroke falls inside the fill; width and
    // height shrink by one, clamped at zero for areas under a pixel.
    g.drawRoundedRectangle ({ area.getX() + 0.5f, area.getY() + 0.5f,
                              juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f) },
                            cornerSize, 1.0f);
}

void drawHeader (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification)
{
    g.setColour (palette::sky);
    g.setFont (uiFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.3f));
    // The last argument makes text wider than the area end in an ellipsis instead of spilling out.
    g.drawText (text, area, justification, true);
}

void drawTitledBox (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    drawPanelBox (g, area, 12.0f);
    // The header row has a fixed size, 300 by 16, placed 14 in and 8 down, whatever the box's
    // width.
    drawHeader (g, title, { area.getX() + 14.0f, area.getY() + 8.0f, 300.0f, 16.0f }, juce::Justification::centredLeft);
}

void drawHelpText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.setColour (palette::muted);
    g.setFont (uiFont (12.0f, juce::Font::italic));
    // Wraps into at most 8 lines; a minimum horizontal scale of 1.0 means lines are never squeezed
    // to fit.
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::topLeft, 8, 1.0f);
}

juce::Rectangle<float> captionArea (juce::Rectangle<float> area)
{
    // The caption row is at most 28 high: an area 20 high gives a 20-high row, one 100 high a
    // 28-high row.
    return area.withHeight (juce::jmin (area.getHeight(), 28.0f));
}

void drawCaption (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption)
{
    g.setColour (palette::white);
    g.setFont (uiFont (20.0f, juce::Font::bold));
    g.drawText (caption, captionArea (area), juce::Justification::centredLeft, true);
}

void drawHelpBelowCaption (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& help)
{
    // Help starts 4 below the caption row and takes the rest. For area y 10 and height 100 it gets
    // y 42 and height 68; the height clamps at zero.
    const float captionHeight = captionArea (area).getHeight();
    drawHelpText (g, help, { area.getX(), area.getY() + captionHeight + 4.0f, area.getWidth(),
                             juce::jmax (0.0f, area.getHeight() - captionHeight - 4.0f) });
}

void drawCaptionAndHelp (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption,
                         const juce::String& help)
{
    drawCaption (g, area, caption);
    drawHelpBelowCaption (g, area, help);
}

void drawFrequencyGrid (juce::Graphics& g, const FrequencyPlot& plot)
{
    // The font is set even when the early return below then draws nothing.
    g.setFont (uiFont (10.5f));

    if (plot.maxHz <= 10.0 || ! plot.hasAxis())
        return;

    const auto a = plot.area;

    // Decades run 10, 100, 1000, …. For maxHz 20000, the decade 10000 gives lines at 10k and 20k;
    // the next decade, 100000, draws nothing and ends the loop.
    for (double decade = 10.0;; decade *= 10.0)
    {
        for (int i = 1; i <= 9; ++i)
        {
            const double f = i * decade;

            if (f < plot.minHz || f > plot.maxHz)
                continue;

            const float x = plot.xForFrequency (f);
            // The first line of each decade is drawn more opaque than its 2 … 9 lines.
            g.setColour (palette::grid.withAlpha ((juce::uint8) (i == 1 ? 0xe6 : 0x73)));
            g.fillRect (x, a.getY(), 1.0f, a.getHeight());

            // Only 1, 2 and 5 of a decade get labels, and only above 1.3 × minHz. With minHz 20
            // the 20 Hz line stays unlabelled (20 ≤ 26), while 50 Hz is labelled.
            if ((i == 1 || i == 2 || i == 5) && f > 1.3 * plot.minHz)
            {
                // Kilohertz labels truncate to whole numbers: 2000 becomes "2k" and 10000 becomes
                // "10k".
                const auto text = f >= 1000.0 ? juce::String ((int) (f / 1000.0)) + "k" : juce::String ((int) f);
                g.setColour (palette::muted.withAlpha ((juce::uint8) 0xbf));
                g.drawText (text, juce::Rectangle<float> (x - 20.0f, a.getBottom() + 3.0f, 40.0f, 14.0f),
                            juce::Justification::centred, true);
            }
        }

        // The negated test also ends the loop after the first decade when maxHz is NaN.
        if (! (plot.maxHz > decade))
            break;
    }
}

void drawDashedPath (juce::Graphics& g, const juce::Path& path, float thickness, float dashLength, float gapLength)
{
    juce::Path dashed;
    const float dashes[] = { dashLength, gapLength };
    // The dash and gap lengths repeat along the whole path.
    juce::PathStrokeType (thickness).createDashedStroke (dashed, path, dashes, 2);
    // `createDashedStroke` yields the outline of the dashes, so it is filled, in whatever colour
    // the caller set.
    g.fillPath (dashed);
}

void drawLevelBar (juce::Graphics& g, juce::Rectangle<float> area, float valueDb, float rangeDb,
                   const juce::String& title)
{
    // Only the background depends on the area being non-empty; the bar and the texts still draw.
    if (! area.isEmpty())
    {
        g.setColour (palette::dark);
        g.fillRoundedRectangle (area, 4.0f);
    }

    const bool bipolar = rangeDb > 0.0f;
    // A bipolar bar has half the height available in each direction.
    const float available = juce::jmax (0.0f, bipolar ? area.getHeight() / 2.0f : area.getHeight());

    // A zero range leaves no scale: any level other than 0 dB fills the bar, as the clamp does
    // for every level beyond the range.
    const float magnitude = std::abs (valueDb);
    const float share = rangeDb != 0.0f ? magnitude / std::abs (rangeDb) : (magnitude > 0.0f ? 1.0f : 0.0f);
    // The share of the range clamps at 1. Bipolar, 100 high, -6 dB in a 12 dB range: available 50,
    // share 0.5, length 25.
    const float length = share > 0.0f ? juce::jmin (share, 1.0f) * available : 0.0f;

    // Positive values grow up from the centre and negative ones down from it; a unipolar bar hangs
    // from the top. Centre 60, length 25, +6 dB: top 35.
    const float top = ! bipolar ? area.getY()
                                : (valueDb >= 0.0f ? area.getCentreY() - length : area.getCentreY());

    if (length > 0.0f)
    {
        // The gradient spans the whole area, so a point's colour depends on its height and not on
        // the value.
        g.setGradientFill (juce::ColourGradient::vertical (palette::gold, area.getY(), palette::orange, area.getBottom()));
        g.fillRoundedRectangle ({ area.getX() + 3.0f, top, juce::jmax (0.0f, area.getWidth() - 6.0f), length }, 2.0f);
    }

    if (bipolar)
    {
        g.setColour (palette::outline);
        // The centre line is drawn after the bar so it stays visible over it.
        g.fillRect (area.getX(), area.getCentreY(), area.getWidth(), 1.0f);
    }

    g.setColour (palette::sky);
    g.setFont (uiFont (10.5f, juce::Font::bold));
    // The title sits 4 below the bar and is 20 wider on each side; these offsets are what
    // `levelBarBounds` accounts for.
    g.drawText (title, juce::Rectangle<float> (area.getX() - 20.0f, area.getBottom() + 4.0f, area.getWidth() + 40.0f, 12.0f),
                juce::Justification::centred, true);

    g.setColour (palette::white);
    g.setFont (uiFont (12.0f, juce::Font::bold));
    // The value text sits 18 above the bar and is 30 wider on each side.
    g.drawText (formatDecibels (valueDb, 1),
                juce::Rectangle<float> (area.getX() - 30.0f, area.getY() - 18.0f, area.getWidth() + 60.0f, 14.0f),
                juce::Justification::centred, true);
}

namespace
{
    // The transfer plot's axes: -60 … 0 dB across and up.
    struct TransferAxes
    {
        juce::Rectangle<float> area;

        // Across, nothing is clamped: -30 dB lands mid-width, and values outside -60 … 0 fall
        // outside the area.
        float x (float db) const { return area.getX() + (db + 60.0f) / 60.0f * area.getWidth(); }
        float y (float db) const
        {
            // Up the axis, levels are clamped, so curve outputs above 0 or below -60 dB sit on the
            // top or bottom edge.
            return area.getBottom() - (juce::jlimit (-60.0f, 0.0f, db) + 60.0f) / 60.0f * area.getHeight();
        }
    };
}

juce::Rectangle<float> transferMarkerBounds (juce::Rectangle<float> area, const std::function<float (float)>& curve,
                                             float inputDb)
{
    // The negated test also yields empty bounds for a NaN input.
    if (! curve || ! (inputDb > -60.0f))
        return {};

    const TransferAxes axes { area };
    // Inputs above 0 dB are pinned to 0, keeping the marker at the right edge.
    const float v = juce::jmin (inputDb, 0.0f);
    // A 16 × 16 square centred on the curve's point at that input.
    return juce::Rectangle<float> (16.0f, 16.0f).withCentre ({ axes.x (v), axes.y (curve (v)) });
}

void drawTransferMarker (juce::Graphics& g, juce::Rectangle<float> area, const std::function<float (float)>& curve,
                         float inputDb)
{
    const auto ring = transferMarkerBounds (area, curve, inputDb);
    if (ring.isEmpty())
        return;

    g.setColour (palette::accent.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (ring);
    g.setColour (palette::white);
    // A white 8 × 8 dot over the translucent 16 × 16 halo.
    g.fillEllipse (ring.reduced (4.0f));
}

juce::Rectangle<float> levelBarBounds (juce::Rectangle<float> area)
{
    // The union of the value text (30 out on each side, 18 above) and the title (4 gap plus 12
    // below): 18 + 16 = 34 added to the height.
    return { area.getX() - 30.0f, area.getY() - 18.0f, area.getWidth() + 60.0f, area.getHeight() + 34.0f };
}

void drawTransferCurve (juce::Graphics& g, juce::Rectangle<float> area, const std::function<float (float)>& curve,
                        float inputDb, float thresholdDb)
{
    const float bottom = area.getBottom();
    const TransferAxes axes { area };

    g.setFont (uiFont (10.0f));

    // Six steps, -60, -48, … 0; the 0.01 bound keeps 0 dB in the loop.
    for (float d = -60.0f; d <= 0.01f; d += 12.0f)
    {
        g.setColour (palette::grid.withAlpha ((juce::uint8) 0xb2));
        g.fillRect (axes.x (d), area.getY(), 1.0f, area.getHeight());
        g.fillRect (area.getX(), axes.y (d), area.getWidth(), 1.0f);

        const juce::String label ((int) d);
        g.setColour (palette::muted.withAlpha ((juce::uint8) 0xbf));
        g.drawText (label, juce::Rectangle<float> (axes.x (d) - 16.0f, bottom + 2.0f, 32.0f, 12.0f),
                    juce::Justification::centred, true);
        // The same labels go up the side, right-aligned in a 26-wide strip ending 4 left of the
        // plot.
        g.drawText (label, juce::Rectangle<float> (area.getX() - 30.0f, axes.y (d) - 6.0f, 26.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }

    // Both axes span the same range, so the 1:1 line is the area's diagonal.
    juce::Path unity;
    unity.startNewSubPath (area.getX(), bottom);
    unity.lineTo (area.getRight(), area.getY());
    g.setColour (palette::muted.withAlpha ((juce::uint8) 0x59));
    drawDashedPath (g, unity, 1.0f, 4.0f, 4.0f);

    g.setColour (palette::orange.withAlpha ((juce::uint8) 0x80));
    g.fillRect (axes.x (thresholdDb), area.getY(), 1.0f, area.getHeight());

    if (curve)
    {
        juce::Path line;

        // 241 samples in 0.25 dB steps, from -60 to exactly 0.
        for (int i = 0; i <= 240; ++i)
        {
            const float v = -60.0f + 0.25f * (float) i;
            const juce::Point<float> p (axes.x (v), axes.y (curve (v)));

            if (i == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }

        g.setColour (palette::gold);
        g.strokePath (line, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // The marker is drawn after the curve so it sits on top.
        drawTransferMarker (g, area, curve, inputDb);
    }

    g.setColour (palette::sky);
    g.setFont (uiFont (10.5f, juce::Font::bold));
    // The axis title sits 14 below the plot, under the tick labels, which take 2 … 14.
    g.drawText ("EINGANG", juce::Rectangle<float> (area.getX(), bottom + 14.0f, area.getWidth(), 12.0f),
                juce::Justification::centred, true);
}
