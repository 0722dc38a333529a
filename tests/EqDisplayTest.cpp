/*
 * Tests EqDisplay, the EQ plot, against a live MorvProcessor whose band parameters it reads and
 * writes. The tests cover the pixel mappings for frequency and gain, hit testing and selection,
 * drags, wheel edits, double-click creation and deletion, the band menu, tooltips and painting.
 * The fixture constructs processor, analyzer data and display in that order because the later
 * members take the earlier ones, and it records each band the display reports through
 * onBandSelected. GestureLog records begin, value and end events per parameter, so tests check
 * that each edit forms one host gesture, and ChangeOrder records the order of value changes across
 * fields. Painting tests compare computed curves with analog prototypes mapped through the
 * bilinear transform and read what a CheckedRenderer collected while painting.
 */
#include <gtest/gtest.h>

#include "CheckedGraphics.h"
#include "GestureLog.h"
#include "SyntheticMouse.h"
#include "editor/panels/EqDisplay.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
    using Events = GestureEvents;
    using Mods = juce::ModifierKeys;

    // juce::String built from a plain char pointer expects ASCII, and the expected texts contain
    // umlauts and middle dots.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const Mods left (Mods::leftButtonModifier);

    // The display at the size the EQ panel gives it: a plot of 814 × 318 px at (1, 1), so the
    // frequency axis spans 814 px for a factor of 3000 and 0 dB lies at y = 160, with the scale's
    // end 145 px above and below.
    constexpr int displayW = 856, displayH = 340;
    // The plot spans y 1 to 319, so its centre is 1 + 318/2 = 160. The scale's ends at 160 ∓ 145 =
    // 15 and 305 lie 14 px inside its edges.
    constexpr float plotW = 814.0f, zeroY = 160.0f, scalePx = 145.0f;

    // Independent of the display's own mappings.
    float xFor (double hz) { return 1.0f + plotW * (float) (std::log (hz / 10.0) / std::log (3000.0)); }
    // Frequency after moving dx pixels: 50 px multiplies by 3000^(50/814) ≈ 1.635, so 1000 Hz
    // becomes about 1635 Hz.
    double hzAfter (double hz, float dx) { return hz * std::pow (3000.0, dx / plotW); }

    // Every value change of several parameters, in order, as "field value".
    struct ChangeOrder : juce::AudioProcessorParameter::Listener
    {
        // Listens to each named field of one band and removes itself on destruction. An instance
        // must therefore not outlive the processor, which holds when it is a local in a test body.
        ChangeOrder (MorvProcessor& p, int band, std::initializer_list<const char*> fields)
        {
            for (auto* f : fields)
            {
                auto* parameter = p.parameters.getParameter (eqBandParamId (band, f));
                parameter->addListener (this);
                watched.push_back ({ parameter, f });
            }
        }

        ~ChangeOrder() override
        {
            for (auto& w : watched)
                w.parameter->removeListener (this);
        }

        // Matches the callback's parameter index to a watched field and stores the value in the
        // parameter's own units with two decimals, e.g. "gain 3.50".
        void parameterValueChanged (int index, float normalised) override
        {
            for (auto& w : watched)
                if (w.parameter->getParameterIndex() == index)
                    changes.push_back (std::string (w.field) + " "
                                       + juce::String (w.parameter->convertFrom0to1 (normalised), 2).toStdString());
        }

        void parameterGestureChanged (int, bool) override {}

        struct Watched
        {
            juce::RangedAudioParameter* parameter;
            const char* field;
        };
        std::vector<Watched> watched;
        std::vector<std::string> changes;
    };

    class EqDisplayTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            display.setSize (displayW, displayH);
            display.onBandSelected = [this] (int band) { selections.push_back (band); };
        }

        void set (int band, const char* field, float value) { processor.setParameterValue (eqBandParamId (band, field), value); }
        float value (int band, const char* field) { return processor.parameters.getRawParameterValue (eqBandParamId (band, field))->load(); }
        juce::RangedAudioParameter& parameter (int band, const char* field) { return *processor.parameters.getParameter (eqBandParamId (band, field)); }

        // Sets "used" last, so the band is only switched into use once its shape is set.
        void useBand (int band, int type, float freq, float gain = 0.0f)
        {
            set (band, "type", (float) type);
            set (band, "freq", freq);
            set (band, "gain", gain);
            set (band, "used", 1.0f);
        }

        void setScale (int index) { processor.setParameterValue ("eq_scale", (float) index); }

        // Press, a small first move, the move to the target, then a release without buttons. The
        // drag is expected to act on the offset from the press point, so the final position
        // decides the values.
        void drag (juce::Point<float> from, juce::Point<float> to, Mods mods = left)
        {
            display.mouseDown (mouseEvent (display, from, from, mods));
            display.mouseDrag (mouseEvent (display, from.translated (7.0f, 3.0f), from, mods, 1, true));
            display.mouseDrag (mouseEvent (display, to, from, mods, 1, true));
            display.mouseUp (mouseEvent (display, to, from, mods.withoutMouseButtons(), 1, true));
        }

        void wheel (juce::Point<float> at, float deltaY, Mods mods = {}, bool reversed = false)
        {
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            details.isReversed = reversed;
            display.mouseWheelMove (mouseEvent (display, at, at, mods), details);
        }

        void doubleClick (juce::Point<float> at) { display.mouseDoubleClick (mouseEvent (display, at, at, left, 2)); }

        MorvProcessor processor;
        ui::AnalyzerData analyzer { processor };
        EqDisplay display { processor, analyzer };
        std::vector<int> selections;
    };
}

