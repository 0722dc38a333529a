#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "DisplayTestSupport.h"
#include "GestureLog.h"
#include "PanelTestSupport.h"
#include "ScreenshotHarness.h"
#include "SyntheticMouse.h"
#include "WidgetClicks.h"
#include "editor/MorvEditor.h"
#include "editor/Palette.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/UiHelpers.h"
#include "editor/panels/EqPanel.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
    using Events = GestureEvents;
    using widget_clicks::click;
    using widget_clicks::pick;

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::String shownText (ui::Knob& knob) { return knob.slider.getTextFromValue (knob.slider.getValue()); }

    const juce::String hints = utf8 (" · Ziehen im Bild: Frequenz/Gain · Mausrad: Q · Alt ziehen: Dynamik");

    enum { freqKnob = 0, gainKnob, qKnob, rangeKnob, threshKnob, attackKnob, releaseKnob };

    class EqPanelTest : public ::testing::Test
    {
    protected:
        void set (int band, const char* field, float value) { processor.setParameterValue (eqBandParamId (band, field), value); }
        float value (int band, const char* field) { return processor.parameters.getRawParameterValue (eqBandParamId (band, field))->load(); }
        juce::RangedAudioParameter& parameter (int band, const char* field) { return *processor.parameters.getParameter (eqBandParamId (band, field)); }

        EqPanel& open()
        {
            panel = std::make_unique<EqPanel> (processor, analyzer);
            panel->setSize (856, 574);
            panel->setVisible (true);
            panel->timerTick();
            return *panel;
        }

        // Every band control enabled at full opacity, or disabled and faint.
        static void expectEnabled (juce::Component& c, bool enabled, const char* what)
        {
            EXPECT_EQ (c.isEnabled(), enabled) << what;
            EXPECT_NEAR (c.getAlpha(), enabled ? 1.0f : 0.35f, 0.01f) << what; // alpha is stored in 8 bits
        }

        MorvProcessor processor;
        ui::AnalyzerData analyzer { processor };
        std::unique_ptr<EqPanel> panel;
    };
}

//==============================================================================
TEST_F (EqPanelTest, OpensUnboundWithNoBandInUse)
{
    auto& p = open();

    EXPECT_EQ (p.getBoundBand(), -1);
    EXPECT_EQ (p.display.getSelectedBand(), -1);
    for (juce::Component* c : { (juce::Component*) &p.activeButton, (juce::Component*) &p.deleteButton,
                                (juce::Component*) &p.typeChoice, (juce::Component*) &p.slopeChoice,
                                (juce::Component*) &p.placeChoice })
        expectEnabled (*c, false, "band control");
    for (auto& knob : p.knobs)
    {
        expectEnabled (*knob, false, knob->label.getText().toRawUTF8());
        EXPECT_EQ (shownText (*knob), utf8 ("–"));
    }

    for (auto& button : p.bandButtons)
    {
        EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0x14ffffff));
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), palette::muted);
        EXPECT_FALSE (button.getToggleState());
    }
    EXPECT_EQ (p.getStatusColour(), palette::grid);
    EXPECT_EQ (p.getStatusText(), juce::String());

    // The choices hold the band choices although nothing is bound yet.
    EXPECT_EQ (p.typeChoice.combo.getNumItems(), 7);
    EXPECT_EQ (p.slopeChoice.combo.getItemText (5), "48 dB/Okt");
    EXPECT_EQ (p.placeChoice.combo.getItemId (4), 5);
    EXPECT_EQ (p.bandButtons[2].getTooltip(), utf8 ("Band 3 wählen (ein unbenutztes Band wird als Glocke angelegt)"));
}

TEST_F (EqPanelTest, OpensOnTheLowestBandInUse)
{
    set (6, "used", 1.0f);
    set (4, "used", 1.0f);
    auto& p = open();

    EXPECT_EQ (p.display.getSelectedBand(), 4);
    EXPECT_EQ (p.getBoundBand(), 4);
    EXPECT_EQ (shownText (*p.knobs[freqKnob]), "2.50 kHz");
    EXPECT_TRUE (p.bandButtons[4].getToggleState());
    EXPECT_EQ (p.bandButtons[6].findColour (juce::TextButton::buttonColourId), bandColours[6].withAlpha ((juce::uint8) 0x59));
    EXPECT_EQ (p.bandButtons[6].findColour (juce::TextButton::textColourOffId), palette::white);
}

