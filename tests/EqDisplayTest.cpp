#include <gtest/gtest.h>

#include "GestureLog.h"
#include "SyntheticMouse.h"
#include "editor/panels/EqDisplay.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using Events = GestureEvents;
    using Mods = juce::ModifierKeys;

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const Mods left (Mods::leftButtonModifier);

    // The display at the size the EQ panel gives it: a plot of 814 × 318 px at (1, 1), so the
    // frequency axis spans 814 px for a factor of 3000 and 0 dB lies at y = 160, with the scale's
    // end 145 px above and below.
    constexpr int displayW = 856, displayH = 340;
    constexpr float plotW = 814.0f, zeroY = 160.0f, scalePx = 145.0f;

    // Independent of the display's own mappings.
    float xFor (double hz) { return 1.0f + plotW * (float) (std::log (hz / 10.0) / std::log (3000.0)); }
    double hzAfter (double hz, float dx) { return hz * std::pow (3000.0, dx / plotW); }

    // Every value change of several parameters, in order, as "field value".
    struct ChangeOrder : juce::AudioProcessorParameter::Listener
    {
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

        void useBand (int band, int type, float freq, float gain = 0.0f)
        {
            set (band, "type", (float) type);
            set (band, "freq", freq);
            set (band, "gain", gain);
            set (band, "used", 1.0f);
        }

        void setScale (int index) { processor.setParameterValue ("eq_scale", (float) index); }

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
        EXPECT_FLOAT_EQ (display.gainToY (r), zeroY - scalePx) << "+R 14 px below the top edge";
        EXPECT_FLOAT_EQ (display.gainToY (-r), zeroY + scalePx) << "-R 14 px above the bottom edge";
        EXPECT_NEAR (display.yToGain (display.gainToY (0.3f * r)), 0.3f * r, 1e-4f);
    }

    // Handles: bells and shelves at their gain, kept 9 px inside the plot; everything else on 0 dB.
    setScale (0);
    struct Case { int type; float gain; float y; };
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

    EXPECT_EQ (display.bandAt (h), 5);
    EXPECT_EQ (display.bandAt (display.handlePosition (6)), -1);
    EXPECT_EQ (display.bandAt (h.translated (13.9f, 0.0f)), 5);
    EXPECT_EQ (display.bandAt (h.translated (14.0f, 0.0f)), -1) << "14 px is outside for unselected bands";

    display.selectBand (2);
    EXPECT_EQ (display.bandAt (h), 2) << "the selection wins the tie";
    EXPECT_EQ (display.bandAt (h.translated (0.0f, 14.0f)), 2) << "and is hit at exactly 14 px";

    // A nearer handle still beats the selection.
    const auto nearFive = h.translated (0.0f, -5.0f);
    set (5, "gain", display.yToGain (nearFive.y));
    EXPECT_EQ (display.bandAt (nearFive.translated (0.0f, -1.0f)), 5);
}

TEST_F (EqDisplayTest, SelectionCallsBackOncePerChange)
{
    useBand (1, eqBell, 200.0f);
    const auto h = display.handlePosition (1);

    display.mouseDown (mouseEvent (display, h, h));
    display.mouseUp (mouseEvent (display, h, h, {}));
    display.mouseDown (mouseEvent (display, h, h));
    display.mouseUp (mouseEvent (display, h, h, {}));
    EXPECT_EQ (display.getSelectedBand(), 1);

    // Presses on empty space, left or right, keep the selection and start nothing.
    GestureLog freqLog (parameter (1, "freq"));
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
        EXPECT_NEAR (value (3, "gain"), c.gain, 0.006f) << c.what;
        EXPECT_NEAR (value (3, "range"), c.range, 0.006f) << c.what;
        EXPECT_EQ (display.getSelectedBand(), 3) << c.what;
        EXPECT_EQ (display.getDragBand(), -1) << c.what;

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
    const float dbPerPx = 12.0f / scalePx;

    struct Case { const char* what; double hz; float db; int type; float gain, q; };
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
    doubleClick ({ 830.0f, 100.0f });
    doubleClick ({ 400.0f, 325.0f });
    EXPECT_EQ (usedLog.events, Events {});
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
    EXPECT_EQ (usedLog.events, (Events { "begin", "value 0.00", "end" }));
    EXPECT_NEAR (value (0, "freq"), 3000.0f, 0.01f);
    EXPECT_EQ (value (0, "gain"), -4.5f);
    EXPECT_EQ (display.getHoverBand(), -1);
    EXPECT_EQ (display.getSelectedBand(), 6) << "another band's deletion keeps the selection";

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
    EXPECT_EQ (top[0].text, "Band 2");
    const char* types[] = { "Glocke", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Bandpass" };
    for (int i = 0; i < 7; ++i)
    {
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
    EXPECT_EQ (top[12].id, 41);

    const auto menu = display.buildBandMenu (1);
    juce::PopupMenu::MenuItemIterator it (menu);
    for (int i = 0; i < 9; ++i)
        it.next();
    const auto slopes = itemsOf (*it.getItem().subMenu);
    ASSERT_EQ (slopes.size(), 6u);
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

    move (display.handlePosition (3).translated (5.0f, 5.0f));
    EXPECT_EQ (display.getHoverBand(), 3);
    EXPECT_EQ (display.getTooltip(), utf8 ("Ziehen: Frequenz/Gain · Alt ziehen: Dynamik · Mausrad: Q · Doppelklick: löschen"));

    move ({ xFor (250.0), zeroY + 0.5f * scalePx });
    EXPECT_EQ (display.getHoverBand(), -1);
    EXPECT_EQ (display.getTooltip(), utf8 ("250 Hz · -3.0 dB · Doppelklick: Band setzen"));
    move ({ xFor (4000.0), zeroY - 0.25f * scalePx });
    EXPECT_EQ (display.getTooltip(), utf8 ("4.00 kHz · 1.5 dB · Doppelklick: Band setzen")) << "no plus sign";

    move ({ 820.0f, 100.0f }); // gain labels
    EXPECT_EQ (display.getTooltip(), juce::String());

    move (display.handlePosition (3));
    display.mouseExit (mouseEvent (display, { 900.0f, 0.0f }, { 900.0f, 0.0f }, {}));
    EXPECT_EQ (display.getHoverBand(), -1);
}

TEST_F (EqDisplayTest, TinyDisplaysIgnoreThePointer)
{
    useBand (0, eqBell, 1000.0f);
    display.selectBand (0);
    GestureLog freqLog (parameter (0, "freq")), usedLog (parameter (1, "used"));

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