//==============================================================================
TEST_F (EqDisplayTest, GeometryFollowsTheSizeAndTheScale)
{
    // The plot is 814 × 318 at (1, 1), mapping 10 Hz to x 1 and 30 kHz to x 815.
    EXPECT_EQ (display.plotArea(), juce::Rectangle<int> (1, 1, 814, 318));
    EXPECT_FLOAT_EQ (display.frequencyToX (10.0), 1.0f);
    EXPECT_FLOAT_EQ (display.frequencyToX (30000.0), 815.0f);
    EXPECT_NEAR (display.frequencyToX (1000.0), xFor (1000.0), 1e-3f);
    EXPECT_NEAR (display.xToFrequency (xFor (440.0)), 440.0, 1e-3);

    const float ranges[] = { 6.0f, 12.0f, 24.0f, 30.0f };
    for (int scale = 0; scale < 4; ++scale)
    {
        setScale (scale);
        const float r = ranges[scale];
        EXPECT_EQ (display.displayRangeDb(), r);
        EXPECT_FLOAT_EQ (display.gainToY (0.0f), zeroY) << r;
        // At every scale index 0 to 3 the range's end maps to the same 145 px from the zero line.
        EXPECT_FLOAT_EQ (display.gainToY (r), zeroY - scalePx) << "+R 14 px below the top edge";
        EXPECT_FLOAT_EQ (display.gainToY (-r), zeroY + scalePx) << "-R 14 px above the bottom edge";
        EXPECT_NEAR (display.yToGain (display.gainToY (0.3f * r)), 0.3f * r, 1e-4f);
    }

    // Handles: bells and shelves at their gain, kept 9 px inside the plot; everything else on 0 dB.
    setScale (0);
    struct Case { int type; float gain; float y; };
    // At ±6 dB a 3 dB bell sits half a scale up (y 87.5). The ±30 dB shelves are pinned 9 px
    // inside the plot (y 10 and y 310), and the cut and notch stay on 0 dB whatever their gain.
    const Case cases[] = {
        { eqBell, 3.0f, zeroY - 0.5f * scalePx },
        { eqHighShelf, 30.0f, 10.0f },
        { eqLowShelf, -30.0f, 318.0f - 8.0f },
        { eqLowCut, 12.0f, zeroY },
        { eqNotch, -12.0f, zeroY },
    };
    for (const auto& c : cases)
    {
        useBand (4, c.type, 2500.0f, c.gain);
        const auto h = display.handlePosition (4);
        EXPECT_NEAR (h.x, xFor (2500.0), 1e-3f) << c.type;
        EXPECT_FLOAT_EQ (h.y, c.y) << c.type << " " << c.gain;
    }
}

TEST_F (EqDisplayTest, HitTestPrefersTheHigherBandAndTheSelection)
{
    useBand (2, eqBell, 1000.0f, 3.0f);
    useBand (5, eqBell, 1000.0f, 3.0f);
    useBand (6, eqBell, 5000.0f, 0.0f);
    set (6, "used", 0.0f); // not in use: never hit
    const auto h = display.handlePosition (2);

    // Bands 2 and 5 share a position, and the higher index wins.
    EXPECT_EQ (display.bandAt (h), 5);
    EXPECT_EQ (display.bandAt (display.handlePosition (6)), -1);
    EXPECT_EQ (display.bandAt (h.translated (13.9f, 0.0f)), 5);
    // The 14 px radius excludes its edge for unselected bands but, below, includes it for the
    // selected one.
    EXPECT_EQ (display.bandAt (h.translated (14.0f, 0.0f)), -1) << "14 px is outside for unselected bands";

    display.selectBand (2);
    EXPECT_EQ (display.bandAt (h), 2) << "the selection wins the tie";
    EXPECT_EQ (display.bandAt (h.translated (0.0f, 14.0f)), 2) << "and is hit at exactly 14 px";

    // A nearer handle still beats the selection.
    const auto nearFive = h.translated (0.0f, -5.0f);
    // Moves band 5's handle 5 px above band 2's; the point 1 px above it is then 1 px from band 5
    // and 6 px from band 2.
    set (5, "gain", display.yToGain (nearFive.y));
    EXPECT_EQ (display.bandAt (nearFive.translated (0.0f, -1.0f)), 5);
}

TEST_F (EqDisplayTest, SelectionCallsBackOncePerChange)
{
    useBand (1, eqBell, 200.0f);
    const auto h = display.handlePosition (1);

    // Two clicks on the same handle must fire the callback only once, as the later check of
    // selections shows.
    display.mouseDown (mouseEvent (display, h, h));
    display.mouseUp (mouseEvent (display, h, h, {}));
    display.mouseDown (mouseEvent (display, h, h));
    display.mouseUp (mouseEvent (display, h, h, {}));
    EXPECT_EQ (display.getSelectedBand(), 1);

    // Presses on empty space, left or right, keep the selection and start nothing.
    GestureLog freqLog (parameter (1, "freq"));
    // Presses and drags on empty space with left and right buttons must neither drag nor deselect
    // nor open a frequency gesture.
    for (auto mods : { left, Mods (Mods::rightButtonModifier) })
    {
        display.mouseDown (mouseEvent (display, { 600.0f, 250.0f }, { 600.0f, 250.0f }, mods));
        EXPECT_EQ (display.getDragBand(), -1);
        display.mouseDrag (mouseEvent (display, { 650.0f, 200.0f }, { 600.0f, 250.0f }, mods, 1, true));
        display.mouseUp (mouseEvent (display, { 650.0f, 200.0f }, { 600.0f, 250.0f }, {}, 1, true));
    }
    EXPECT_EQ (display.getSelectedBand(), 1);
    EXPECT_EQ (freqLog.events, Events {});

    display.selectBand (-1);
    EXPECT_EQ (selections, (std::vector<int> { 1, -1 }));
}