// A band button takes an unused band into use with the values it holds, selects it and binds
// every control to it; the controls then edit that band and no other.
TEST_F (EqPanelTest, BandButtonsSelectAndBindBands)
{
    auto& p = open();
    GestureLog usedLog (parameter (2, "used"));

    click (p.bandButtons[2]);
    EXPECT_EQ (usedLog.events, (Events { "begin", "value 1.00", "end" }));
    EXPECT_EQ (value (2, "type"), 0.0f);
    EXPECT_EQ (p.display.getSelectedBand(), 2);
    EXPECT_EQ (p.getBoundBand(), 2);
    EXPECT_EQ (shownText (*p.knobs[freqKnob]), "500 Hz");
    EXPECT_EQ (shownText (*p.knobs[qKnob]), "0.71");
    EXPECT_TRUE (p.bandButtons[2].getToggleState());
    EXPECT_EQ (p.bandButtons[2].findColour (juce::TextButton::buttonOnColourId), bandColours[2]);
    EXPECT_EQ (p.bandButtons[2].findColour (juce::TextButton::textColourOnId), palette::dark);
    EXPECT_EQ (p.getStatusColour(), bandColours[2]);
    EXPECT_EQ (p.getStatusText(), "Band 3" + hints);
    for (auto& knob : p.knobs)
        expectEnabled (*knob, true, knob->label.getText().toRawUTF8());
    expectEnabled (p.slopeChoice, false, "no slope for a bell");
    expectKnobRow (p.knobs, processor, {
        { "eq_b3_freq", "Frequenz", "Frequenz des Bands" },
        { "eq_b3_gain", "Gain", "Anhebung oder Absenkung" },
        { "eq_b3_q", "Q", "Güte: klein = breit, groß = schmal" },
        { "eq_b3_range", "Dynamik", "Zusaetzliche Regelung bei lautem Signal: negativ absenken, positiv anheben. 0 = statisch" },
        { "eq_b3_thresh", "Schwelle", "Ab diesem Pegel im Band greift die Dynamik" },
        { "eq_b3_attack", "Attack", "Wie schnell die Dynamik zugreift" },
        { "eq_b3_release", "Release", "Wie schnell sie wieder loslaesst" },
    });

    // The controls write the bound band.
    p.knobs[gainKnob]->slider.setValue (4.5, juce::sendNotificationSync);
    pick (p.typeChoice.combo, eqLowShelf);
    pick (p.placeChoice.combo, 3);
    EXPECT_FLOAT_EQ (value (2, "gain"), 4.5f);
    EXPECT_EQ (value (2, "type"), (float) eqLowShelf);
    EXPECT_EQ (value (2, "place"), 3.0f);

    // Clicking a band in use only selects it; the controls follow to the new band.
    click (p.bandButtons[2]);
    click (p.bandButtons[6]);
    EXPECT_EQ (usedLog.events.size(), 3u);
    EXPECT_EQ (p.getBoundBand(), 6);
    EXPECT_FALSE (p.bandButtons[2].getToggleState());
    p.knobs[gainKnob]->slider.setValue (-2.0, juce::sendNotificationSync);
    pick (p.typeChoice.combo, eqNotch);
    EXPECT_FLOAT_EQ (value (6, "gain"), -2.0f);
    EXPECT_EQ (value (6, "type"), (float) eqNotch);
    EXPECT_FLOAT_EQ (value (2, "gain"), 4.5f);
    EXPECT_EQ (value (2, "type"), (float) eqLowShelf);
}

