/*
 * Draws the equaliser curve with a handle per band and turns mouse input into parameter changes
 * that the host sees as gestures. A 33 ms timer compares a key of the picture with the one last
 * shown and repaints either everything or just the spectrum part when something moved. Positions
 * map to frequency on a log axis from 10 Hz to 30 kHz and to gain on the scale eq_scale selects.
 * bandAt finds the handle under the pointer, and a drag opens begin gestures in mouseDown that
 * endDrag closes. Double-clicks add or remove bands, the wheel changes Q or range, and a right
 * click opens a band menu whose result is applied later.
 */
#include "editor/panels/EqDisplay.h"
#include "editor/UiHelpers.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/DecimalText.h"
#include "processor/MorvProcessor.h"

#include <algorithm>
#include <cmath>

const std::array<juce::Colour, 8> bandColours {
    juce::Colour (0xffffcf3f), juce::Colour (0xffff7a2a), juce::Colour (0xffff6b8a), juce::Colour (0xffe08ad8),
    juce::Colour (0xff7f8cff), juce::Colour (0xff2aa7ff), juce::Colour (0xff3fd0c0), juce::Colour (0xff9be36b),
};

namespace
{
    // frequencyToX divides by this value, so 10 Hz maps to the plot's left edge and 30 kHz to its
    // right edge.
    const double logFrequencySpan = std::log (3000.0); // 10 Hz .. 30 kHz
    // A pointer counts as on a handle when it is within 14 px of the handle's centre.
    constexpr float hitRadius = 14.0f;
    constexpr float minHz = 10.0f, maxHz = 30000.0f;
    constexpr float gainLimitDb = 30.0f; // the range of "gain" and "range"

    // Ctrl and Alt both switch a drag or a wheel step over to the band's range.
    bool hasCtrlOrAlt (const juce::ModifierKeys& mods) { return mods.isCtrlDown() || mods.isAltDown(); }

    // Tenths of a dB; halves round away from zero.
    float roundToTenth (float db) { return std::round (db * 10.0f) / 10.0f; }
}

EqDisplay::EqDisplay (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerToUse)
    : processor (processorToUse), analyzer (analyzerToUse)
{
    // The display paints every pixel of its box, its corners included (from what its parents draw
    // there), so the window need not paint what lies under it first.
    setOpaque (true);
    // 33 ms is about 30 ticks a second, and a tick only compares keys unless something moved.
    startTimer (33);
}

EqDisplay::~EqDisplay()
{
    // The timer stops first, so no tick runs while the display is being destroyed.
    stopTimer();

    // Closed in the middle of a drag: the release will never come, and a host would otherwise
    // keep the band's parameters in touch for good.
    endDrag();
}

void EqDisplay::timerCallback()
{
    // Hidden, or behind the track assistant's page, the display has nothing to show; otherwise it
    // repaints only when its picture moved.
    if (! isVisibleOnDesktop (*this) || isCoveredBySibling (*this))
        return;

    // Both keys keep their storage: a tick where nothing moved allocates nothing.
    buildPictureKey (keyNow);

    // A changed key repaints the whole display, which also covers the spectra, so their revision
    // and top are taken as shown here as well.
    if (keyNow != shownPicture)
    {
        shownPicture.swap (keyNow);
        shownSpectra = analyzer.getRevision();
        shownSpectraTop = spectraTop();
        repaint();
    }
    else if (analyzer.getRevision() != shownSpectra)
    {
        // Only the spectra moved: they lie below the higher of their old and new tops (with 4 px of
        // room for their outlines' joints).
        shownSpectra = analyzer.getRevision();
        const float top = spectraTop();
        const auto plot = plotArea().expanded (4);
        // Example: an old top of 120.3 and a new top of 95.7 give from = 95 − 4 = 91. That value
        // is clamped into the expanded plot, and everything from there down is repainted.
        const int from = (int) std::floor (juce::jmin (shownSpectraTop, top)) - 4;
        shownSpectraTop = top;
        repaint (plot.withTop (juce::jlimit (plot.getY(), plot.getBottom(), from)));
    }
}

void EqDisplay::selectBand (int band)
{
    if (band == selectedBand)
        return;

    selectedBand = band;

    if (onBandSelected)
        onBandSelected (band);

    repaint();
}