//==============================================================================
// A drag moves frequency and gain by the pointer's offset from the press (Shift five times
// finer), Ctrl or Alt the dynamic range instead; bands without a gain only move across. Each
// parameter the drag may change stays in one gesture from press to release.
TEST_F (EqDisplayTest, DragEditsFrequencyGainOrRange)
{
    setScale (0); // ±6 dB: 145 px per 6 dB
    // 6 dB over 145 px ≈ 0.0414 dB per pixel.
    const float dbPerPx = 6.0f / scalePx;
    const Mods ctrl = left.withFlags (Mods::ctrlModifier), alt = left.withFlags (Mods::altModifier);

    struct Case
    {
        const char* what;
        int type;
        Mods mods;
        juce::Point<float> move;
        double freq;
        float gain, range;
        bool freqAndGainGestures, rangeGesture;
    };
    // Shift makes the 50 px move 10 px and the 100 px rise 20 px. The clamped cases end at 10
    // Hz–30 kHz and ±30 dB even though the display shows only ±6 dB. The notch with Ctrl opens a
    // range gesture but leaves the range at 0.
    const Case cases[] = {
        { "plain", eqBell, left, { 50.0f, -100.0f }, hzAfter (1000.0, 50.0f), 100.0f * dbPerPx, 0.0f, true, false },
        { "shift", eqLowShelf, left.withFlags (Mods::shiftModifier), { 50.0f, -100.0f }, hzAfter (1000.0, 10.0f),
          20.0f * dbPerPx, 0.0f, true, false },
        { "ctrl", eqHighShelf, ctrl, { 50.0f, -100.0f }, 1000.0, 0.0f, 100.0f * dbPerPx, false, true },
        { "alt down", eqBell, alt, { 0.0f, 40.0f }, 1000.0, 0.0f, -40.0f * dbPerPx, false, true },
        { "cut moves only across", eqLowCut, left, { -30.0f, -100.0f }, hzAfter (1000.0, -30.0f), 0.0f, 0.0f, true, false },
        { "notch ignores ctrl", eqNotch, ctrl, { 30.0f, -100.0f }, 1000.0, 0.0f, 0.0f, false, true },
        { "clamped low and high", eqBell, left, { -2000.0f, -2000.0f }, 10.0, 30.0f, 0.0f, true, false },
        { "clamped high and low", eqBell, left, { 2000.0f, 2000.0f }, 30000.0, -30.0f, 0.0f, true, false },
    };

    for (const auto& c : cases)
    {
        useBand (3, c.type, 1000.0f, 0.0f);
        set (3, "range", 0.0f);
        GestureLog freqLog (parameter (3, "freq")), gainLog (parameter (3, "gain")), rangeLog (parameter (3, "range"));

        const auto h = display.handlePosition (3);
        drag (h, h + c.move, c.mods);

        EXPECT_NEAR (value (3, "freq"), c.freq, c.freq * 1e-5) << c.what;
        // The 0.006 dB tolerance covers the parameters' 0.01 dB steps.
        EXPECT_NEAR (value (3, "gain"), c.gain, 0.006f) << c.what;
        EXPECT_NEAR (value (3, "range"), c.range, 0.006f) << c.what;
        EXPECT_EQ (display.getSelectedBand(), 3) << c.what;
        EXPECT_EQ (display.getDragBand(), -1) << c.what;

        // Each gesture log must satisfy followsGestureRule, and each gesture the drag may open
        // must begin exactly once.
        for (auto* log : { &freqLog, &gainLog, &rangeLog })
            EXPECT_TRUE (log->followsGestureRule()) << c.what;
        const bool opened[] = { c.freqAndGainGestures, c.freqAndGainGestures, c.rangeGesture };
        const GestureLog* logs[] = { &freqLog, &gainLog, &rangeLog };
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (std::count (logs[i]->events.begin(), logs[i]->events.end(), "begin"), opened[i] ? 1 : 0)
                << c.what << " " << i;
    }

    // The worked example: 100 px up at ±6 dB raises the gain by 100 × 6 / 145 dB.
    EXPECT_NEAR (100.0f * dbPerPx, 4.14f, 0.005f);
}

TEST_F (EqDisplayTest, WheelSetsQOrRangeOfTheBandUnderThePointerOrTheSelection)
{
    const juce::Point<float> empty (600.0f, 250.0f);
    const Mods ctrl (Mods::ctrlModifier), alt (Mods::altModifier);

    struct Case
    {
        const char* what;
        bool overHandle, selected;
        Mods mods;
        float delta;
        bool reversed;
        float q, range;                  // before
        float expectedQ, expectedRange;  // after
    };
    // Q is multiplied by exp(1.5·delta): delta 1 gives ×4.48, a reversed wheel inverts it and -0.5
    // gives ×0.472. Ctrl or Alt changes the range by 12 dB per unit. Q is clamped to 0.1–30 and
    // the range to -30.
    const Case cases[] = {
        { "over the handle", true, false, {}, 1.0f, false, 1.0f, 0.0f, std::exp (1.5f), 0.0f },
        { "reversed wheel", true, false, {}, 1.0f, true, 1.0f, 0.0f, std::exp (-1.5f), 0.0f },
        { "over empty space: the selection", false, true, {}, -0.5f, false, 2.0f, 0.0f, 2.0f * std::exp (-0.75f), 0.0f },
        { "nothing selected", false, false, {}, 1.0f, false, 2.0f, 0.0f, 2.0f, 0.0f },
        { "Q stops at 30", true, false, {}, 1.0f, false, 25.0f, 0.0f, 30.0f, 0.0f },
        { "Q stops at 0.1", true, false, {}, -1.0f, false, 0.12f, 0.0f, 0.1f, 0.0f },
        { "ctrl: 12 dB per unit", true, false, ctrl, 1.0f, false, 1.0f, 0.0f, 1.0f, 12.0f },
        { "alt down to -30", false, true, alt, -1.0f, false, 1.0f, -25.0f, 1.0f, -30.0f },
    };

    for (const auto& c : cases)
    {
        useBand (5, eqNotch, 5000.0f);
        set (5, "q", c.q);
        set (5, "range", c.range);
        display.selectBand (c.selected ? 5 : -1);

        GestureLog qLog (parameter (5, "q")), rangeLog (parameter (5, "range"));
        wheel (c.overHandle ? display.handlePosition (5) : empty, c.delta, c.mods, c.reversed);

        EXPECT_NEAR (value (5, "q"), c.expectedQ, 1e-5f * c.expectedQ) << c.what;
        EXPECT_NEAR (value (5, "range"), c.expectedRange, 1e-4f) << c.what;
        const bool wrote = c.overHandle || c.selected;
        // A write is one begin, one value and one end event on the parameter the modifiers select.
        EXPECT_EQ ((c.mods.isCtrlDown() || c.mods.isAltDown() ? rangeLog : qLog).events.size(), wrote ? 3u : 0u) << c.what;
    }

    // A selected band that is no longer in use is not edited.
    display.selectBand (5);
    set (5, "used", 0.0f);
    GestureLog qLog (parameter (5, "q"));
    wheel (empty, 1.0f);
    EXPECT_EQ (qLog.events, Events {});
}