TEST_F (EqPanelTest, ActiveSwitchKeepsTheBindingAndShowsTheBandOff)
{
    set (1, "used", 1.0f);
    auto& p = open();
    ASSERT_TRUE (p.activeButton.getToggleState());

    click (p.activeButton);
    p.timerTick();
    EXPECT_EQ (value (1, "on"), 0.0f);
    EXPECT_EQ (p.getBoundBand(), 1);
    EXPECT_EQ (p.getStatusText(), utf8 ("Band 2 · ausgeschaltet") + hints);
    EXPECT_TRUE (p.display.bandDescription (1).endsWith (" (aus)"));

    set (1, "on", 1.0f); // automation
    p.timerTick();
    EXPECT_TRUE (p.activeButton.getToggleState());
    EXPECT_EQ (p.getStatusText(), "Band 2" + hints);
}

TEST_F (EqPanelTest, OnlyControlsThatMeanSomethingForTheTypeAreEnabled)
{
    set (0, "used", 1.0f);
    auto& p = open();

    struct Case { const char* what; int type, slope; bool slopeOn, qOn, gainOn; };
    const Case cases[] = {
        { "bell", eqBell, 0, false, true, true },
        { "high shelf", eqHighShelf, 0, false, true, true },
        { "low cut 12", eqLowCut, 1, true, true, false },
        { "low cut 6", eqLowCut, 0, true, false, false },
        { "high cut 6", eqHighCut, 0, true, false, false },
        { "high cut 48", eqHighCut, 5, true, true, false },
        { "notch", eqNotch, 0, false, true, false },
        { "band-pass", eqBandpass, 3, false, true, false },
    };

    for (const auto& c : cases)
    {
        set (0, "type", (float) c.type);
        set (0, "slope", (float) c.slope);
        p.timerTick();

        expectEnabled (p.slopeChoice, c.slopeOn, c.what);
        expectEnabled (*p.knobs[qKnob], c.qOn, c.what);
        for (int k : { gainKnob, rangeKnob, threshKnob, attackKnob, releaseKnob })
            expectEnabled (*p.knobs[(size_t) k], c.gainOn, c.what);
        for (juce::Component* always : { (juce::Component*) &p.activeButton, (juce::Component*) &p.deleteButton,
                                         (juce::Component*) &p.typeChoice, (juce::Component*) &p.placeChoice,
                                         (juce::Component*) p.knobs[freqKnob].get() })
            expectEnabled (*always, true, c.what);
    }
}