//==============================================================================
juce::Rectangle<int> EqDisplay::plotArea() const
{
    // This leaves one pixel of border plus 40 px at the right and 20 px at the bottom. Example: a
    // 642 × 322 display gives a 600 × 300 plot at (1, 1).
    const int width = juce::jmax (0, juce::jmax (0, getWidth() - 2) - 40);
    const int height = juce::jmax (0, juce::jmax (0, getHeight() - 2) - 20);
    return { 1, 1, width, height };
}

bool EqDisplay::hasUsablePlot() const
{
    const auto plot = plotArea();
    // A height of at least 29 keeps centre − 14 above zero in gainToY and yToGain; at 28 it would
    // be exactly zero and yToGain would divide by it. A width of at least 1 keeps xToFrequency's
    // divisor non-zero.
    return plot.getWidth() >= 1 && plot.getHeight() >= 29;
}

float EqDisplay::frequencyToX (double hz) const
{
    const auto r = (float) (std::log (hz / 10.0) / logFrequencySpan);
    // Example: on a 600 px wide plot, 1 kHz gives r = ln 100 / ln 3000 ≈ 0.575 and x ≈ 346, and 10
    // Hz gives x = 1, the plot's left edge.
    return 1.0f + (float) plotArea().getWidth() * r;
}

double EqDisplay::xToFrequency (float x) const
{
    // This is the inverse of frequencyToX. x is not clamped, so points beyond the plot give
    // frequencies outside 10 Hz to 30 kHz; mouseDrag and addBandAt clamp the result.
    return 10.0 * std::exp (logFrequencySpan * ((double) x - 1.0) / (double) plotArea().getWidth());
}

float EqDisplay::displayRangeDb() const
{
    const int i = (int) processor.rawValue ("eq_scale");
    constexpr float ranges[] = { 6.0f, 12.0f, 24.0f, 30.0f };
    // A negative index gives 6 dB and indices above 3 give 30 dB. Example: index 2 is a ±24 dB
    // scale.
    return i < 0 ? ranges[0] : ranges[juce::jmin (i, 3)];
}

float EqDisplay::gainToY (float db) const
{
    const float centre = (float) plotArea().getHeight() / 2.0f;
    // +range lands 14 px below the plot's top and −range 14 px above its bottom. Example: with
    // height 300 and range 12 dB, centre is 150, +12 dB is at y = 15, 0 dB at y = 151 and −12 dB
    // at y = 287.
    return centre + 1.0f - (db / displayRangeDb()) * (centre - 14.0f);
}

float EqDisplay::yToGain (float y) const
{
    const float centre = (float) plotArea().getHeight() / 2.0f;
    // This is the exact inverse of gainToY on the same scale.
    return displayRangeDb() * (centre + 1.0f - y) / (centre - 14.0f);
}

juce::Point<float> EqDisplay::handlePosition (int band) const
{
    const auto p = processor.getEqBandParams (band);
    const float x = frequencyToX (p.freq);
    // Bands whose type has no gain sit on the 0 dB line.
    const float y = gainToY (isEqGainType (p.type) ? p.gain : 0.0f);

    // Handles stay inside the plot even when their gain lies beyond the scale.
    return { x, y < 10.0f ? 10.0f : juce::jmin ((float) plotArea().getHeight() - 8.0f, y) };
}

bool EqDisplay::isInsidePlot (juce::Point<float> position) const
{
    const auto plot = plotArea();
    // The test is half-open: the pixel at 1 + width is already outside, matching the plot
    // rectangle.
    return position.x >= 1.0f && position.y >= 1.0f && position.x < (float) (1 + plot.getWidth())
           && position.y < (float) (1 + plot.getHeight());
}

int EqDisplay::bandAt (juce::Point<float> position) const
{
    if (! hasUsablePlot())
        return -1;

    // Starting best at hitRadius means a handle farther than 14 px away is never chosen; off every
    // handle the result is -1.
    float best = hitRadius;
    int result = -1;

    auto visit = [&] (int band)
    {
        if (! isInUse (band))
            return;

        const float d = position.getDistanceFrom (handlePosition (band));

        // The strict < keeps whichever band was visited first on a tie, which is the higher band
        // number since the loop runs downward; the selected band also takes a tie through <=.
        if (d < best || (band == selectedBand && d <= best))
        {
            result = band;
            best = d;
        }
    };

    for (int band = kNumEqBands - 1; band >= 0; --band)
        visit (band);

    // Once more for the selection, so that it wins every tie.
    if (selectedBand >= 0)
        visit (selectedBand);

    return result;
}

