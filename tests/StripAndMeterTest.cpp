/*
 * Tests the editor's module strip and meter column, each built on a live MorvProcessor at the size
 * the editor gives it. The strip tests drive it with synthetic mouse presses and moves. They read
 * back cell geometry, tooltips, state texts, repaint requests and the gesture events that
 * GestureLog records on the switch parameters. The meter tests write the processor's published
 * peak and loudness readings and call updateLevels once per tick. They then check bar levels, held
 * peaks, hold counters, drawn colours and whether a repaint is asked for. Parameters are set from
 * plain values through setPlain, so every change goes through the host-notifying path.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "RegistryTestSupport.h"
#include "CheckedGraphics.h"
#include "GestureLog.h"
#include "SyntheticMouse.h"
#include "editor/UiHelpers.h"
#include "editor/ui/MeterPanel.h"
#include "editor/ui/ModuleStrip.h"
#include "processor/MorvProcessor.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    using Events = GestureEvents;

    // Expected texts with umlauts or a dash are written as UTF-8 literals; converting them here
    // makes the comparison match characters, not raw bytes.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Maps a plain value (dB, index, 0 or 1) into 0..1 with the parameter's own range; the id must
    // name an existing parameter, since the result of getParameter is used without a check.
    void setPlain (MorvProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // A plain value below the range ends at the range's floor: out_gain set to -119 is shown
        // by the strip as -48.0 dB.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The strip at the size the editor gives it.
    struct StripFixture : ::testing::Test
    {
        // 1068 × 50 gives eight cells of 126.5 px with 8 px gaps, the figures the geometry test
        // checks.
        StripFixture() { strip.setSize (1068, 50); }

        // Only a mouseDown is sent, with no drag or release, so a switch has to complete its whole
        // gesture on the press itself.
        void press (juce::Point<float> position) { strip.mouseDown (mouseEventAt (strip, position)); }

        juce::String tooltipAt (juce::Point<float> position)
        {
            // A move with the same start and current position points the strip at what lies under
            // the pointer; its tooltip is read back at once.
            strip.mouseMove (mouseEvent (strip, position, position, {}));
            return strip.getTooltip();
        }

        // Declared before the strip, so it is constructed first and destroyed last; the strip is
        // given its address.
        MorvProcessor processor;
        ui::ModuleStrip strip { &processor };
    };

    struct MeterFixture : ::testing::Test
    {
        // The column's size in the editor; the knob, meter and loudness areas below follow from
        // it.
        MeterFixture() { meter.setSize (204, 574); }

        MorvProcessor processor;
        ui::MeterPanel meter { processor };
    };
}

//==============================================================================
TEST_F (StripFixture, CellsPowerBoxesAndHitAreasAtTheEditorsSize)
{
    // (1068 - 7 gaps of 8) / 8 = 126.5
    EXPECT_EQ (strip.cellBounds (0), juce::Rectangle<float> (0.0f, 0.0f, 126.5f, 50.0f));
    // The second cell starts after one cell and one gap: 126.5 + 8 = 134.5.
    EXPECT_EQ (strip.cellBounds (1), juce::Rectangle<float> (134.5f, 0.0f, 126.5f, 50.0f));
    // Eight cells and seven gaps fill the width exactly: 8 × 126.5 + 7 × 8 = 1068.
    EXPECT_FLOAT_EQ (strip.cellBounds (7).getRight(), 1068.0f);
    // The 16 × 16 box sits 9 px into the cell (134.5 + 9 = 143.5) and is centred in height: (50 -
    // 16) / 2 = 17.
    EXPECT_EQ (strip.powerBox (1), juce::Rectangle<float> (143.5f, 17.0f, 16.0f, 16.0f));
    // The hit area grows the box by 5 px on every side: 143.5 - 5 = 138.5 and 16 + 10 = 26.
    EXPECT_EQ (strip.powerHitArea (1), juce::Rectangle<float> (138.5f, 12.0f, 26.0f, 26.0f));
}

TEST_F (StripFixture, PowerSwitchIsOneGestureAndCellClickSelects)
{
    // Records the begin, value and end calls on eq_on, so the test sees the order of the gesture
    // and not just the result.
    GestureLog eqSwitch (*processor.parameters.getParameter ("eq_on"));
    std::vector<int> selected;
    strip.onSelect = [&] (int cell) { selected.push_back (cell); };
    // A selection made beforehand shows whether a press in the hit area leaves it alone.
    strip.setSelectedCell (3);

    const auto box = strip.powerBox (1);
    const float y = box.getCentreY();

    // 3 px left of the box is inside the hit area: a switch, not a selection.
    press ({ box.getX() - 3.0f, y });
    // EQ starts on, so the first press switches it off as one full gesture with the value 0.
    EXPECT_EQ (eqSwitch.events, (Events { "begin", "value 0.00", "end" }));
    EXPECT_FALSE (processor.isModuleOn (moduleEq));
    EXPECT_EQ (strip.getSelectedCell(), 3);
    EXPECT_TRUE (selected.empty());

    press ({ box.getCentreX(), y });
    // A second press on the box centre switches it back on as a second full gesture.
    EXPECT_EQ (eqSwitch.events, (Events { "begin", "value 0.00", "end", "begin", "value 1.00", "end" }));
    EXPECT_TRUE (processor.isModuleOn (moduleEq));

    // 6 px left of the box is outside it: the cell is selected, nothing is switched.
    eqSwitch.events.clear();
    // 6 px lies beyond the 5 px margin of the hit area.
    press ({ box.getX() - 6.0f, y });
    EXPECT_TRUE (eqSwitch.events.empty());
    EXPECT_EQ (strip.getSelectedCell(), 1);
    EXPECT_EQ (selected, (std::vector<int> { 1 }));

    // Output and mix have no switch: the same spot selects them.
    press ({ strip.cellBounds (moduleOutput).getX() + 15.0f, y });
    // x + 15 lies where a power box would be (cell x + 9 to + 25), so these presses select only
    // because these two cells have no switch.
    press ({ strip.cellBounds (moduleMix).getX() + 15.0f, y });
    EXPECT_EQ (selected, (std::vector<int> { 1, moduleOutput, moduleMix }));

    // A click in the gap between two cells does nothing.
    press ({ strip.cellBounds (2).getRight() + 4.0f, y });
    // The gap press neither calls onSelect nor moves the selection left by the mix press.
    EXPECT_EQ (selected.size(), 3u);
    EXPECT_EQ (strip.getSelectedCell(), moduleMix);
}

TEST_F (StripFixture, EverySwitchedModuleTogglesItsOwnParameter)
{
    // Each module that carries a power box gets its switch id from moduleSwitchId.
    for (int module = 0; module < kNumSwitchedModules; ++module)
    {
        GestureLog log (*processor.parameters.getParameter (moduleSwitchId (module)));
        const bool before = processor.isModuleOn (module);
        press (strip.powerBox (module).getCentre());
        EXPECT_NE (processor.isModuleOn (module), before) << moduleSwitchId (module);
        // Three events means one begin, one value and one end for the press.
        EXPECT_EQ (log.events.size(), 3u);
        EXPECT_TRUE (log.followsGestureRule());
    }
}

TEST_F (StripFixture, TooltipsFollowThePointer)
{
    // Mid-height of the 50 px strip, the row the power boxes sit on.
    const float y = 25.0f;
    // The power box gets the switch tooltip; elsewhere in the same cell the tooltip names the
    // module's view.
    EXPECT_EQ (tooltipAt (strip.powerBox (moduleComp).getCentre()), "Kompressor ein- oder ausschalten");
    EXPECT_EQ (tooltipAt ({ strip.cellBounds (moduleComp).getCentreX(), y }), "Kompressor zeigen");
    EXPECT_EQ (tooltipAt ({ strip.cellBounds (moduleSat).getCentreX(), y }), utf8 ("Sättigung zeigen"));
    EXPECT_EQ (tooltipAt ({ strip.cellBounds (moduleOutput).getX() + 15.0f, y }), "Ausgang zeigen");
    EXPECT_EQ (tooltipAt ({ strip.cellBounds (moduleMix).getCentreX(), y }), "Alle Morvane im Projekt und der Mix-Assistent");
    // The gap between cells gives an empty tooltip, not the one shown last.
    EXPECT_EQ (tooltipAt ({ strip.cellBounds (0).getRight() + 4.0f, y }), "");
}

TEST_F (StripFixture, StateTextsFromKnownProcessorStates)
{
    // State texts show only for modules that are on; gate and EQ are switched off at the end of
    // the cases to check the empty text.
    for (int module : { moduleGate, moduleComp, moduleTrans, moduleSat, moduleUnmask })
        setPlain (processor, moduleSwitchId (module), 1.0f);

    struct Case
    {
        std::function<void()> set;
        int module;
        const char* text;
    };

    // Cases run in order and each leaves its change in place. The two used EQ bands add up to "2
    // Bänder", and the last unmask case reads "0.0 dB" with target slot 3 still set.
    const std::vector<Case> cases {
        { [&] { processor.gateGainDb = -1.5f; }, moduleGate, "zu" },
        { [&] { processor.gateGainDb = -1.0f; }, moduleGate, "offen" },
        { [] {}, moduleEq, "0 Bänder" },
        { [&] { setPlain (processor, eqBandParamId (4, "used"), 1.0f); }, moduleEq, "1 Band" },
        { [&] { setPlain (processor, eqBandParamId (6, "used"), 1.0f); }, moduleEq, "2 Bänder" },
        { [&] { processor.compGainReductionDb = -3.24f; }, moduleComp, "-3.2 dB" },
        { [&] { processor.transientGainDb = 2.0f; }, moduleTrans, "+2.0 dB" },
        { [&] { processor.compGainReductionDb = -0.01f; }, moduleComp, "0.0 dB" },
        // A reading that is no number counts as no change.
        { [&] { processor.compGainReductionDb = std::numeric_limits<float>::infinity(); }, moduleComp, "0.0 dB" },
        { [&] { processor.transientGainDb = std::numeric_limits<float>::quiet_NaN(); }, moduleTrans, "0.0 dB" },
        { [&] { processor.gateGainDb = -std::numeric_limits<float>::infinity(); }, moduleGate, "offen" },
        { [&] { setPlain (processor, "sat_drive", 12.4f); }, moduleSat, "+12 dB" },
        { [] {}, moduleUnmask, "kein Ziel" },
        { [&] { processor.targetSlotIndex = 3; processor.unmaskReductionDb[5] = -4.26f; processor.unmaskReductionDb[9] = -1.0f; },
          moduleUnmask, "-4.3 dB" },
        { [&] { for (auto& r : processor.unmaskReductionDb) r = 0.5f; }, moduleUnmask, "0.0 dB" },
        { [&] { setPlain (processor, "out_gain", -2.5f); }, moduleOutput, "-2.5 dB" },
        { [&] { setPlain (processor, "out_gain", -119.0f); }, moduleOutput, "-48.0 dB" },
        { [] {}, moduleMix, "1 Spur" },
        { [&] { setPlain (processor, "gate_on", 0.0f); }, moduleGate, "" },
        { [&] { setPlain (processor, "eq_on", 0.0f); }, moduleEq, "" },
    };

    // Worked cases: a gate gain of -1.5 dB reads "zu" and -1.0 "offen"; -3.24 rounds to "-3.2 dB"
    // and -0.01 to "0.0 dB"; positive gains get a plus sign; sat_drive 12.4 shows whole dB; the
    // deeper unmask reduction, -4.26, shows as "-4.3 dB".
    for (const auto& c : cases)
    {
        // moduleSummary is asked right after the change, with no refresh call in between.
        c.set();
        EXPECT_EQ (strip.moduleSummary (c.module), utf8 (c.text)) << "module " << c.module << ", expected " << c.text;
    }

    // Indices outside the eight cells, 0 to 7, give an empty text.
    EXPECT_EQ (strip.moduleSummary (-1), "");
    EXPECT_EQ (strip.moduleSummary (8), "");
}

TEST_F (StripFixture, MixCellCountsTheInstancesOfTheProcess)
{
    // With only this processor alive, the mix cell counts one track, in the singular.
    EXPECT_EQ (strip.moduleSummary (moduleMix), "1 Spur");
    {
        // Two more processors raise the count at once and leaving the scope drops it back, so the
        // count follows construction and destruction.
        MorvProcessor second, third;
        EXPECT_EQ (strip.moduleSummary (moduleMix), "3 Spuren");
    }
    EXPECT_EQ (strip.moduleSummary (moduleMix), "1 Spur");
}

TEST_F (StripFixture, RepaintsOnlyWhenASwitchOrStateTextChanges)
{
    // There is no earlier state yet, so the first refresh reports a change.
    EXPECT_TRUE (strip.refresh()) << "first refresh";
    EXPECT_FALSE (strip.refresh());

    processor.compGainReductionDb = -6.0f; // compressor off: its text does not show
    EXPECT_FALSE (strip.refresh());

    setPlain (processor, "comp_on", 1.0f);
    // Switching the compressor on changes its switch and makes the -6.0 dB text appear.
    EXPECT_TRUE (strip.refresh());
    processor.compGainReductionDb = -6.01f; // same text at one decimal
    EXPECT_FALSE (strip.refresh());
    processor.compGainReductionDb = -7.0f;
    // -7.0 dB is a new text at one decimal; the refresh after it, with nothing changed, reports
    // none.
    EXPECT_TRUE (strip.refresh());
    EXPECT_FALSE (strip.refresh());
}

TEST_F (StripFixture, PaintsWithoutGarbageAtAnySize)
{
    // At 40 × 10 and 0 × 0 the seven gaps alone (56 px) are wider than the strip, so the cell
    // width would be negative: (40 - 56) / 8 = -2.
    for (auto size : { juce::Point<int> (1068, 50), juce::Point<int> (40, 10), juce::Point<int> (0, 0) })
    {
        strip.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (strip), 0) << size.toString();
    }
}

//==============================================================================
TEST_F (MeterFixture, LayoutAndLevelScale)
{
    // The knobs split the 188 px between two 8 px margins into two 94 px halves: 8 + 94 = 102.
    EXPECT_EQ (meter.inKnob.getBounds(), juce::Rectangle<int> (8, 84, 94, 94));
    EXPECT_EQ (meter.outKnob.getBounds(), juce::Rectangle<int> (102, 84, 94, 94));
    // The meters are 204 - 2 × 14 = 176 wide and span y 214 to 420.
    EXPECT_EQ (meter.getMetersArea(), juce::Rectangle<float> (14.0f, 214.0f, 176.0f, 206.0f));
    EXPECT_EQ (meter.getLoudnessArea(), juce::Rectangle<float> (14.0f, 448.0f, 176.0f, 80.0f));
    EXPECT_TRUE (meter.inKnob.isAttached() && meter.outKnob.isAttached());
    EXPECT_EQ (meter.inKnob.label.getText(), "Eingang");
    EXPECT_EQ (meter.outKnob.slider.getTooltip(), "Pegel nach dem Kanalzug (setzt auch der Mix-Assistent)");

    // -48 dB at the bottom (y 420), +3 dB at the top (y 214), 0 dB at 3/51 of the height below it.
    EXPECT_FLOAT_EQ (meter.yForGain (0.0f), 420.0f);
    // -60 dB lies below the -48 dB floor and is held at the bottom, like a gain of 0.
    EXPECT_FLOAT_EQ (meter.yForGain (std::pow (10.0f, -60.0f / 20.0f)), 420.0f);
    // 0 dB lies 48 dB of the 51 dB span above the floor: 420 - 193.88 = 226.12.
    EXPECT_FLOAT_EQ (meter.yForGain (1.0f), 420.0f - 48.0f / 51.0f * 206.0f);
    // The scale is in dB, not linear gain: -24 dB sits 24/51 of the height above the bottom.
    EXPECT_NEAR (meter.yForGain (std::pow (10.0f, -24.0f / 20.0f)), 420.0f - 24.0f / 51.0f * 206.0f, 1e-3f);
    // A gain of 10 (+20 dB) is held at the top, +3 dB.
    EXPECT_FLOAT_EQ (meter.yForGain (10.0f), 214.0f);
}

TEST_F (MeterFixture, BarsFallAndPeaksHoldOverTicks)
{
    processor.inputPeakDb = 0.0f;   // one loud block at full scale
    processor.outputPeakDb = -6.0f;
    meter.updateLevels();

    EXPECT_FLOAT_EQ (processor.inputPeakDb.load(), -120.0f) << "the reading leaves the floor behind";
    // A reading of 0 dB becomes the linear gain 1 and is taken at once as both bar level and peak.
    EXPECT_FLOAT_EQ (meter.getBarLevel (ui::MeterPanel::input), 1.0f);
    EXPECT_FLOAT_EQ (meter.getBarPeak (ui::MeterPanel::input), 1.0f);
    // -6 dB as a gain: 10^(-6/20) ≈ 0.501187.
    EXPECT_NEAR (meter.getBarLevel (ui::MeterPanel::output), 0.501187f, 1e-5f);
    // A new peak starts a hold of 50 ticks.
    EXPECT_EQ (meter.getHoldTicks (ui::MeterPanel::input), 50);

    double level = 1.0;
    for (int tick = 1; tick <= 50; ++tick)
    {
        meter.updateLevels();
        // Without a new reading (the reset -120 dB counts as nothing) the bar falls by a factor of
        // 0.86 per tick.
        level *= 0.86;
        ASSERT_NEAR (meter.getBarLevel (ui::MeterPanel::input), level, 1e-6) << "tick " << tick;
        // The peak stays put for the whole hold.
        ASSERT_FLOAT_EQ (meter.getBarPeak (ui::MeterPanel::input), 1.0f) << "held at tick " << tick;
    }

    double peak = 1.0;
    for (int tick = 51; tick <= 60; ++tick)
    {
        meter.updateLevels();
        // Once the hold has run out, the peak falls by 0.93 per tick, slower than the bar.
        peak *= 0.93;
        ASSERT_NEAR (meter.getBarPeak (ui::MeterPanel::input), peak, 1e-6) << "falling at tick " << tick;
    }

    // A new peak above the falling one is taken at once and held again; silence (-100 dB and
    // below) counts as nothing.
    processor.inputPeakDb = -3.0f;
    meter.updateLevels();
    // -3 dB is 0.707946, above the fallen peak of 0.93^10 ≈ 0.484, so it replaces it and restarts
    // the hold.
    EXPECT_NEAR (meter.getBarPeak (ui::MeterPanel::input), 0.707946f, 1e-5f);
    // The bar jumps up to the new reading as well.
    EXPECT_NEAR (meter.getBarLevel (ui::MeterPanel::input), 0.707946f, 1e-5f);
    EXPECT_EQ (meter.getHoldTicks (ui::MeterPanel::input), 50);

    processor.inputPeakDb = -100.0f;
    meter.updateLevels();
    // -100 dB is silence: the bar falls one step, 0.707946 × 0.86, and the hold counts down to 49.
    EXPECT_NEAR (meter.getBarLevel (ui::MeterPanel::input), 0.707946f * 0.86f, 1e-5f);
    EXPECT_EQ (meter.getHoldTicks (ui::MeterPanel::input), 49);
}

// One broken sample upstream (+inf, or NaN) publishes a reading that is no number. It must not pin
// the bars, the held peaks or the loudness until the editor is reopened.
TEST_F (MeterFixture, ReadingsThatAreNoNumberDoNotPinTheColumn)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    // Each bad value is tried on a fresh panel whose bar was first raised to -6 dB, so the fall
    // from a known level can be checked.
    for (float bad : { inf, nan, -inf })
    {
        ui::MeterPanel fresh (processor);
        fresh.setSize (204, 574);
        processor.inputPeakDb = -6.0f;
        fresh.updateLevels();

        processor.inputPeakDb = bad;
        processor.outputPeakDb = bad;
        processor.shortTermLufs = bad;
        // Both peaks and the loudness go bad in the same tick.
        fresh.updateLevels();

        for (int bar : { ui::MeterPanel::input, ui::MeterPanel::output })
        {
            EXPECT_TRUE (std::isfinite (fresh.getBarLevel (bar))) << bad;
            EXPECT_TRUE (std::isfinite (fresh.getBarPeak (bar))) << bad;
        }
        // 0.501187 × 0.86 ≈ 0.431, one ordinary step of the fall.
        EXPECT_NEAR (fresh.getBarLevel (ui::MeterPanel::input), 0.501187f * 0.86f, 1e-5f) << bad << ": counts as silence";
        // The loudness drops to the -120 floor instead of keeping the bad value.
        EXPECT_EQ (fresh.getLoudness(), -120.0f) << bad;
        // The same dash stands for a bad loudness as for one at -70 or below.
        EXPECT_EQ (ui::MeterPanel::loudnessText (bad), utf8 ("–")) << bad;

        // The next real reading is shown at once, and the bars fall away from it as usual.
        processor.inputPeakDb = -3.0f;
        processor.shortTermLufs = -20.0f;
        fresh.updateLevels();
        // The next good reading replaces the fallen bar and the peak at once.
        EXPECT_NEAR (fresh.getBarLevel (ui::MeterPanel::input), 0.707946f, 1e-5f) << bad;
        EXPECT_NEAR (fresh.getBarPeak (ui::MeterPanel::input), 0.707946f, 1e-5f) << bad;
        EXPECT_FLOAT_EQ (fresh.getLoudness(), -20.0f) << bad;
        fresh.updateLevels();
        // One more tick without a new reading: the bar falls by 0.86 as usual.
        EXPECT_NEAR (fresh.getBarLevel (ui::MeterPanel::input), 0.707946f * 0.86f, 1e-5f) << bad;
    }

    // A finite but absurd reading shows a full bar that falls again, never an infinite gain.
    processor.inputPeakDb = 3.0e38f;
    meter.updateLevels();
    EXPECT_TRUE (std::isfinite (meter.getBarLevel (ui::MeterPanel::input)));
    // The level is above 1 but stays finite, so the conversion from dB is bounded.
    EXPECT_GT (meter.getBarLevel (ui::MeterPanel::input), 1.0f);
}

TEST_F (MeterFixture, PeakLineTurnsRedAboveFullScale)
{
    // A fresh panel per reading keeps earlier peaks and holds out; it is painted into a
    // CheckedRenderer, and the line is looked for among the recorded filled rectangles.
    const auto peakLineColour = [&] (float peakDb)
    {
        processor.inputPeakDb = peakDb;
        // Keeps the output's peak line at the bottom, away from the input's.
        processor.outputPeakDb = -120.0f;
        ui::MeterPanel fresh (processor);
        fresh.setSize (204, 574);
        fresh.updateLevels();

        juce::Image image (juce::Image::ARGB, 204, 574, true);
        CheckedRenderer renderer (image);
        juce::Graphics g (renderer);
        fresh.paint (g);
        EXPECT_EQ (renderer.nonFinite, 0);

        // The input bar's peak line: 26 × 2 at the peak's scale position.
        const float y = fresh.yForGain (std::pow (10.0f, peakDb * 0.05f)) - 1.0f;
        // The match is exact on floats: the 2 px line is drawn 1 px above the peak's scale
        // position, so it straddles it.
        for (const auto& r : renderer.filledRects)
            if (r.area.getWidth() == 26.0f && r.area.getHeight() == 2.0f && r.area.getY() == y)
                return r.colour;

        // A default, transparent black Colour when no such line was painted makes the checks below
        // fail.
        return juce::Colour();
    };

    EXPECT_EQ (peakLineColour (-1.0f), juce::Colour (0xffffffff));
    // -1 dB draws white; +0.5 dB, above full scale, draws red.
    EXPECT_EQ (peakLineColour (0.5f), juce::Colour (0xffff4a3a));
}

TEST_F (MeterFixture, LoudnessRoleAndTrackTexts)
{
    // One decimal: -23.04 rounds to -23.0.
    EXPECT_EQ (ui::MeterPanel::loudnessText (-23.04f), "-23.0");
    EXPECT_EQ (ui::MeterPanel::loudnessText (-69.89f), "-69.9");
    // -69.89 still shows a number while -69.9 already shows the dash, so the cut-off lies between
    // them.
    EXPECT_EQ (ui::MeterPanel::loudnessText (-69.9f), utf8 ("–"));
    EXPECT_EQ (ui::MeterPanel::loudnessText (-70.0f), utf8 ("–"));
    EXPECT_EQ (ui::MeterPanel::loudnessText (-120.0f), utf8 ("–"));

    processor.shortTermLufs = -14.26f;
    meter.updateLevels();
    // The loudness is kept as read, not rounded.
    EXPECT_FLOAT_EQ (meter.getLoudness(), -14.26f);

    processor.updateTrackProperties ({ "Kick In", {} });
    // The track name alone leads to the role Kick, marked as detected.
    EXPECT_EQ (meter.roleText(), "Kick (erkannt)");

    setPlain (processor, "role", 9.0f);
    // A role chosen by parameter (plain value 9) replaces the detected one and drops the mark.
    EXPECT_EQ (meter.roleText(), "Bass");
}

TEST_F (MeterFixture, RepaintsOnlyWhenWhatItShowsMoved)
{
    // A name that names no role gives a known starting state.
    processor.updateTrackProperties ({ "Kanal", {} });
    // The first tick reports a change; three ticks with nothing new then report none.
    EXPECT_TRUE (meter.updateLevels()) << "first tick";
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE (meter.updateLevels()) << "nothing moved";

    // Each of what the role line, the name and the colour are made from reaches the column.
    struct Change
    {
        const char* what;
        std::function<void()> apply;
        // Whether this change alters the role text; each change must make the column repaint
        // either way.
        bool roleLineMoves;
    };
    // Applied in order on one panel: the colour change keeps the name "Bassline", so its role text
    // stays.
    const Change changes[] = {
        { "track name", [this] { processor.updateTrackProperties ({ "Bassline", {} }); }, true },
        { "track colour", [this] { processor.updateTrackProperties ({ "Bassline", juce::Colours::red }); }, false },
        { "name that names no role", [this] { processor.updateTrackProperties ({ "Kanal", juce::Colours::red }); }, true },
        { "mix capture the automatic role is guessed from", [this]
          {
              processor.mixCapture.loudness = -20.0f;
              processor.mixCapture.seconds = 40.0f;
              // The first eight bands are set to -20 dB and the rest to -40 dB.
              for (size_t i = 0; i < processor.mixCapture.bandLevels.size(); ++i)
                  processor.mixCapture.bandLevels[i] = i < 8 ? -20.0f : -40.0f;
              belongsToCurrentRun (processor);
          }, true },
        { "role choice", [this] { setPlain (processor, "role", 2.0f); }, true },
        { "loudness", [this] { processor.shortTermLufs = -18.0f; }, false },
        { "input peak", [this] { processor.inputPeakDb = -6.0f; }, false },
    };

    for (const auto& [what, apply, roleLineMoves] : changes)
    {
        const auto roleBefore = meter.roleText();
        apply();
        EXPECT_TRUE (meter.updateLevels()) << what;
        EXPECT_EQ (meter.roleText() != roleBefore, roleLineMoves) << what;

        // Let the bar fall to rest before the next change.
        for (int tick = 0; tick < 400 && meter.updateLevels(); ++tick) {}
        // 0.86^400 is far below anything the bar can show, so after the loop the bar is at rest
        // and a further tick asks for no repaint.
        EXPECT_FALSE (meter.updateLevels()) << what << ": at rest";
    }
}