// However a band leaves use — the delete button, a double-click on its handle, or automation —
// the controls unbind and the status shows the placeholder.
TEST_F (EqPanelTest, BandsLeavingUseUnbindTheControls)
{
    set (4, "used", 1.0f);
    set (4, "gain", 3.0f);
    auto& p = open();
    ASSERT_EQ (p.getBoundBand(), 4);

    click (p.deleteButton);
    EXPECT_EQ (value (4, "used"), 0.0f);
    EXPECT_EQ (value (4, "gain"), 3.0f) << "the band keeps its settings";
    EXPECT_EQ (p.display.getSelectedBand(), -1);
    EXPECT_EQ (p.getBoundBand(), -1);
    EXPECT_EQ (shownText (*p.knobs[gainKnob]), utf8 ("–"));
    EXPECT_EQ (p.getStatusText(), juce::String());
    expectEnabled (p.typeChoice, false, "type");

    // With nothing selected the delete button is disabled, and its handler does nothing either.
    GestureLog usedLog (parameter (4, "used"));
    p.deleteButton.onClick();
    EXPECT_EQ (usedLog.events, Events {});

    click (p.bandButtons[4]);
    EXPECT_EQ (shownText (*p.knobs[gainKnob]), "+3.0 dB") << "back with its settings";
    const auto handle = p.display.handlePosition (4);
    p.display.mouseDoubleClick (mouseEvent (p.display, handle, handle, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (value (4, "used"), 0.0f);
    EXPECT_EQ (p.getBoundBand(), -1);

    click (p.bandButtons[4]);
    set (4, "used", 0.0f); // automation
    EXPECT_EQ (p.display.getSelectedBand(), 4);
    p.timerTick();
    EXPECT_EQ (p.getBoundBand(), -1);
    EXPECT_EQ (p.getStatusColour(), palette::grid);
    EXPECT_FALSE (p.knobs[freqKnob]->isAttached());
    EXPECT_FALSE (p.bandButtons[4].getToggleState());

    // Taken back into use by automation, the still-selected band is bound again.
    set (4, "used", 1.0f);
    p.timerTick();
    EXPECT_EQ (p.getBoundBand(), 4);
}

TEST_F (EqPanelTest, EditorShowsItForTheEqualiserAtTheDesignPositions)
{
    MorvEditor editor (processor);
    editor.selectModule (moduleEq);
    auto* p = dynamic_cast<EqPanel*> (&editor.getPanel (moduleEq));
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->isVisible());

    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] {
        { &p->display, { 0, 0, 856, 340 } },         { p->scaleSelector.get(), { 610, 8, 200, 22 } },
        { &p->bandButtons[0], { 14, 380, 29, 26 } }, { &p->bandButtons[7], { 217, 380, 29, 26 } },
        { &p->activeButton, { 14, 414, 114, 24 } },  { &p->deleteButton, { 134, 414, 114, 24 } },
        { &p->typeChoice, { 14, 448, 234, 26 } },    { &p->slopeChoice, { 14, 482, 234, 26 } },
        { &p->placeChoice, { 14, 516, 234, 26 } },   { p->knobs[0].get(), { 278, 380, 81, 150 } },
        { p->knobs[6].get(), { 764, 380, 81, 150 } },
    };
    for (const auto& [component, bounds] : layout)
        EXPECT_EQ (component->getBounds(), bounds);

    // The scale selector sits over the display and switches its range.
    click (*p->scaleSelector->buttons[3]);
    EXPECT_EQ (p->display.displayRangeDb(), 30.0f);
    EXPECT_EQ (editor.getContent().getComponentAt (juce::Point<int> (16 + 14 + 29 * 5 + 10, 170 + 390)), &p->bandButtons[5]);
}

// Near the top of the plot, between about 2 and 17 kHz, the info box used to sit under the scale
// selector. Wherever a handle is, the box stays clear of it and inside the plot.
TEST_F (EqPanelTest, InfoBoxIsNeverUnderTheScaleSelector)
{
    auto& p = open();
    ASSERT_NE (p.scaleSelector, nullptr);
    const auto selector = p.scaleSelector->getBounds().toFloat();
    const auto plot = p.display.plotArea().toFloat();
    processor.setParameterValue ("eq_scale", 0.0f); // ±6 dB: handles reach the top from +4 dB on

    for (double hz = 20.0; hz <= 20000.0; hz *= 1.25)
        for (float gain : { 0.0f, 2.5f, 3.0f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f, 12.0f })
        {
            set (0, "type", 0.0f);
            set (0, "freq", (float) hz);
            set (0, "gain", gain);
            set (0, "used", 1.0f);

            const float textWidth = uiFont (12.0f, juce::Font::bold).getStringWidthFloat (p.display.bandDescription (0));
            const auto box = p.display.infoBoxBounds (0, textWidth);
            const auto handle = p.display.handlePosition (0);
            ASSERT_FALSE (box.intersects (selector)) << hz << " Hz, " << gain << " dB: " << box.toString();
            ASSERT_TRUE (plot.contains (box)) << hz << " Hz, " << gain << " dB";
            ASSERT_FALSE (box.contains (handle)) << hz << " Hz, " << gain << " dB: the box hides its own handle";
        }
}