//==============================================================================
// A double-click on empty plot space takes the lowest free band into use: a cut near either end
// of the range, otherwise a bell at the pointer's gain in tenths of a dB.
TEST_F (EqDisplayTest, DoubleClickSetsABandWhereThePointerIs)
{
    setScale (1); // ±12 dB
    // 12 dB over 145 px ≈ 0.0828 dB per pixel.
    const float dbPerPx = 12.0f / scalePx;

    struct Case { const char* what; double hz; float db; int type; float gain, q; };
    // Below 30 Hz and above 15 kHz the new band is a cut with Q 0.707. In between it is a bell
    // with Q 1 whose gain is rounded to tenths of a dB, e.g. 3.46 → 3.5 and -7.04 → -7.0.
    const Case cases[] = {
        { "low end", 20.0, 5.0f, eqLowCut, 0.0f, 0.707f },
        { "just below 30 Hz", 29.8, 5.0f, eqLowCut, 0.0f, 0.707f },
        { "just above 30 Hz", 30.2, 3.46f, eqBell, 3.5f, 1.0f },
        { "middle, cut", 1000.0, -7.04f, eqBell, -7.0f, 1.0f },
        { "just below 15 kHz", 14900.0, 0.0f, eqBell, 0.0f, 1.0f },
        { "just above 15 kHz", 15100.0, 5.0f, eqHighCut, 0.0f, 0.707f },
    };

    for (const auto& c : cases)
    {
        // Only bands 0 and 1 are in use, so band 2 is the lowest free one. Its stale on, range and
        // place settings must be reset by the double-click.
        for (int b = 0; b < kNumEqBands; ++b)
            set (b, "used", b < 2 ? 1.0f : 0.0f);
        set (2, "on", 0.0f);
        set (2, "range", 9.0f);
        set (2, "place", 4.0f);
        selections.clear();
        ChangeOrder order (processor, 2, { "used", "on", "type", "freq", "gain", "q", "range", "place" });

        const juce::Point<float> at (xFor (c.hz), zeroY - c.db / dbPerPx);
        ASSERT_EQ (display.bandAt (at), -1);
        doubleClick (at);

        EXPECT_EQ ((int) value (2, "type"), c.type) << c.what;
        EXPECT_NEAR (value (2, "freq"), c.hz, c.hz * 1e-4) << c.what;
        EXPECT_FLOAT_EQ (value (2, "gain"), c.gain) << c.what;
        EXPECT_NEAR (value (2, "q"), c.q, 1e-5f) << c.what;
        EXPECT_EQ (value (2, "range"), 0.0f);
        EXPECT_EQ (value (2, "on"), 1.0f);
        EXPECT_EQ (value (2, "place"), 0.0f);
        EXPECT_EQ (value (2, "used"), 1.0f);
        EXPECT_EQ (display.getSelectedBand(), 2);
        EXPECT_EQ (selections, std::vector<int> { 2 }) << c.what;

        // "used" comes last, so the band is complete before the signal chain sees it.
        ASSERT_EQ (order.changes.size(), 8u);
        const char* fieldOrder[] = { "type", "freq", "gain", "q", "range", "on", "place", "used" };
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ (order.changes[i].substr (0, order.changes[i].find (' ')), fieldOrder[i]) << c.what;
        display.selectBand (-1);
    }

    // In the label strips, or with every band in use, nothing happens.
    for (int b = 0; b < kNumEqBands; ++b)
        set (b, "used", b < 7 ? 1.0f : 0.0f);
    GestureLog usedLog (parameter (7, "used"));
    // x 830 lies right of the plot's edge at 815 and y 325 below its edge at 319, so both clicks
    // land in label strips.
    doubleClick ({ 830.0f, 100.0f });
    doubleClick ({ 400.0f, 325.0f });
    EXPECT_EQ (usedLog.events, Events {});
    // With all bands in use, a double-click on empty plot space selects nothing.
    set (7, "used", 1.0f);
    doubleClick ({ 400.0f, 250.0f });
    EXPECT_EQ (display.getSelectedBand(), -1);
}

TEST_F (EqDisplayTest, DoubleClickOnAHandleOnlyTakesTheBandOutOfUse)
{
    useBand (0, eqHighShelf, 3000.0f, -4.5f);
    useBand (6, eqBell, 300.0f, 2.0f);
    display.selectBand (6);
    const auto onZero = display.handlePosition (0);
    display.mouseMove (mouseEvent (display, onZero, onZero, {}));
    ASSERT_EQ (display.getHoverBand(), 0);

    GestureLog usedLog (parameter (0, "used"));
    doubleClick (onZero);
    // Taking the band out of use is one gesture on "used"; its frequency and gain are kept.
    EXPECT_EQ (usedLog.events, (Events { "begin", "value 0.00", "end" }));
    EXPECT_NEAR (value (0, "freq"), 3000.0f, 0.01f);
    EXPECT_EQ (value (0, "gain"), -4.5f);
    EXPECT_EQ (display.getHoverBand(), -1);
    EXPECT_EQ (display.getSelectedBand(), 6) << "another band's deletion keeps the selection";

    // Removing the selected band clears the selection, which the callback reports as -1.
    doubleClick (display.handlePosition (6));
    EXPECT_EQ (display.getSelectedBand(), -1);
    EXPECT_EQ (selections, (std::vector<int> { 6, -1 }));
}