bool EqDisplay::isOnDrawnHandle (juce::Point<float> position) const
{
    // Where the pointer cannot be mapped the display takes no press, so none is let through.
    if (! hasUsablePlot())
        return false;

    // Tests against each handle's drawn radius rather than hitRadius, so this answers only for the
    // painted disc.
    for (int band = 0; band < kNumEqBands; ++band)
        if (isInUse (band) && position.getDistanceFrom (handlePosition (band)) <= handleRadius (band))
            return true;

    return false;
}

//==============================================================================
bool EqDisplay::isInUse (int band) const
{
    return processor.isBandUsed (band);
}

float EqDisplay::bandValue (int band, const char* field) const
{
    return processor.rawValue (eqBandParamId (band, field));
}

juce::StringArray EqDisplay::valueTexts (int band, const char* field) const
{
    auto* parameter = processor.parameters.getParameter (eqBandParamId (band, field));
    // An unknown id gives an empty list, and the band menu then has no entries for that field.
    return parameter != nullptr ? parameter->getAllValueStrings() : juce::StringArray();
}

void EqDisplay::setBandValue (int band, const char* field, float value)
{
    // value is in the parameter's own units; convertTo0to1 turns it into the normalised value that
    // setValueNotifyingHost expects. An unknown id changes nothing.
    if (auto* parameter = processor.parameters.getParameter (eqBandParamId (band, field)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void EqDisplay::beginBandGesture (int band, const char* field)
{
    if (auto* parameter = processor.parameters.getParameter (eqBandParamId (band, field)))
        parameter->beginChangeGesture();
}

void EqDisplay::endBandGesture (int band, const char* field)
{
    if (auto* parameter = processor.parameters.getParameter (eqBandParamId (band, field)))
        parameter->endChangeGesture();
}

void EqDisplay::setBandValueAsChange (int band, const char* field, float value)
{
    // Wrapping a single set in its own begin/end pair lets the host record it as one complete
    // change, whereas a drag keeps one gesture open across many sets.
    beginBandGesture (band, field);
    setBandValue (band, field, value);
    endBandGesture (band, field);
}

//==============================================================================
void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.position;
    const int band = bandAt (position);

    // Repaints only when the hovered band changes, not on every move.
    if (band != hoverBand)
    {
        hoverBand = band;
        repaint();
    }

    // Over the plot the tooltip reads the position, e.g. "1.00 kHz · " followed by the gain under
    // the pointer to one decimal.
    if (band >= 0)
        setTooltip (textFromUtf8 ("Ziehen: Frequenz/Gain · ") + "Alt"
                    + textFromUtf8 (" ziehen: Dynamik · Mausrad: Q · Doppelklick: löschen"));
    else if (hasUsablePlot() && isInsidePlot (position))
        setTooltip (formatFrequency ((float) xToFrequency (position.x)) + textFromUtf8 (" · ")
                    + decimalText ((double) yToGain (position.y), 1) + textFromUtf8 (" dB · Doppelklick: Band setzen"));
    else
        setTooltip ({});
}

void EqDisplay::mouseExit (const juce::MouseEvent&)
{
    hoverBand = -1;
    repaint();
}

void EqDisplay::mouseDown (const juce::MouseEvent& e)
{
    const int band = bandAt (e.position);

    if (band < 0)
    {
        // A press away from every handle clears dragBand, so the drag and release that follow do
        // nothing.
        dragBand = -1;
        return;
    }

    // Any press on a handle selects its band, right presses included.
    selectBand (band);

    if (e.mods.isRightButtonDown())
    {
        showBandMenu (band);
        return;
    }

    dragBand = band;
    // Ctrl or Alt held at the press fixes the kind of drag until release; pressing or releasing
    // them during the drag has no effect.
    dragDynamic = hasCtrlOrAlt (e.mods);
    dragStart = e.position;
    // The start values are kept so that mouseDrag adds its offsets to them, not to values it has
    // already changed itself.
    dragStartFreq = bandValue (band, "freq");
    dragStartGain = bandValue (band, "gain");
    dragStartRange = bandValue (band, "range");

    // endDrag chooses which gestures to end by the same dragDynamic, so each gesture begun here is
    // ended exactly once.
    if (dragDynamic)
    {
        beginBandGesture (band, "range");
    }
    else
    {
        beginBandGesture (band, "freq");
        beginBandGesture (band, "gain");
    }
}

void EqDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;

    if (hasUsablePlot())
    {
        // Values follow the pointer's offset from the press, so a fine (Shift) drag can start and
        // stop anywhere without jumps.
        const float k = e.mods.isShiftDown() ? 0.2f : 1.0f;
        const float dx = (e.position.x - dragStart.x) * k;
        const float dy = (e.position.y - dragStart.y) * k;
        const bool gainType = isEqGainType ((int) bandValue (dragBand, "type"));
        // Turns the pixel offset into dB on the current scale. With height 300 and ±12 dB that is
        // 12/136 ≈ 0.088 dB per pixel, so 68 px up is +6 dB.
        const float gainOffset = yToGain (gainToY (0.0f) + dy);

        if (! dragDynamic)
        {
            // The start frequency goes to x, the offset is added in pixels and the result comes
            // back through the log axis, so equal drags move by equal ratios. The clamp holds 10
            // Hz to 30 kHz.
            const auto freq = juce::jlimit ((double) minHz, (double) maxHz,
                                            xToFrequency (frequencyToX (dragStartFreq) + dx));
            setBandValue (dragBand, "freq", (float) freq);

            // Bands without a gain move only in frequency, and a dynamic drag on them changes
            // nothing.
            if (gainType)
                setBandValue (dragBand, "gain", juce::jlimit (-gainLimitDb, gainLimitDb, dragStartGain + gainOffset));
        }
        else if (gainType)
        {
            setBandValue (dragBand, "range", juce::jlimit (-gainLimitDb, gainLimitDb, dragStartRange + gainOffset));
        }
    }

    repaint();
}

void EqDisplay::mouseUp (const juce::MouseEvent&)
{
    // Repaints only when a drag was actually open.
    if (endDrag())
        repaint();
}

bool EqDisplay::endDrag()
{
    // A second call finds dragBand at -1 and does nothing, so mouseUp and the destructor can both
    // call this.
    if (dragBand < 0)
        return false;

    if (dragDynamic)
    {
        endBandGesture (dragBand, "range");
    }
    else
    {
        endBandGesture (dragBand, "freq");
        endBandGesture (dragBand, "gain");
    }

    dragBand = -1;
    return true;
}

void EqDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    int band = bandAt (e.position);

    // Away from every handle, the wheel acts on the selected band if it is still in use.
    if (band < 0)
        band = selectedBand;

    if (band < 0 || ! isInUse (band))
        return;

    const float d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;

    // Example: a delta of 0.1 raises the range by 1.2 dB, or multiplies Q by e^0.15 ≈ 1.16. Q thus
    // moves in proportional steps, clamped to 0.1 to 30. Each wheel step is its own host change.
    if (hasCtrlOrAlt (e.mods))
        setBandValueAsChange (band, "range",
                              juce::jlimit (-gainLimitDb, gainLimitDb, bandValue (band, "range") + 12.0f * d));
    else
        setBandValueAsChange (band, "q", juce::jlimit (0.1f, 30.0f, bandValue (band, "q") * std::exp (1.5f * d)));

    repaint();
}

void EqDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int band = bandAt (e.position);

    // A double-click away from every handle adds a band only inside the plot.
    if (band < 0)
    {
        if (hasUsablePlot() && isInsidePlot (e.position))
            addBandAt (e.position);
        return;
    }

    // Only "used" changes: the band's settings come back when it is taken into use again.
    setBandValueAsChange (band, "used", 0.0f);

    if (band == selectedBand)
        selectBand (-1);

    // Hover and drag are dropped because the band they point at is no longer in use.
    hoverBand = -1;
    dragBand = -1;
    repaint();
}

void EqDisplay::addBandAt (juce::Point<float> position)
{
    // Takes the lowest unused band; when every band is in use, the click adds nothing.
    int band = 0;
    while (band < kNumEqBands && isInUse (band))
        ++band;

    if (band == kNumEqBands)
        return;

    const auto freq = (float) juce::jlimit ((double) minHz, (double) maxHz, xToFrequency (position.x));

    // At the ends of the range a new band is a cut; anywhere else a bell at the pointer's gain.
    int type = eqBell;
    float gain = 0.0f;

    // Example: a click at 20 Hz makes a low cut with 0 dB gain, and one at 2 kHz and +4.27 dB
    // makes a bell at +4.3 dB.
    if (freq < 30.0f)
        type = eqLowCut;
    else if (freq > 15000.0f)
        type = eqHighCut;
    else
        gain = roundToTenth (juce::jlimit (-gainLimitDb, gainLimitDb, yToGain (position.y)));

    // Each value is set as its own gesture, and "used" comes last, so the band is taken into use
    // only after its type, frequency, gain, Q, range, on state and placement are set.
    setBandValueAsChange (band, "type", (float) type);
    setBandValueAsChange (band, "freq", freq);
    setBandValueAsChange (band, "gain", gain);
    setBandValueAsChange (band, "q", isEqCutType (type) ? 0.707f : 1.0f);
    setBandValueAsChange (band, "range", 0.0f);
    setBandValueAsChange (band, "on", 1.0f);
    setBandValueAsChange (band, "place", (float) eqPlaceStereo);
    setBandValueAsChange (band, "used", 1.0f);

    selectBand (band);
}