// Closing the editor (or just the panel) in the middle of a handle drag: the release never comes,
// so the display closes the gestures the press opened. A knob drag is closed the same way.
TEST_F (EqPanelTest, GoingAwayMidDragClosesTheOpenGestures)
{
    set (2, "type", 0.0f);
    set (2, "freq", 1000.0f);
    set (2, "used", 1.0f);

    struct Case { const char* what; juce::ModifierKeys mods; std::vector<const char*> fields; };
    const Case cases[] = {
        { "frequency and gain", juce::ModifierKeys::leftButtonModifier, { "freq", "gain" } },
        { "range", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), { "range" } },
    };

    for (const auto& c : cases)
    {
        std::vector<std::unique_ptr<GestureLog>> logs;
        for (auto* field : { "freq", "gain", "range" })
            logs.push_back (std::make_unique<GestureLog> (parameter (2, field)));

        auto& p = open();
        const auto handle = p.display.handlePosition (2);
        p.display.mouseDown (mouseEvent (p.display, handle, handle, c.mods));
        p.display.mouseDrag (mouseEvent (p.display, handle.translated (40.0f, -30.0f), handle, c.mods, 1, true));
        ASSERT_EQ (p.display.getDragBand(), 2) << c.what;
        panel.reset();

        for (auto& log : logs)
        {
            const bool dragged = std::find_if (c.fields.begin(), c.fields.end(), [&] (const char* f)
                                               { return log->parameter.getParameterID() == eqBandParamId (2, f); })
                                 != c.fields.end();
            EXPECT_EQ (log->events.empty(), ! dragged) << c.what << ": " << log->parameter.getParameterID();
            EXPECT_TRUE (log->followsGestureRule()) << c.what << ": " << log->parameter.getParameterID();
        }
    }

    // A knob of the panel in the middle of its drag.
    GestureLog freqLog (parameter (2, "freq"));
    auto& p = open();
    auto& slider = p.knobs[freqKnob]->slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseEvent (slider, centre, centre));
    slider.mouseDrag (mouseEvent (slider, centre.translated (0.0f, -20.0f), centre, juce::ModifierKeys::leftButtonModifier, 1, true));
    ASSERT_FALSE (freqLog.events.empty());
    ASSERT_EQ (freqLog.events.front(), "begin");
    panel.reset();
    EXPECT_TRUE (freqLog.followsGestureRule()) << "the knob's drag was left open";
}

TEST_F (EqPanelTest, PaintsCleanlyAtAnySize)
{
    set (2, "used", 1.0f);
    auto& p = open();

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (20, 20), juce::Point<int> (300, 360),
                       juce::Point<int> (856, 574) })
    {
        p.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (p), 0) << size.toString();
    }
}

TEST_F (EqPanelTest, Screenshot)
{
    processor.setRateAndBufferSizeDetails (48000.0, 480);
    processor.prepareToPlay (48000.0, 480);

    struct Band { int band, type; float freq, gain, q; int slope; float range; bool on; };
    const Band bands[] = {
        { 0, eqLowCut, 40.0f, 0.0f, 0.707f, 3, 0.0f, true },
        { 2, eqBell, 400.0f, 4.5f, 1.5f, 0, 0.0f, true },
        { 3, eqBell, 2500.0f, -3.0f, 2.0f, 0, -6.0f, true },
        { 5, eqHighShelf, 8000.0f, 3.0f, 0.707f, 0, 0.0f, false },
        { 6, eqBell, 5000.0f, 11.0f, 3.0f, 0, 0.0f, true },
    };
    for (const auto& b : bands)
    {
        set (b.band, "type", (float) b.type);
        set (b.band, "freq", b.freq);
        set (b.band, "gain", b.gain);
        set (b.band, "q", b.q);
        set (b.band, "slope", (float) b.slope);
        set (b.band, "range", b.range);
        set (b.band, "on", b.on ? 1.0f : 0.0f);
        set (b.band, "used", 1.0f);
    }

    // A low tone and a high one through the strip, so that both spectra show.
    auto tone = chain_test::sine (220.0, -12.0, 0.2, 48000.0);
    const auto high = chain_test::sine (6800.0, -30.0, 0.2, 48000.0);
    for (size_t i = 0; i < tone.left.size(); ++i)
    {
        tone.left[i] += high.left[i];
        tone.right[i] += high.right[i];
    }
    chain_test::run (processor, tone);
    analyzer.update();
    processor.eqDynamicGainDb[3] = -2.5f; // band 4 is pulling down right now

    TalvikLookAndFeel laf;
    auto& p = open();
    p.setLookAndFeel (&laf);
    click (p.bandButtons[2]);
    // A handle near the top under the scale selector: its info box goes below the selector.
    const auto h = p.display.handlePosition (6);
    p.display.mouseMove (mouseEvent (p.display, h, h, {}));

    const auto picture = screenshots::render (p);
    p.setLookAndFeel (nullptr);
    EXPECT_TRUE (screenshots::matchesReference (picture, "eq_panel"));
}