//==============================================================================
TEST_F (EqDisplayTest, BandMenuShowsTheBandAndWritesSingleChanges)
{
    useBand (1, eqLowCut, 60.0f);
    set (1, "slope", 2.0f);
    set (1, "place", 3.0f);

    // Id, text, enabled, ticked and whether the item has a submenu, as read from a built
    // PopupMenu.
    struct Item { int id; juce::String text; bool enabled, ticked; bool subMenu; };
    auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked, i.subMenu != nullptr });
        }
        return items;
    };

    const auto top = itemsOf (display.buildBandMenu (1));
    ASSERT_EQ (top.size(), 13u);
    // The header numbers bands from 1, so band index 1 reads "Band 2".
    EXPECT_EQ (top[0].text, "Band 2");
    const char* types[] = { "Glocke", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Bandpass" };
    for (int i = 0; i < 7; ++i)
    {
        // Type items carry id = type + 1, with the current type ticked.
        EXPECT_EQ (top[(size_t) i + 1].id, i + 1);
        EXPECT_EQ (top[(size_t) i + 1].text, types[i]);
        EXPECT_EQ (top[(size_t) i + 1].ticked, i == eqLowCut);
    }
    EXPECT_EQ (top[8].text, "Steilheit");
    EXPECT_TRUE (top[8].subMenu && top[8].enabled) << "a cut has a slope";
    EXPECT_EQ (top[9].text, "Kanal");
    EXPECT_EQ (top[11].text, "Aktiv");
    EXPECT_TRUE (top[11].ticked);
    EXPECT_EQ (top[12].text, utf8 ("Band löschen"));
    // The delete item has id 41; applyMenuResult below takes it.
    EXPECT_EQ (top[12].id, 41);

    const auto menu = display.buildBandMenu (1);
    juce::PopupMenu::MenuItemIterator it (menu);
    // Nine next() calls reach item index 8, the slope submenu, and one more call reaches the
    // placement submenu.
    for (int i = 0; i < 9; ++i)
        it.next();
    const auto slopes = itemsOf (*it.getItem().subMenu);
    ASSERT_EQ (slopes.size(), 6u);
    // Slope ids are 20 + slope (slope 2 → 22) and placement ids 30 + place (place 3 → 33), each
    // with the current value ticked.
    EXPECT_EQ (slopes[2].id, 22);
    EXPECT_EQ (slopes[5].text, "48 dB/Okt");
    EXPECT_TRUE (slopes[2].ticked);
    it.next();
    const auto places = itemsOf (*it.getItem().subMenu);
    ASSERT_EQ (places.size(), 5u);
    EXPECT_EQ (places[3].text, "Mid");
    EXPECT_EQ (places[3].id, 33);
    EXPECT_TRUE (places[3].ticked);

    set (1, "type", (float) eqHighShelf);
    EXPECT_FALSE (itemsOf (display.buildBandMenu (1))[8].enabled) << "no slope for a shelf";

    // Each result writes one field as one change; unknown results and dismissing write nothing.
    display.selectBand (1);
    struct Result { int result; const char* field; float expected; };
    // Result 6 sets type 5, 25 sets slope 5, 31 sets place 1, and 40 toggles "on" off and back on.
    // Dismissal (0) and the unused id 39 write nothing.
    const Result results[] = {
        { 6, "type", 5.0f }, { 25, "slope", 5.0f }, { 31, "place", 1.0f },
        { 40, "on", 0.0f }, { 40, "on", 1.0f }, { 0, "type", 5.0f }, { 39, "type", 5.0f },
    };
    for (const auto& r : results)
    {
        GestureLog log (parameter (1, r.field));
        display.applyMenuResult (1, r.result);
        EXPECT_EQ (value (1, r.field), r.expected) << r.result;
        EXPECT_EQ (log.events.size(), r.result == 0 || r.result == 39 ? 0u : 3u) << r.result;
    }
    EXPECT_EQ (display.getSelectedBand(), 1);

    display.applyMenuResult (1, 41);
    EXPECT_EQ (value (1, "used"), 0.0f);
    EXPECT_EQ (display.getSelectedBand(), -1);
}

TEST_F (EqDisplayTest, HoverAndTooltipFollowThePointer)
{
    setScale (0);
    useBand (3, eqBell, 1000.0f, 3.0f);
    auto move = [this] (juce::Point<float> at) { display.mouseMove (mouseEvent (display, at, at, {})); };

    // 5 px right and down is about 7.1 px away, inside the handle radius.
    move (display.handlePosition (3).translated (5.0f, 5.0f));
    EXPECT_EQ (display.getHoverBand(), 3);
    EXPECT_EQ (display.getTooltip(), utf8 ("Ziehen: Frequenz/Gain · Alt ziehen: Dynamik · Mausrad: Q · Doppelklick: löschen"));

    // Half the scale below zero at ±6 dB reads -3.0 dB. The next point, a quarter above zero,
    // reads 1.5 dB.
    move ({ xFor (250.0), zeroY + 0.5f * scalePx });
    EXPECT_EQ (display.getHoverBand(), -1);
    EXPECT_EQ (display.getTooltip(), utf8 ("250 Hz · -3.0 dB · Doppelklick: Band setzen"));
    move ({ xFor (4000.0), zeroY - 0.25f * scalePx });
    EXPECT_EQ (display.getTooltip(), utf8 ("4.00 kHz · 1.5 dB · Doppelklick: Band setzen")) << "no plus sign";

    // x 820 lies right of the plot, where no tooltip is shown.
    move ({ 820.0f, 100.0f }); // gain labels
    EXPECT_EQ (display.getTooltip(), juce::String());

    move (display.handlePosition (3));
    // Leaving the component clears the hover even though the pointer was on a handle.
    display.mouseExit (mouseEvent (display, { 900.0f, 0.0f }, { 900.0f, 0.0f }, {}));
    EXPECT_EQ (display.getHoverBand(), -1);
}