//==============================================================================
juce::PopupMenu EqDisplay::buildBandMenu (int band) const
{
    const auto p = processor.getEqBandParams (band);
    auto texts = [this, band] (const char* field) { return valueTexts (band, field); };

    juce::PopupMenu menu;
    menu.addSectionHeader ("Band " + juce::String (band + 1));

    const auto types = texts ("type");
    for (int i = 0; i < types.size(); ++i)
        menu.addItem (1 + i, types[i], true, p.type == i);

    juce::PopupMenu slopes;
    const auto slopeTexts = texts ("slope");
    for (int i = 0; i < slopeTexts.size(); ++i)
        slopes.addItem (20 + i, slopeTexts[i], true, p.slope == i);
    // The slope submenu is greyed out unless the band has a cut type.
    menu.addSubMenu ("Steilheit", slopes, isEqCutType (p.type));

    juce::PopupMenu places;
    const auto placeTexts = texts ("place");
    for (int i = 0; i < placeTexts.size(); ++i)
        places.addItem (30 + i, placeTexts[i], true, p.place == i);
    menu.addSubMenu ("Kanal", places, true);

    menu.addSeparator();
    menu.addItem (40, "Aktiv", true, bandValue (band, "on") > 0.5f);
    menu.addItem (41, textFromUtf8 ("Band löschen"));
    return menu;
}

void EqDisplay::applyMenuResult (int band, int result)
{
    if (result == 0)
        return; // dismissed

    // The upper bounds cap what can be applied at 7 types, 6 slopes and 5 placements. "Aktiv"
    // toggles from the value read when the result arrives, not from the tick shown when the menu
    // opened.
    if (result >= 1 && result <= 7)
        setBandValueAsChange (band, "type", (float) (result - 1));
    else if (result >= 20 && result <= 25)
        setBandValueAsChange (band, "slope", (float) (result - 20));
    else if (result >= 30 && result <= 34)
        setBandValueAsChange (band, "place", (float) (result - 30));
    else if (result == 40)
        setBandValueAsChange (band, "on", bandValue (band, "on") > 0.5f ? 0.0f : 1.0f);
    else if (result == 41)
    {
        setBandValueAsChange (band, "used", 0.0f);
        // Deleting from the menu always clears the selection, since the right press that opened
        // the menu selected this band.
        selectBand (-1);
    }

    repaint();
}

void EqDisplay::showBandMenu (int band)
{
    // The menu returns at once and the callback runs later. It therefore holds a SafePointer and
    // does nothing if the display is gone by then, and it applies to the band captured here.
    buildBandMenu (band).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<EqDisplay> (this), band] (int result)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->applyMenuResult (band, result);
                                        });
}