//==============================================================================
// In a real window a right press on a handle selects the band and opens its menu at the pointer;
// dismissing it writes nothing, also when the display is gone by then.
TEST (EditorWindow, EqCurveRightClickOpensTheBandMenu)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    MorvProcessor processor;
    ui::AnalyzerData analyzer (processor);
    processor.setParameterValue (eqBandParamId (2, "used"), 1.0f);
    const int peersBefore = juce::ComponentPeer::getNumPeers();

    {
        auto display = std::make_unique<EqDisplay> (processor, analyzer);
        display->setSize (856, 340);
        juce::DocumentWindow window ("EQ", palette::dark, juce::DocumentWindow::closeButton, false);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (display.get(), true);
        window.centreWithSize (display->getWidth(), display->getHeight());
        window.addToDesktop();
        window.setVisible (true);
        ASSERT_TRUE (waitForSettledWindow (window, 856, 340)) << "window never reached its size";

        GestureLog freqLog (*processor.parameters.getParameter (eqBandParamId (2, "freq")));
        PeerMouse mouse { *window.getPeer() };
        const auto handle = mouse.at (*display, display->handlePosition (2).roundToInt());
        mouse.event (handle, {});
        mouse.event (handle, juce::ModifierKeys::rightButtonModifier);
        mouse.event (handle.translated (30.0f, 0.0f), juce::ModifierKeys::rightButtonModifier);
        mouse.event (handle.translated (30.0f, 0.0f), {});

        EXPECT_EQ (display->getSelectedBand(), 2);
        EXPECT_EQ (display->getDragBand(), -1) << "no drag from a right press";
        EXPECT_TRUE (dispatchUntil ([&] { return juce::ComponentPeer::getNumPeers() == peersBefore + 2; }))
            << "the menu opened in a window of its own";

        window.setVisible (false);
        window.clearContentComponent();
        display.reset();
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        EXPECT_TRUE (dispatchUntil ([&] { return juce::ComponentPeer::getNumPeers() == peersBefore + 1; }))
            << "the menu's window goes";
        EXPECT_EQ (freqLog.events, Events {});
    }

    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), peersBefore);
}

