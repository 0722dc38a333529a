/*
 * Tests the gate, compressor and transient panels: knob texts and gestures, transfer curves, input
 * markers, captions, layout, painting, the transient example picture, the editor's handling of a
 * hidden panel, screenshots and the change detection of each panel's tick. A fixture owns one
 * processor and the analyzer data built from it, and every panel is made through Open, which
 * exposes the knob row and the graph. Values reach the processor either as a typed knob gesture or
 * directly through setPlain or the raw atomics. Derived state such as the example curves and graph
 * inputs changes only when the test calls timerTick, so each test ticks before it reads them.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "CheckedGraphics.h"
#include "GestureLog.h"
#include "ScreenshotHarness.h"
#include "dsp/TransientShaper.h"
#include "editor/MorvEditor.h"
#include "editor/Palette.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/panels/DynamicsPanels.h"
#include "editor/panels/SaturationPanel.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace
{
// The expected labels and tooltips contain non-ASCII characters, so the literals are read as UTF-8
// rather than converted as plain ASCII.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Reads the plain, unnormalised value that the state tree holds, for example -33.3 for a threshold
// typed as -33.3 dB.
float raw (const MorvProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Sets the plain value by converting it through the parameter's own range to 0..1. No gesture is
// sent, unlike type below.
void setPlain (MorvProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A value typed into a knob: one gesture through the slider and its attachment.
void type (ui::Knob& knob, double value)
{
    // The scoped drag notification brackets the change with a drag start and end, which the
    // attachment turns into a begin and end gesture, so GestureLog sees one complete gesture.
    const juce::Slider::ScopedDragNotification gesture (knob.slider);
    // A synchronous notification makes the attachment update the parameter before this returns, so
    // a test can read the raw value on the very next line.
    knob.slider.setValue (value, juce::sendNotificationSync);
}

// Reaches the protected parts of the knob panels that a user sees: the knob row and the graph.
template <typename Panel>
struct Open : Panel
{
    using Panel::Panel;
    using Panel::graph;
    using Panel::knobs;

    // Types a value into the knob of a parameter; knobIds names the knobs in row order, which
    // the first test checks.
    void turn (const char* parameterId, double value)
    {
        // The index into knobIds is also the index into knobs. An id that is not listed is
        // ignored, so turning an unknown id changes nothing.
        for (size_t i = 0; i < knobIds.size(); ++i)
            if (knobIds[i] == parameterId)
                type (*knobs[i], value);
    }

    // Filled by the fixture's open(). It stays empty for SaturationPanel, where turn has no
    // effect.
    std::vector<juce::String> knobIds;
};

// The analyzer is declared after the processor because it is built from it, and members are
// constructed in declaration order.
struct DynamicsPanelTest : ::testing::Test
{
    MorvProcessor processor;
    ui::AnalyzerData analyzer { processor };

    template <typename Panel>
    std::unique_ptr<Open<Panel>> open (std::initializer_list<const char*> ids)
    {
        auto panel = std::make_unique<Open<Panel>> (processor, analyzer);
        for (auto* id : ids)
            panel->knobIds.push_back (id);
        // The threshold-line positions in the painting test assume this size.
        panel->setSize (856, 574);
        return panel;
    }

    std::unique_ptr<Open<GatePanel>> openGate()
    {
        // The ids are listed in knob row order, which KnobsShowTheirTextsAndMoveTheirParameters
        // checks label by label.
        return open<GatePanel> ({ "gate_thresh", "gate_range", "gate_attack", "gate_hold", "gate_release" });
    }

    std::unique_ptr<Open<CompPanel>> openComp()
    {
        return open<CompPanel> ({ "comp_thresh", "comp_ratio", "comp_knee", "comp_attack", "comp_release",
                                  "comp_makeup", "comp_mix", "comp_sc" });
    }

    std::unique_ptr<Open<TransientPanel>> openTransient()
    {
        return open<TransientPanel> ({ "trans_attack", "trans_sustain" });
    }
};

// The example hit as the user would describe it, computed here from its definition.
double exampleHit (int sample)
{
    // Time in seconds at an 8000 Hz rate, with the hit starting at sample 400 (0.05 s). For
    // example, sample 440 gives t = 0.005.
    const double t = (sample - 400) / 8000.0;
    if (t < 0.0)
        return 0.0;
    // At half amplitude, three quarters of the hit decay with a 30 ms time constant and a quarter
    // decay as exp(-4t). A 1.5 ms rise multiplies both, so the value is exactly 0 at t = 0.
    return 0.5 * (0.75 * std::exp (-t / 0.03) + 0.25 * std::exp (-4.0 * t)) * (1.0 - std::exp (-t / 0.0015));
}

// The loudest point of a curve. Callers pass the 320-point example curves.
float maxOf (const std::vector<float>& v) { return *std::max_element (v.begin(), v.end()); }
} // namespace

//==============================================================================
TEST_F (DynamicsPanelTest, KnobsShowTheirTextsAndMoveTheirParameters)
{
    struct Knob
    {
        const char* id;
        const char* label;
        const char* tooltip;
        double value;
    };

    auto check = [this] (auto& panel, const std::vector<Knob>& expected)
    {
        // An ASSERT inside the lambda only returns from the lambda, so a wrong knob count skips
        // that panel while the next panel is still checked.
        ASSERT_EQ (panel.knobs.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (expected[i].id);
            auto& knob = *panel.knobs[i];
            EXPECT_EQ (knob.label.getText(), utf8 (expected[i].label));
            EXPECT_EQ (knob.slider.getTooltip(), utf8 (expected[i].tooltip));

            // The log is attached before the value is typed, so it records that knob's whole
            // gesture.
            GestureLog log (*processor.parameters.getParameter (expected[i].id));
            type (knob, expected[i].value);
            // The tolerance covers the round trip through the parameter's 0..1 range.
            EXPECT_NEAR (raw (processor, expected[i].id), expected[i].value, 0.01);
            EXPECT_FALSE (log.events.empty());
            EXPECT_TRUE (log.followsGestureRule());
        }
    };

    // Each panel is a temporary that lives until the end of this statement. The processor is
    // shared, so the typed values persist into later checks.
    check (*openGate(), { { "gate_thresh", "Schwelle", "Unter diesem Pegel schließt das Gate", -33.3 },
                          { "gate_range", "Bereich", "So weit wird abgesenkt, wenn das Gate zu ist (wenig dB = sanfter Expander)", 12.0 },
                          { "gate_attack", "Attack", "Wie schnell das Gate öffnet", 4.0 },
                          { "gate_hold", "Hold", "Mindestzeit, die das Gate offen bleibt", 100.0 },
                          { "gate_release", "Release", "Wie schnell das Gate schließt", 300.0 } });
    check (*openComp(), { { "comp_thresh", "Schwelle", "Ab diesem Pegel wird komprimiert", -24.5 },
                          { "comp_ratio", "Ratio", "Verhältnis oberhalb der Schwelle", 8.0 },
                          { "comp_knee", "Knie", "Weicher Übergang um die Schwelle", 2.0 },
                          { "comp_attack", "Attack", "Wie schnell der Kompressor zugreift. Länger lässt Anschläge durch", 25.0 },
                          { "comp_release", "Release", "Wie schnell er wieder loslässt", 400.0 },
                          { "comp_makeup", "Aufholen", "Pegel nach der Kompression anheben", 3.5 },
                          { "comp_mix", "Mix", "Parallelkompression: Anteil des komprimierten Signals", 60.0 },
                          { "comp_sc", "SC-Hochpass", "Bässe im Regelsignal ausblenden, damit sie nicht alles herunterdrücken", 150.0 } });
    check (*openTransient(), { { "trans_attack", "Anschlag", "Positiv: Anschläge betonen (mehr Punch). Negativ: weicher", 40.0 },
                               { "trans_sustain", "Ausklang", "Positiv: mehr Raum und Ausklang. Negativ: trockener, kürzer", -25.0 } });
}

//==============================================================================
TEST_F (DynamicsPanelTest, GateCurveIsAStepAtTheThreshold)
{
    auto panel = openGate();
    panel->turn ("gate_thresh", -40.0);
    panel->turn ("gate_range", 12.0);

    const auto curve = panel->transferCurve();
    // With the threshold at -40 and a range of 12, levels at or above -40 pass unchanged and
    // anything below drops by the full 12 dB: -40.01 becomes -52.01 and -70 becomes -82.
    EXPECT_FLOAT_EQ (curve (-40.0f), -40.0f) << "at the threshold the gate is open";
    EXPECT_FLOAT_EQ (curve (-40.01f), -52.01f) << "just below it the range applies in full";
    EXPECT_FLOAT_EQ (curve (-12.0f), -12.0f);
    EXPECT_FLOAT_EQ (curve (-70.0f), -82.0f);

    panel->turn ("gate_range", 0.0);
    EXPECT_FLOAT_EQ (panel->transferCurve() (-70.0f), -70.0f) << "no range: the curve is the unity line";
}

TEST_F (DynamicsPanelTest, CompressorCurveFollowsThresholdRatioKneeAndMakeupOnly)
{
    auto panel = openComp();
    panel->turn ("comp_thresh", -20.0);
    panel->turn ("comp_ratio", 4.0);
    panel->turn ("comp_knee", 0.0);
    panel->turn ("comp_makeup", 2.0);

    // Hard knee: 4 dB in above the threshold give 1 dB out, and make-up lifts everything.
    const auto hard = panel->transferCurve();
    // Below the threshold only make-up applies: -40 + 2 = -38. At 0 dB the input is 20 dB over,
    // which a ratio of 4 turns into 5 dB, so the output is -15 + 2 = -13.
    EXPECT_NEAR (hard (-40.0f), -38.0f, 1.0e-4f);
    EXPECT_NEAR (hard (-20.0f), -18.0f, 1.0e-4f);
    EXPECT_NEAR (hard (0.0f), -15.0f + 2.0f, 1.0e-4f);

    // A 12 dB soft knee takes (1/R - 1)·W/8 at the threshold and meets the straight lines at
    // its ends.
    panel->turn ("comp_knee", 12.0);
    const auto soft = panel->transferCurve();
    // The 12 dB knee spans -26 to -14. At the threshold the offset is (0.25 - 1) · 12 / 8 =
    // -1.125, so -20 - 1.125 + 2 = -19.125.
    EXPECT_NEAR (soft (-20.0f), -20.0f + (0.25f - 1.0f) * 12.0f / 8.0f + 2.0f, 1.0e-3f);
    EXPECT_NEAR (soft (-26.0f), -24.0f, 1.0e-3f);
    // At the upper end, 6 dB over at a ratio of 4 gives 1.5 dB, so the output is -20 + 1.5 + 2 =
    // -16.5.
    EXPECT_NEAR (soft (-14.0f), -20.0f + 1.5f + 2.0f, 1.0e-3f);

    panel->turn ("comp_mix", 30.0);
    panel->turn ("comp_sc", 300.0);
    const auto unchanged = panel->transferCurve();
    // Mix and the side-chain high-pass must leave the curve bit for bit the same at all 21 points
    // from -60 to 0, because the comparison is exact.
    for (float x = -60.0f; x <= 0.0f; x += 3.0f)
        EXPECT_EQ (unchanged (x), soft (x)) << x;
}

TEST_F (DynamicsPanelTest, InputMarkerOnlyWhileTheModuleRuns)
{
    auto gate = openGate();
    auto comp = openComp();
    // The published levels are written straight into the processor. The gate shows
    // inputChunkPeakDb and the compressor shows compInputPeakDb.
    processor.inputChunkPeakDb = -17.0f;
    processor.compInputPeakDb = -9.0f;

    struct Case
    {
        const char* switchId;
        std::function<float()> shown;
        float published;
    };
    const Case cases[] = {
        { "gate_on", [&] { return gate->shownInputDb(); }, -17.0f },
        { "comp_on", [&] { return comp->shownInputDb(); }, -9.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.switchId);
        setPlain (processor, c.switchId, 1.0f);
        EXPECT_EQ (c.shown(), c.published);
        setPlain (processor, c.switchId, 0.0f);
        // Once the module's switch is off, the marker falls to the -120 floor even though a level
        // is still published.
        EXPECT_EQ (c.shown(), -120.0f) << "the last published level is not shown once the module is off";
    }
}

TEST_F (DynamicsPanelTest, Captions)
{
    auto gate = openGate();
    const std::pair<float, const char*> gateCases[] = {
        { 0.0f, "Gate offen" }, { -1.0f, "Gate offen" }, { -1.01f, "Gate zu" }, { -80.0f, "Gate zu" },
    };
    // The boundary is -1 dB: at -1 the gate still counts as open, and at -1.01 it counts as
    // closed.
    for (const auto& [gain, text] : gateCases)
    {
        processor.gateGainDb = gain;
        EXPECT_EQ (gate->caption(), text) << gain;
    }

    auto comp = openComp();
    struct CompCase
    {
        float ratio, thresh;
        const char* text;
    };
    // Ratios show one decimal, so 9.99 rounds to 10.0 and keeps it, while 20 has none. The
    // threshold always shows one decimal.
    const CompCase compCases[] = {
        { 3.0f, -18.0f, "3.0:1 ab -18.0 dB" }, { 1.0f, 0.0f, "1.0:1 ab 0.0 dB" },
        { 9.99f, -24.5f, "10.0:1 ab -24.5 dB" }, { 12.5f, -60.0f, "12.5:1 ab -60.0 dB" },
        { 20.0f, -6.0f, "20:1 ab -6.0 dB" },
    };
    for (const auto& c : compCases)
    {
        // The ratio is set before the threshold, and both are set without a gesture.
        setPlain (processor, "comp_ratio", c.ratio);
        setPlain (processor, "comp_thresh", c.thresh);
        EXPECT_EQ (comp->caption(), c.text) << c.ratio;
    }

    // A ratio of exactly 10 drops the decimal.
    processor.parameters.getRawParameterValue ("comp_ratio")->store (10.0f);
    EXPECT_EQ (comp->caption(), "10:1 ab -6.0 dB");
}

//==============================================================================
TEST (DynamicsPanelLayout, SideAndPlotAreas)
{
    using R = juce::Rectangle<float>;
    // The transfer plot starts 30 px in from the design area (44) and is 302 px tall. The side
    // text starts 30 px after the plot (316 + 30 = 346) and ends 20 px before the level bar (782).
    // The 40 px level bar ends at the right edge (842) and spans the plot's vertical extent, 44 to
    // 316.
    const R design (14, 14, 828, 332);

    const auto transfer = layoutTransferGraph (design);
    EXPECT_EQ (transfer.plot, R (44, 14, 272, 302));
    EXPECT_EQ (transfer.side.textArea, R (346, 14, 436, 332));
    EXPECT_EQ (transfer.side.levelBar, R (802, 44, 40, 272));

    const auto examplePlot = TransientPanel::examplePlotArea (design);
    // The example plot takes 0.62 of the width: 0.62 · 828 = 513.36.
    EXPECT_FLOAT_EQ (examplePlot.getWidth(), 513.36f);
    EXPECT_EQ (examplePlot.withWidth (0), R (14, 14, 0, 312));
    const auto exampleSide = layoutBesidePicture (design, examplePlot.getWidth());
    // The text starts 30 px after the picture (14 + 513.36 + 30 = 557.36) and again stops 20 px
    // short of the level bar: 802 - 20 - 557.36 = 224.64.
    EXPECT_FLOAT_EQ (exampleSide.textArea.getX(), 557.36f);
    EXPECT_NEAR (exampleSide.textArea.getWidth(), 224.64f, 1.0e-3f);
    EXPECT_EQ (exampleSide.levelBar, R (802, 44, 40, 272));

    // Inner areas too small for their contents give empty areas, never negative sizes.
    for (const auto inner : { R (14, 14, 0, 0), R (14, 14, 60, 20), R (14, 14, 900, 40), R (14, 14, 40, 332) })
    {
        SCOPED_TRACE (inner.toString());
        const auto t = layoutTransferGraph (inner);
        for (const auto& area : { t.plot, t.side.levelBar, t.side.textArea, TransientPanel::examplePlotArea (inner),
                                  layoutBesidePicture (inner, 0.62f * inner.getWidth()).textArea })
        {
            EXPECT_GE (area.getWidth(), 0.0f);
            EXPECT_GE (area.getHeight(), 0.0f);
        }
        // Even when cramped, the level bar must not reach past the inner area's right edge.
        EXPECT_LE (t.side.levelBar.getRight(), inner.getRight());
    }
}

TEST_F (DynamicsPanelTest, GraphsPaintCleanlyAtAnySizeAndMarkTheThreshold)
{
    auto gate = openGate();
    auto comp = openComp();
    auto transient = openTransient();
    gate->turn ("gate_thresh", -30.0);
    comp->turn ("comp_thresh", -12.0);
    transient->turn ("trans_attack", 100.0);
    // The tick builds the transient example, so its graph has curves to paint.
    transient->timerTick();

    // The orange threshold line of the transfer plot at design size: x = 44 + (t + 60) / 60 · 272.
    auto thresholdLineX = [] (GraphDisplay& graph)
    {
        juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        CheckedRenderer renderer (image);
        juce::Graphics g (renderer);
        graph.paint (g);
        for (const auto& r : renderer.filledRects)
            if (r.colour == palette::orange.withAlpha ((juce::uint8) 0x80) && r.area.getWidth() == 1.0f)
                return r.area.getX();
        return -1.0f;
    };
    // A gate threshold of -30 gives 30 / 60 · 272 = 136, so the line is at x = 180. The
    // compressor's -12 gives 48 / 60 · 272 = 217.6, so x = 261.6.
    EXPECT_FLOAT_EQ (thresholdLineX (gate->graph), 44.0f + 30.0f / 60.0f * 272.0f);
    EXPECT_FLOAT_EQ (thresholdLineX (comp->graph), 44.0f + 48.0f / 60.0f * 272.0f);

    // The sizes cover the design size, 1 × 1, very narrow, short and very wide.
    for (auto size : { juce::Point<int> (856, 574), juce::Point<int> (1, 1), juce::Point<int> (40, 574),
                       juce::Point<int> (856, 380), juce::Point<int> (2000, 420) })
    {
        // The cast to the common KnobPanel base lets one loop resize and paint all three panels.
        for (KnobPanel* panel : { (KnobPanel*) gate.get(), (KnobPanel*) comp.get(), (KnobPanel*) transient.get() })
        {
            SCOPED_TRACE (size.toString());
            panel->setSize (size.x, size.y);
            EXPECT_EQ (nonFiniteWhenPainted (*panel), 0);
        }
    }
}

//==============================================================================
TEST_F (DynamicsPanelTest, ExampleHitGoesInUnchanged)
{
    auto panel = openTransient();
    panel->timerTick();

    const auto& before = panel->getBeforeCurve();
    // There are 320 points, one for every 10th sample of 3200 samples at 8 kHz, which is 0.4 s.
    ASSERT_EQ (before.size(), 320u);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_NEAR (before[i], exampleHit ((int) i * 10), 1.0e-7) << i;

    // Points 0 to 40 cover samples 0 to 400. Sample 400 is where t = 0, and the rise factor makes
    // it 0.
    for (size_t i = 0; i <= 40; ++i)
        EXPECT_EQ (before[i], 0.0f) << "silence and the hit's first sample";

    // The hit peaks about 5 ms after its start at about -7.4 dB.
    const auto peak = std::max_element (before.begin(), before.end());
    // Point 44 is sample 440, which is 40 samples, or 5 ms, after the start at 8 kHz.
    EXPECT_EQ (peak - before.begin(), 44);
    EXPECT_NEAR (20.0 * std::log10 (*peak), -7.4, 0.1);
}

TEST_F (DynamicsPanelTest, ExampleAfterCurveIsTheShapedHit)
{
    struct Case
    {
        double attack, sustain;
        int peakChange, tailChange; // sign of the change at the peak and 0.3 s into the hit; 0: not checked
    };
    const Case cases[] = {
        { 0.0, 0.0, 0, 0 },    { 100.0, 0.0, 1, 0 },  { -100.0, 0.0, -1, 0 },
        { 0.0, 100.0, 0, 1 },  { 0.0, -100.0, 0, -1 }, { 50.0, -30.0, 1, -1 },
    };

    // One panel serves every case. Both amounts are typed each time, so nothing carries over from
    // the previous case.
    auto panel = openTransient();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attack) + " / " + juce::String (c.sustain));
        panel->turn ("trans_attack", c.attack);
        panel->turn ("trans_sustain", c.sustain);
        panel->timerTick();

        // A shaper of our own at the example's rate, fed the hit as a mono signal.
        std::vector<float> hit (3200);
        for (int i = 0; i < 3200; ++i)
            hit[(size_t) i] = (float) exampleHit (i);
        TransientShaper shaper;
        shaper.prepare (8000.0);
        // Amounts are converted from percent to -1..1. A null second channel makes the shaper
        // process 3200 samples as mono at the example's 8000 Hz.
        shaper.process (hit.data(), nullptr, 3200, (float) c.attack / 100.0f, (float) c.sustain / 100.0f);

        const auto& before = panel->getBeforeCurve();
        const auto& after = panel->getAfterCurve();
        ASSERT_EQ (after.size(), 320u);
        for (size_t i = 0; i < after.size(); ++i)
            ASSERT_NEAR (after[i], hit[i * 10], 1.0e-6f) << i;

        // The picture shows what the amounts promise: a louder or softer attack, a longer or
        // shorter tail.
        const size_t tail = 40 + 240; // 0.3 s after the hit starts
        // The expected changes must exceed a 10% margin in either direction, so a barely visible
        // change fails.
        if (c.peakChange > 0)
            EXPECT_GT (maxOf (after), maxOf (before) * 1.1f);
        if (c.peakChange < 0)
            EXPECT_LT (maxOf (after), maxOf (before) * 0.9f);
        if (c.tailChange > 0)
            EXPECT_GT (after[tail], before[tail] * 1.1f);
        if (c.tailChange < 0)
            EXPECT_LT (after[tail], before[tail] * 0.9f);

        if (c.attack == 0.0 && c.sustain == 0.0)
            EXPECT_EQ (after, before) << "no amounts: both curves coincide";
    }
}

TEST_F (DynamicsPanelTest, ExampleRebuildsOnlyWhenAnAmountMoves)
{
    auto panel = openTransient();
    EXPECT_EQ (panel->getBeforeCurve().size(), 320u) << "built before the first tick";
    EXPECT_EQ (panel->getAfterCurve().size(), 320u);
    // Before any tick, the stored attack is a value above 1000 that no amount reaches, so the
    // first tick always differs and rebuilds.
    EXPECT_GT (panel->getExampleAttack(), 1000.0f) << "no tick yet: the first one must rebuild";

    panel->timerTick();
    EXPECT_EQ (panel->getExampleAttack(), 0.0f);
    EXPECT_EQ (panel->getExampleSustain(), 0.0f);

    // Moves within 0.001 keep the example; anything larger rebuilds it.
    auto& attack = *processor.parameters.getRawParameterValue ("trans_attack");
    auto& sustain = *processor.parameters.getRawParameterValue ("trans_sustain");
    // Writing the raw atomics skips the parameter and its listeners, and the tick reads these
    // values directly. 0.0005 and -0.0009 lie within 0.001 of the stored zeros, so nothing is
    // rebuilt.
    attack = 0.0005f;
    sustain = -0.0009f;
    panel->timerTick();
    EXPECT_EQ (panel->getExampleAttack(), 0.0f);
    EXPECT_EQ (panel->getExampleSustain(), 0.0f);

    // Sustain now moves by 0.002, so the tick rebuilds from both current values, including the
    // attack of 0.0005 that alone did not trigger a rebuild.
    sustain = -0.002f;
    panel->timerTick();
    EXPECT_EQ (panel->getExampleAttack(), 0.0005f);
    EXPECT_EQ (panel->getExampleSustain(), -0.002f);

    // This is a copy, because getAfterCurve returns a reference into the panel that a rebuild
    // would overwrite.
    const auto previous = panel->getAfterCurve();
    panel->turn ("trans_attack", 80.0);
    // A typed knob value alone does not touch the example. Only the next tick rebuilds it.
    EXPECT_EQ (panel->getAfterCurve(), previous) << "nothing changes between ticks";
    panel->timerTick();
    EXPECT_EQ (panel->getExampleAttack(), 80.0f);
    EXPECT_GT (maxOf (panel->getAfterCurve()), maxOf (previous));
}

TEST_F (DynamicsPanelTest, CurvePathSpansThePlotFromMinus48ToPlus6Decibels)
{
    // 108 px for the 54 dB span from -48 to +6 gives 2 px per dB, with y = 128 - (dB + 48) · 2.
    // Unity (0 dB) is at 32, and -24 dB is at 80. 2.0 (+6.02 dB) is clamped to 20. Zero, 1e-5
    // (-100 dB) and -0.5 all land on the bottom edge at 128.
    const juce::Rectangle<float> plot (10, 20, 300, 108); // 2 px per dB
    const std::vector<float> values = { 0.0f, 1.0f, 2.0f, std::pow (10.0f, -24.0f / 20.0f), 1.0e-5f, -0.5f };
    const float expectedY[] = { 128, 32, 20, 80, 128, 128 };

    const auto path = TransientPanel::curvePath (values, plot);
    std::vector<juce::Point<float>> points;
    // Closing elements carry no point and are skipped, so only line and start points are
    // collected.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType != juce::Path::Iterator::closePath)
            points.push_back ({ it.x1, it.y1 });

    // The path opens at the bottom left and ends at the bottom right, so there are two points
    // beyond the values and the area under the curve can be closed.
    ASSERT_EQ (points.size(), values.size() + 2);
    EXPECT_EQ (points.front(), plot.getBottomLeft());
    EXPECT_EQ (points.back(), plot.getBottomRight());
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Six values over 300 px are spread 300 / 5 = 60 px apart.
        EXPECT_FLOAT_EQ (points[i + 1].x, 10.0f + 60.0f * (float) i) << i;
        EXPECT_NEAR (points[i + 1].y, expectedY[i], 1.0e-3f) << i;
    }

    EXPECT_TRUE (TransientPanel::curvePath ({}, plot).isEmpty());
    EXPECT_EQ (TransientPanel::curvePath ({ 1.0f }, plot).getBounds().getX(), 10.0f) << "one point: at the left edge";
}

//==============================================================================
TEST_F (DynamicsPanelTest, EditorShowsThePanelsAndTheExampleCatchesUpWhenShown)
{
    MorvEditor editor (processor);
    // With the editor's own timer stopped, the panels tick only on the explicit timerCallback
    // calls below.
    editor.stopTimer();
    EXPECT_NE (dynamic_cast<GatePanel*> (&editor.getPanel (moduleGate)), nullptr);
    EXPECT_NE (dynamic_cast<CompPanel*> (&editor.getPanel (moduleComp)), nullptr);
    auto* transient = dynamic_cast<TransientPanel*> (&editor.getPanel (moduleTrans));
    ASSERT_NE (transient, nullptr);

    editor.selectModule (moduleGate);
    setPlain (processor, "trans_sustain", 70.0f);
    editor.timerCallback();
    // While the gate panel is selected the transient panel is hidden, and the editor's tick leaves
    // its example as it was.
    EXPECT_NE (transient->getExampleSustain(), 70.0f) << "hidden: the example waits";

    editor.selectModule (moduleTrans);
    // Selecting the module brings the example up to date before the panel is shown, with no tick
    // in between.
    EXPECT_EQ (transient->getExampleSustain(), 70.0f) << "caught up before it is shown";
}

TEST_F (DynamicsPanelTest, Screenshots)
{
    // The look and feel outlives every panel that uses it. Each panel drops it before it is
    // destroyed.
    TalvikLookAndFeel laf;

    // Both modules are on and levels are published, so each picture shows its markers, gain
    // reduction and transient gain.
    setPlain (processor, "gate_on", 1.0f);
    setPlain (processor, "comp_on", 1.0f);
    setPlain (processor, "gate_thresh", -42.0f);
    setPlain (processor, "gate_range", 24.0f);
    setPlain (processor, "comp_ratio", 4.0f);
    setPlain (processor, "comp_thresh", -24.0f);
    setPlain (processor, "comp_makeup", 3.0f);
    setPlain (processor, "trans_attack", 60.0f);
    setPlain (processor, "trans_sustain", -40.0f);
    processor.inputChunkPeakDb = -50.0f;
    processor.gateGainDb = -17.5f;
    processor.compInputPeakDb = -12.0f;
    processor.compGainReductionDb = -6.2f;
    processor.transientGainDb = 4.5f;

    auto shoot = [&laf] (KnobPanel& panel, const char* name)
    {
        panel.setLookAndFeel (&laf);
        // The tick builds the graph state and the example before the panel is rendered.
        panel.timerTick();
        const auto picture = screenshots::render (panel);
        panel.setLookAndFeel (nullptr);
        EXPECT_TRUE (screenshots::matchesReference (picture, name)) << name;
    };

    shoot (*openGate(), "gate_panel");
    shoot (*openComp(), "comp_panel");
    shoot (*openTransient(), "transient_panel");
}

// A tick skips building a knob panel's graph key and live parts while its inputs stay put, so every
// change that moves the key or a live part must move an input too.
TEST_F (DynamicsPanelTest, GraphInputsMoveWheneverTheGraphDoes)
{
    auto gate = openGate();
    auto comp = openComp();
    auto transient = openTransient();
    // The saturation panel has no knob ids, so its cases change values with setPlain instead.
    auto saturation = open<SaturationPanel> ({});

    struct Snapshot
    {
        KnobPanel::GraphInputs inputs {};
        std::string picture;
    };

    // Ticks the panel, then records its graph inputs, which must be available, along with a
    // picture string made of the graph's layer key and each live part's state joined by '|'.
    auto snapshot = [] (auto& panel)
    {
        panel.timerTick();
        Snapshot s;
        EXPECT_TRUE (panel.graphInputs (s.inputs));
        s.picture = panel.graph.layerKey();
        for (const auto& part : panel.liveParts())
            s.picture += "|" + part.state;
        return s;
    };

    struct Case
    {
        const char* what;
        std::function<Snapshot()> take;
        std::function<void()> change;
    };
    auto ofGate = [&] { return snapshot (*gate); };
    auto ofComp = [&] { return snapshot (*comp); };
    auto ofTransient = [&] { return snapshot (*transient); };
    auto ofSaturation = [&] { return snapshot (*saturation); };
    // Returns a closure that sets one parameter. The id and value are captured by copy, so it can
    // run after set returns.
    auto set = [this] (const char* id, float value) { return [=] { setPlain (processor, id, value); }; };

    // Nonzero published levels make switching a module on visibly move its input marker.
    processor.inputChunkPeakDb = -17.0f;
    processor.compInputPeakDb = -9.0f;

    const Case cases[] = {
        { "gate threshold", ofGate, set ("gate_thresh", -20.0f) },
        { "gate range", ofGate, set ("gate_range", 12.0f) },
        { "gate switch", ofGate, set ("gate_on", 1.0f) },
        { "gate input", ofGate, [this] { processor.inputChunkPeakDb = -30.0f; } },
        { "gate gain", ofGate, [this] { processor.gateGainDb = -10.0f; } },
        { "compressor threshold", ofComp, set ("comp_thresh", -30.0f) },
        { "compressor ratio", ofComp, set ("comp_ratio", 8.0f) },
        { "compressor knee", ofComp, set ("comp_knee", 12.0f) },
        { "compressor make-up", ofComp, set ("comp_makeup", 6.0f) },
        { "compressor switch", ofComp, set ("comp_on", 1.0f) },
        { "compressor input", ofComp, [this] { processor.compInputPeakDb = -20.0f; } },
        { "gain reduction", ofComp, [this] { processor.compGainReductionDb = -6.0f; } },
        { "transient attack", ofTransient, set ("trans_attack", 50.0f) },
        { "transient sustain", ofTransient, set ("trans_sustain", -40.0f) },
        { "transient gain", ofTransient, [this] { processor.transientGainDb = 4.0f; } },
        { "saturation drive", ofSaturation, set ("sat_drive", 24.0f) },
        { "saturation mix", ofSaturation, set ("sat_mix", 40.0f) },
        { "saturation mode", ofSaturation, set ("sat_mode", 3.0f) },
    };

    // All cases run in order on the same panels, so each change must differ from the state the
    // earlier cases left behind.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = c.take();
        c.change();
        const auto after = c.take();
        EXPECT_NE (after.picture, before.picture) << "the change shows in the graph";
        // If the picture changed but the inputs did not, a tick would keep the stale picture.
        EXPECT_NE (after.inputs, before.inputs) << "a tick would not notice it";
    }
}