// Just below the zero line the pointer's level is a few hundredths of a dB under zero: the tooltip
// reads "0.0 dB" there, as every level text does, never "-0.0 dB". The pointer arrives on whole
// screen pixels, which the editor's scaling turns into fractions of the display's own pixels: the
// rows around the zero line in the smallest, the design-sized and the largest window.
TEST_F (EqDisplayTest, TooltipLevelNearTheZeroLineHasNoMinusSign)
{
    constexpr float designWidth = 1100.0f, displayTop = 170.0f; // the EQ display's top in the editor
    const float ranges[] = { 6.0f, 12.0f, 24.0f, 30.0f };

    for (float windowWidth : { 825.0f, 1100.0f, 2200.0f })
        for (int scale = 0; scale < 4; ++scale)
        {
            setScale (scale);
            const float factor = windowWidth / designWidth;
            // Screen row of the zero line: at 825 px the factor is 0.75 and (170 + 160)·0.75 =
            // 247.5 rounds to 248.
            const int zeroRow = (int) std::round ((displayTop + zeroY) * factor);

            for (int row = zeroRow - 4; row <= zeroRow + 4; ++row)
            {
                // Maps a screen row back to display y. Row 248 in the 825 px window gives 160.67,
                // which at ±6 dB is -0.028 dB and must read "0.0 dB".
                const juce::Point<float> at (xFor (433.0), (float) row / factor - displayTop);
                display.mouseMove (mouseEvent (display, at, at, {}));
                const auto text = display.getTooltip();
                const float gain = ranges[scale] * (zeroY - at.y) / scalePx;
                SCOPED_TRACE (juce::String (windowWidth) + " px window, scale " + juce::String (scale) + ", y "
                              + juce::String (at.y) + ": " + text);

                ASSERT_TRUE (text.startsWith ("433 Hz"));
                EXPECT_FALSE (text.contains ("-0.0"));

                // Between 0.045 and 0.055 dB the rounding could go either way, so those rows only
                // get the no-"-0.0" check.
                if (std::abs (gain) < 0.045f)
                    EXPECT_TRUE (text.contains (utf8 (" · 0.0 dB · ")));
                else if (gain < -0.055f)
                    EXPECT_TRUE (text.contains (utf8 (" · -"))) << "a level below zero keeps its sign";
            }
        }
}

TEST_F (EqDisplayTest, TinyDisplaysIgnoreThePointer)
{
    useBand (0, eqBell, 1000.0f);
    display.selectBand (0);
    GestureLog freqLog (parameter (0, "freq")), usedLog (parameter (1, "used"));

    // Each size is expected to leave the display too small to edit: no hit, no writes and no
    // tooltip.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (42, 200), juce::Point<int> (300, 50) })
    {
        display.setSize (size.x, size.y);
        const juce::Point<float> at (1.0f, 10.0f);
        EXPECT_EQ (display.bandAt (display.handlePosition (0)), -1) << size.toString();
        drag (at, at.translated (10.0f, 10.0f));
        doubleClick (at);
        display.mouseMove (mouseEvent (display, at, at, {}));
        EXPECT_EQ (display.getTooltip(), juce::String()) << size.toString();
    }

    EXPECT_EQ (freqLog.events, Events {});
    EXPECT_EQ (usedLog.events, Events {});
}

//==============================================================================
// Painting
namespace
{
    using Complex = std::complex<double>;
    constexpr double pi = 3.14159265358979323846;

    // Analog prototypes evaluated at the frequency the bilinear transform maps f to, relative to
    // the pre-warped corner: what a digital band tuned to fc at fs must answer at f.
    double warped (double f, double fc, double fs) { return std::tan (pi * f / fs) / std::tan (pi * fc / fs); }

    double db (Complex h) { return 20.0 * std::log10 (std::abs (h)); }

    // Peaking bell, gain A² at the centre, bandwidth from Q.
    double bellDb (double f, double fc, double gainDb, double q, double fs)
    {
        // a = 10^(gain/40). At s = j (the centre) the ratio reduces to (a/q)/(1/(aq)) = a², the
        // full gain.
        const double a = std::pow (10.0, gainDb / 40.0);
        const Complex s (0.0, warped (f, fc, fs));
        return db ((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0));
    }

    // High shelf, 0 dB at DC, A² at the top, A at the corner.
    double highShelfDb (double f, double fc, double gainDb, double q, double fs)
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const Complex s (0.0, warped (f, fc, fs));
        // As s → 0 the ratio tends to a·1/a = 1 (0 dB), for large s to a·a = a², and at s = j its
        // magnitude is a, half the gain in dB.
        return db (a * (a * s * s + std::sqrt (a) / q * s + 1.0) / (s * s + std::sqrt (a) / q * s + a));
    }

    // Butterworth high-pass of the given order: |H|² = w^2n / (1 + w^2n).
    double butterworthHighPassDb (double f, double fc, int order, double fs)
    {
        const double w2n = std::pow (warped (f, fc, fs), 2.0 * order);
        // At the corner w = 1, so every order gives 10·log10(1/2) ≈ -3.01 dB.
        return 10.0 * std::log10 (w2n / (1.0 + w2n));
    }

    class EqDisplayPaintingTest : public EqDisplayTest
    {
    protected:
        // Hides the base useBand and also sets Q and the on switch after the band is in use.
        void useBand (int band, int type, float freq, float gain, float q, bool on = true)
        {
            EqDisplayTest::useBand (band, type, freq, gain);
            set (band, "q", q);
            set (band, "on", on ? 1.0f : 0.0f);
        }

        void paintWith (CheckedRenderer& renderer)
        {
            juce::Graphics g (renderer);
            display.paint (g);
        }
    };
}