// The scale selector lies over the top of the plot, where the handles of high gains sit. In a real
// window, at the smallest and at the design size: a press where a handle is drawn under the
// selector takes the handle and drags it as anywhere else, wherever under the selector the handle
// is; a press on the selector where no handle is drawn switches the scale, also within a handle's
// reach.
TEST (EditorWindow, EqHandlesUnderTheScaleSelectorTakeThePress)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    for (const int windowWidth : { 825, 1100 })
    {
        SCOPED_TRACE (juce::String (windowWidth) + " px window");
        MorvProcessor processor;
        const auto set = [&processor] (const char* field, float value)
        { processor.setParameterValue (eqBandParamId (0, field), value); };
        const auto scale = [&processor] { return (int) processor.rawValue ("eq_scale"); };

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& morv = dynamic_cast<MorvEditor&> (*editor);
        morv.selectModule (moduleEq);
        auto& panel = dynamic_cast<EqPanel&> (morv.getPanel (moduleEq));
        auto& display = panel.display;
        ASSERT_NE (panel.scaleSelector, nullptr);
        const auto selector = panel.scaleSelector->getBounds().toFloat() - display.getPosition().toFloat();
        editor->setSize (windowWidth, windowWidth * 760 / 1100);

        ComponentWindow shown (*editor, "Morvane Editor");
        ASSERT_TRUE (shown.isSettled) << "window never reached its size";
        auto& window = shown.window;

        PeerMouse mouse { *window.getPeer() };
        const auto at = [&] (juce::Point<float> p) { return window.getLocalPoint (&display, p); };
        // Far apart in time, so that no two presses make a double click (which deletes a band).
        const auto click = [&] (juce::Point<float> p)
        {
            mouse.time += 1000;
            mouse.click (at (p));
        };
        GestureLog freqLog (*processor.parameters.getParameter (eqBandParamId (0, "freq")));
        GestureLog gainLog (*processor.parameters.getParameter (eqBandParamId (0, "gain")));

        // A bell at +22 dB under the "±24 dB" button, held at the plot's top by the ±12 dB scale;
        // the button's middle lies outside the handle and switches the scale.
        set ("type", (float) eqBell);
        set ("freq", (float) display.xToFrequency (750.0f));
        set ("gain", 22.0f);
        set ("used", 1.0f);
        ASSERT_EQ (scale(), 1);
        click (selector.getPosition() + panel.scaleSelector->buttons[2]->getBounds().getCentre().toFloat());
        ASSERT_EQ (scale(), 2);

        // There it lies under the button: picked and dragged by a press on it.
        const auto handle = display.handlePosition (0);
        ASSERT_TRUE (selector.contains (handle)) << handle.toString();
        display.selectBand (-1);
        mouse.time += 1000;
        mouse.drag (at (handle), at (handle.translated (-60.0f, 29.0f)));
        EXPECT_EQ (display.getSelectedBand(), 0);
        EXPECT_EQ (scale(), 2);
        ASSERT_GE (freqLog.events.size(), 3u);
        EXPECT_EQ (freqLog.events.front(), "begin");
        EXPECT_EQ (freqLog.events.back(), "end");
        EXPECT_TRUE (freqLog.followsGestureRule());
        EXPECT_TRUE (gainLog.followsGestureRule());
        EXPECT_LT (processor.rawValue (eqBandParamId (0, "freq")), display.xToFrequency (750.0f) * 0.8);
        EXPECT_NEAR (processor.rawValue (eqBandParamId (0, "gain")), 22.0f - 24.0f * 29.0f / 145.0f, 0.11f);

        // Every place a handle can be drawn under the selector, selected (drawn larger) or not: its
        // centre and the points near its rim that lie under the selector take the press, which
        // opens and closes the band's gestures and leaves the scale alone.
        for (const bool selected : { false, true })
            for (float x = selector.getX() - 10.0f; x <= display.frequencyToX (30000.0); x += 8.0f)
                for (float y = 10.0f; y < selector.getBottom() + 10.0f; y += 4.0f)
                {
                    set ("freq", (float) display.xToFrequency (x));
                    set ("gain", display.yToGain (y));
                    display.selectBand (selected ? 0 : -1);
                    const auto centre = display.handlePosition (0);
                    const float rim = display.handleRadius (0) - 1.5f;

                    for (const auto offset : { juce::Point<float>(), juce::Point<float> (-rim, 0.0f), juce::Point<float> (rim, 0.0f),
                                               juce::Point<float> (0.0f, -rim), juce::Point<float> (0.0f, rim) })
                    {
                        const auto p = centre + offset;
                        if (! selector.reduced (0.5f).contains (p))
                            continue;

                        freqLog.events.clear();
                        display.selectBand (selected ? 0 : -1);
                        click (p);
                        ASSERT_EQ (freqLog.events, (Events { "begin", "end" }))
                            << "handle at " << centre.toString() << (selected ? " (selected)" : "") << ", press at " << p.toString();
                        ASSERT_EQ (display.getSelectedBand(), 0);
                        ASSERT_EQ (scale(), 2);
                    }
                }

        // A selected handle at +30 dB on the border of the "±12 dB" and "±24 dB" buttons: presses
        // just beside it, though within the 14 px that take a handle on the open plot, and on the
        // two buttons away from it switch the scale.
        set ("freq", (float) display.xToFrequency (selector.getX() + 100.0f));
        set ("gain", 30.0f);
        display.selectBand (0);
        freqLog.events.clear();
        const auto border = display.handlePosition (0);
        const struct { juce::Point<float> press; int scale; } presses[] = {
            { border.translated (-12.0f, 2.0f), 1 },
            { border.translated (12.0f, 2.0f), 2 },
            { { selector.getX() + 25.0f, selector.getCentreY() }, 0 },
            { { selector.getX() + 175.0f, selector.getCentreY() }, 3 },
            { border.translated (12.0f, 4.0f), 2 }, // the handle is 6 px lower at ±30 dB
        };
        for (const auto& p : presses)
        {
            click (p.press);
            EXPECT_EQ (scale(), p.scale) << "press at " << p.press.toString() << ", handle at "
                                         << display.handlePosition (0).toString();
        }
        EXPECT_EQ (freqLog.events, Events {}) << "the handle took a press beside it";
    }
}

// With sound the display repaints, on a tick where only the spectra moved, just the part of the
// plot they can have touched. Painting only what a tick asked for must give the picture a full
// paint gives, while the spectra rise, fall and change shape.
TEST (EditorWindow, SpectraRepaintCoversAllTheyMoved)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no X display (the test command runs under scripts/with-display.sh)";

    // Catches the display's repaint requests instead of passing them to its window.
    struct RepaintLog : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { whole = true; return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}

        juce::RectangleList<int> areas;
        bool whole = false;
    };

    MorvProcessor processor;
    processor.prepareToPlay (48000.0, 1600);
    processor.setParameterValue ("eq_on", 1.0f);
    for (int band = 0; band < 3; ++band)
        processor.setParameterValue (eqBandParamId (band, "used"), 1.0f);

    ui::AnalyzerData analyzer (processor);
    EqDisplay display (processor, analyzer);
    display.setSize (856, 340);
    display.addToDesktop (0);
    display.setVisible (true);

    // As a window repaints: what is to be painted is cleared first.
    const auto paintInto = [&display] (juce::Image& image, const juce::RectangleList<int>* clip)
    {
        for (const auto& area : clip != nullptr ? *clip : juce::RectangleList<int> (image.getBounds()))
            image.clear (area);

        juce::Graphics g (image);
        if (clip != nullptr)
            g.reduceClipRegion (*clip);
        display.paintEntireComponent (g, true);
    };

    juce::Image shown (juce::Image::ARGB, 856, 340, true);
    juce::AudioBuffer<float> buffer (2, 1600);
    juce::MidiBuffer midi;
    double phase = 0.0;
    int partial = 0;

    for (int tick = 0; tick < 40; ++tick)
    {
        SCOPED_TRACE (tick);
        // Loud hits with a rising tone, then silence: the spectra climb, wander and sink.
        const float level = tick < 25 ? 0.8f : 0.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 1.0)
        {
            const double hit = std::exp (-std::fmod (phase, 9000.0) / 800.0);
            const float x = level * (float) (hit * std::sin (0.002 * phase * (1.0 + tick)) + 0.1 * std::sin (0.3 * phase));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.7f * x);
        }
        processor.processBlock (buffer, midi);
        analyzer.update();

        auto log = std::make_unique<RepaintLog>();
        auto* asked = log.get();
        display.setCachedComponentImage (log.release());
        asked->whole = false; // installing it asks for a whole repaint
        display.timerCallback();
        const bool whole = asked->whole || tick == 0;
        const auto areas = asked->areas;
        display.setCachedComponentImage (nullptr);

        paintInto (shown, whole ? nullptr : &areas);
        partial += whole ? 0 : 1;

        juce::Image full (juce::Image::ARGB, 856, 340, true);
        paintInto (full, nullptr);
        const auto difference = screenshots::compare (full, shown, { 0, 0.0 });
        ASSERT_EQ (difference.differingPixels, 0) << "a part the spectra moved in was left as it was";
    }

    EXPECT_GT (partial, 20) << "the spectra's ticks repainted the whole display";
    display.removeFromDesktop();
}