// The curves are the bands' exact responses: checked against the analog prototypes through the
// bilinear transform, at two sample rates, up to 0.45 fs.
TEST_F (EqDisplayPaintingTest, CurvesFollowTheAnalyticResponses)
{
    for (double fs : { 48000.0, 44100.0 })
    {
        // Curves depend on the processor's sample rate, so each rate is set before the bands.
        processor.setRateAndBufferSizeDetails (fs, 512); // as a host does before preparing
        useBand (0, eqBell, 1000.0f, 6.0f, 1.0f);
        useBand (1, eqLowCut, 100.0f, 0.0f, 0.70710678f);
        // Slope 3 is compared with a fourth-order Butterworth response.
        set (1, "slope", 3.0f); // 24 dB/Okt
        useBand (2, eqHighShelf, 5000.0f, -4.0f, 0.707f, false); // drawn, not summed
        useBand (3, eqBell, 250.0f, 3.0f, 2.0f);
        processor.eqDynamicGainDb[3] = -5.0f; // sounding at -2 dB right now
        processor.eqDynamicGainDb[1] = 7.0f;  // a cut has no dynamics

        const auto c = display.computeCurves();
        // 407 points span the plot from x 1 (10 Hz) to x 815 (30 kHz).
        ASSERT_EQ (c.x.size(), 407u);
        EXPECT_FLOAT_EQ (c.x.front(), 1.0f);
        EXPECT_FLOAT_EQ (c.x.back(), 815.0f);
        EXPECT_NEAR (c.hz.front(), 10.0, 1e-9);
        EXPECT_NEAR (c.hz.back(), 30000.0, 1e-6);
        EXPECT_TRUE (c.anyInUse && c.moving);
        for (int b = 4; b < 8; ++b)
            EXPECT_TRUE (c.bands[(size_t) b].empty());

        int checked = 0;
        for (size_t j = 0; j < c.x.size(); ++j)
        {
            const double f = c.hz[j];
            // Points above 0.45·fs are left out of the comparison.
            if (f > 0.45 * fs)
                break;

            const double bell = bellDb (f, 1000.0, 6.0, 1.0, fs);
            const double cut = butterworthHighPassDb (f, 100.0, 4, fs);
            const double shelf = highShelfDb (f, 5000.0, -4.0, 0.707, fs);
            // Band 3 sounds at 3 - 5 = -2 dB now. The static sum keeps its 3 dB, and the off shelf
            // appears in neither sum.
            const double dynamic = bellDb (f, 250.0, -2.0, 2.0, fs);
            const double still = bellDb (f, 250.0, 3.0, 2.0, fs);
            // Deep in the cut's stopband its dB value grows large, so the tolerance grows by 1e-4
            // of it.
            const double tolerance = 0.005 + 1e-4 * std::abs (cut);

            EXPECT_NEAR (c.bands[0][j], bell, 0.005) << f;
            EXPECT_NEAR (c.bands[1][j], cut, tolerance) << f;
            EXPECT_NEAR (c.bands[2][j], shelf, 0.005) << f;
            EXPECT_NEAR (c.bands[3][j], dynamic, 0.005) << f;
            EXPECT_NEAR (c.sumNow[j], bell + cut + dynamic, tolerance) << f;
            EXPECT_NEAR (c.sumStatic[j], bell + cut + still, tolerance) << f;
            ++checked;
        }
        EXPECT_GT (checked, 350) << fs;
    }
}

TEST_F (EqDisplayPaintingTest, DashedSumOnlyWhileAnActiveGainBandMoves)
{
    // The current sum always carries the dynamic gain; the static one is drawn only while it moves.
    struct Case { const char* what; int type; bool on; float dyn; bool moving, sumsEqual; };
    // A dynamic offset of 0.05 dB still changes the current sum without counting as moving, while
    // -0.06 dB on a shelf counts. An off band or a type without gain leaves both sums equal.
    const Case cases[] = {
        { "still", eqBell, true, 0.05f, false, false },
        { "moving", eqLowShelf, true, -0.06f, true, false },
        { "switched off", eqBell, false, 6.0f, false, true },
        { "no gain type", eqBandpass, true, 6.0f, false, true },
    };

    for (const auto& c : cases)
    {
        useBand (4, c.type, 2500.0f, 0.0f, 1.0f, c.on);
        processor.eqDynamicGainDb[4] = c.dyn;
        const auto curves = display.computeCurves();
        EXPECT_EQ (curves.moving, c.moving) << c.what;
        EXPECT_EQ (curves.sumNow == curves.sumStatic, c.sumsEqual) << c.what;
    }

    set (4, "used", 0.0f);
    // Band 4 is the only band the test puts in use; once it is out of use, the sum must be flat 0
    // dB.
    const auto flat = display.computeCurves();
    EXPECT_FALSE (flat.anyInUse);
    EXPECT_TRUE (std::all_of (flat.sumNow.begin(), flat.sumNow.end(), [] (float v) { return v == 0.0f; }));
}

TEST_F (EqDisplayPaintingTest, GainGridStepsWithTheScale)
{
    struct Case { int scale; float range, step; };
    // The grid step per range: ±6 dB in 2 dB steps gives 7 lines, ±12 in 3 gives 9, ±24 in 6 gives
    // 9 and ±30 in 6 gives 11.
    const Case cases[] = { { 0, 6.0f, 2.0f }, { 1, 12.0f, 3.0f }, { 2, 24.0f, 6.0f }, { 3, 30.0f, 6.0f } };

    for (const auto& c : cases)
    {
        setScale (c.scale);
        juce::Image image (juce::Image::ARGB, displayW, displayH, true);
        CheckedRenderer renderer (image);
        paintWith (renderer);

        std::vector<float> lines;
        // Grid lines are the filled rectangles spanning the plot's full width: 1.2 px tall on the
        // zero line, 1 px elsewhere, each in its own colour.
        for (const auto& r : renderer.filledRects)
            if (r.area.getX() == 1.0f && r.area.getWidth() == plotW)
            {
                lines.push_back (r.area.getY());
                const bool zero = r.area.getY() == zeroY;
                EXPECT_EQ (r.area.getHeight(), zero ? 1.2f : 1.0f);
                EXPECT_EQ (r.colour, zero ? juce::Colour (0xff2f5f9e) : juce::Colour (0x8c1d3b66));
            }

        std::vector<float> expected;
        // The 0.01 margin keeps the top line despite float accumulation in g. Lines are expected
        // from the lowest gain (largest y) upwards.
        for (float g = -c.range; g <= c.range + 0.01f; g += c.step)
            expected.push_back (zeroY - g / c.range * scalePx);
        ASSERT_EQ (lines.size(), expected.size()) << c.range;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NEAR (lines[i], expected[i], 1e-3f) << c.range;
    }
}

TEST_F (EqDisplayPaintingTest, BandDescriptions)
{
    struct Case { int type; float freq, gain, q; int slope; float range, thresh; bool on; const char* text; };
    // Frequencies read as whole Hz below 1 kHz, with two decimals in kHz up to 10 kHz and one
    // decimal above. Cuts show the slope, the notch only Q. A 0.05 dB range adds no dynamics text,
    // and an off band ends in "(aus)".
    const Case cases[] = {
        { eqNotch, 1200.0f, 5.0f, 0.707f, 0, 6.0f, -20.0f, true, "Band 3 · Notch · 1.20 kHz · Q 0.71" },
        { eqLowCut, 80.0f, 5.0f, 0.707f, 3, 6.0f, -20.0f, true, "Band 3 · Low Cut · 80 Hz · 24 dB/Okt" },
        { eqHighCut, 16000.0f, 0.0f, 2.0f, 5, 0.0f, -20.0f, true, "Band 3 · High Cut · 16.0 kHz · 48 dB/Okt" },
        { eqBell, 2500.0f, 0.04f, 1.0f, 0, 0.05f, -20.0f, true, "Band 3 · Glocke · 2.50 kHz · 0.0 dB · Q 1.00" },
        // In its 0.01 dB steps the parameter holds 0.05 dB as 0.0499…: signed, but shown as 0.0.
        { eqBell, 2500.0f, 0.05f, 1.0f, 0, 0.0f, -20.0f, true, "Band 3 · Glocke · 2.50 kHz · +0.0 dB · Q 1.00" },
        { eqLowShelf, 120.0f, -3.5f, 0.5f, 0, -6.0f, -30.0f, true,
          "Band 3 · Low Shelf · 120 Hz · -3.5 dB · Q 0.50 · Dynamik -6.0 dB ab -30.0 dB" },
        { eqHighShelf, 8000.0f, 2.0f, 0.7f, 0, 4.5f, -12.5f, false,
          "Band 3 · High Shelf · 8.00 kHz · +2.0 dB · Q 0.70 · Dynamik +4.5 dB ab -12.5 dB (aus)" },
    };

    for (const auto& c : cases)
    {
        useBand (2, c.type, c.freq, c.gain, c.q, c.on);
        set (2, "slope", (float) c.slope);
        set (2, "range", c.range);
        set (2, "thresh", c.thresh);
        EXPECT_EQ (display.bandDescription (2), utf8 (c.text));
    }
}

TEST_F (EqDisplayPaintingTest, InfoBoxStaysInsideThePlot)
{
    setScale (0);
    struct Case { const char* what; float freq, gain, textWidth; juce::Rectangle<float> box; };
    const float midX = xFor (1000.0);
    // Text of width 100 gets a 120 × 22 box 37 px above the handle's y. A handle near the top puts
    // the box below it. The box is kept between x 5 and 811 and cut to 806 px if the text is
    // wider.
    const Case cases[] = {
        { "above the handle", 1000.0f, 0.0f, 100.0f, { midX - 60.0f, zeroY - 37.0f, 120.0f, 22.0f } },
        { "below it near the top", 1000.0f, 6.0f, 100.0f, { midX - 60.0f, zeroY - scalePx + 16.0f, 120.0f, 22.0f } },
        { "pinned to the left", 10.0f, 0.0f, 100.0f, { 5.0f, zeroY - 37.0f, 120.0f, 22.0f } },
        { "pinned to the right", 30000.0f, 0.0f, 100.0f, { 5.0f + 806.0f - 120.0f, zeroY - 37.0f, 120.0f, 22.0f } },
        { "cut to the plot", 1000.0f, 0.0f, 900.0f, { 5.0f, zeroY - 37.0f, 806.0f, 22.0f } },
    };

    for (const auto& c : cases)
    {
        useBand (0, eqBell, c.freq, c.gain, 1.0f);
        const auto box = display.infoBoxBounds (0, c.textWidth);
        EXPECT_NEAR (box.getX(), c.box.getX(), 1e-3f) << c.what;
        EXPECT_NEAR (box.getY(), c.box.getY(), 1e-3f) << c.what;
        EXPECT_EQ (box.getWidth(), c.box.getWidth()) << c.what;
        EXPECT_EQ (box.getHeight(), c.box.getHeight()) << c.what;
    }
}

TEST_F (EqDisplayPaintingTest, EverySizePaintsCleanly)
{
    useBand (0, eqLowCut, 30.0f, 0.0f, 0.707f);
    useBand (1, eqBell, 1000.0f, 30.0f, 30.0f);
    useBand (2, eqHighShelf, 12000.0f, -30.0f, 0.1f, false);
    set (1, "range", -30.0f);
    processor.eqDynamicGainDb[1] = -12.0f;
    // Selected, hovered and pressed, so the highlight, info box and drag state are all painted.
    display.selectBand (1);
    const auto h = display.handlePosition (1);
    display.mouseMove (mouseEvent (display, h, h, {}));
    display.mouseDown (mouseEvent (display, h, h));

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (42, 200),
                       juce::Point<int> (43, 51), juce::Point<int> (300, 50), juce::Point<int> (60, 52),
                       juce::Point<int> (856, 340) })
    {
        display.setSize (size.x, size.y);
        // The image is larger than every size tried, and the renderer counts non-finite
        // coordinates, which must stay at zero down to a 0 × 0 display.
        juce::Image image (juce::Image::ARGB, 900, 400, true);
        CheckedRenderer renderer (image);
        paintWith (renderer);
        EXPECT_EQ (renderer.nonFinite, 0) << size.toString();
    }

    display.mouseUp (mouseEvent (display, h, h, {}));
}
