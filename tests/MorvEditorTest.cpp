/*
 * Tests the plugin editor against a real processor: one fixed 1100×760 design canvas scaled by a
 * single transform, resizing locked to that aspect ratio, which module panel opens and how the
 * choice is written back to the processor, and the header controls with their texts. Most tests
 * call timerCallback directly, so each check sees exactly one tick that copies processor and
 * registry state into the overlay, strip, meters and button captions. Later tests close the editor
 * in the middle of drags and check that every host gesture ends, and compare a screenshot. One
 * test opens and closes editors while another thread calls processBlock, watching the heap and the
 * desktop component count. The last clicks through a real native window, only when a display with
 * a window manager exists.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "DisplayTestSupport.h"
#include "GestureLog.h"
#include "SyntheticMouse.h"
#include "ScreenshotHarness.h"
#include "editor/MakerInfo.h"
#include "editor/MorvEditor.h"
#include "editor/Palette.h"
#include "editor/panels/EqPanel.h"
#include "editor/panels/MixPanel.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <malloc.h>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
    // Converts a UTF-8 literal, so expected texts with umlauts, dashes or ellipses compare equal
    // to the editor's strings.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Sets a parameter the way a host would: the plain value goes through the parameter's own
    // range into 0..1, with no gesture around it.
    void setPlain (MorvProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Collects the indices of the module panels that are currently visible; the tests expect
    // exactly one entry, the selected module.
    std::vector<int> visiblePanels (MorvEditor& editor)
    {
        std::vector<int> visible;
        for (int k = 0; k < numModuleKinds; ++k)
            if (editor.getPanel (k).isVisible())
                visible.push_back (k);
        return visible;
    }

    // Each test gets a fresh processor, and the editors are built inside the test bodies, so a
    // test can open several editors one after another on the same processor.
    struct EditorFixture : ::testing::Test
    {
        MorvProcessor processor;
    };

    // A signal for the track capture: seconds of a sine, then silence until the next snapshot.
    void heardSignal (MorvProcessor& processor, double seconds)
    {
        // A 440 Hz tone at -12 dB and 48 kHz, which the track capture counts as signal.
        auto tone = chain_test::sine (440.0, -12.0, seconds, 48000.0);
        chain_test::run (processor, tone);
        // At -200 dB the following 0.4 s add elapsed time without adding signal, so the status
        // reports total seconds and seconds with signal as different numbers.
        auto silence = chain_test::sine (440.0, -200.0, 0.4, 48000.0);
        chain_test::run (processor, silence);
    }
}

//==============================================================================
TEST_F (EditorFixture, LaysOutTheDesignSpaceAndScalesItAsAWhole)
{
    MorvEditor editor (processor);
    auto& content = editor.getContent();

    // At the design size the editor, its content and the canvas all match, and no scaling
    // transform is set.
    EXPECT_EQ (editor.getWidth(), 1100);
    EXPECT_EQ (editor.getHeight(), 760);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1100, 760));
    EXPECT_TRUE (content.getTransform().isIdentity());

    // Canvas coordinates of each header and body control; these must stay fixed at every window
    // size.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> design {
        { &editor.getLogoLink(), { 18, 8, 330, 92 } },
        { &editor.getTrackButton(), { 600, 14, 196, 36 } },
        { &editor.getMixButton(), { 600, 58, 196, 36 } },
        { &editor.getAnalyzerSelector(), { 816, 50, 268, 28 } },
        { &editor.getAnalyzerLabel(), { 816, 18, 268, 28 } },
        { &editor.getModuleStrip(), { 16, 110, 1068, 50 } },
        { &editor.getMeterPanel(), { 880, 170, 204, 574 } },
        { &editor.getOverlay(), { 16, 170, 856, 574 } },
    };

    const auto check = [&] (float scale)
    {
        for (const auto& [child, bounds] : design)
        {
            EXPECT_EQ (child->getParentComponent(), &content);
            EXPECT_EQ (child->getBounds(), bounds) << "design bounds at scale " << scale;
            // getLocalArea maps through the content's transform, so at scale 1.5 the overlay's
            // {16, 170, 856, 574} appears at {24, 255, 1284, 861} in editor coordinates.
            const auto shown = editor.getLocalArea (child, child->getLocalBounds().toFloat());
            EXPECT_EQ (shown, bounds.toFloat() * scale) << "on screen at scale " << scale;
        }

        // Every module panel fills the same body area as the overlay, so switching modules never
        // moves the layout.
        for (int k = 0; k < numModuleKinds; ++k)
            EXPECT_EQ (editor.getPanel (k).getBounds(), juce::Rectangle<int> (16, 170, 856, 574));
    };

    check (1.0f);

    // 1650×1140 is exactly 1.5 times the design size; the content keeps its bounds and only gains
    // a scale transform.
    editor.setSize (1650, 1140);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1100, 760));
    EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale (1.5f));
    check (1.5f);

    // The integer mapping of the meter panel: 880, 170, 204 and 574 each times 1.5 give 1320, 255,
    // 306 and 861.
    EXPECT_EQ (editor.getLocalArea (&editor.getMeterPanel(), editor.getMeterPanel().getLocalBounds()),
               juce::Rectangle<int> (1320, 255, 306, 861));
}

TEST_F (EditorFixture, WindowSizeKeepsItsProportionAndLimits)
{
    MorvEditor editor (processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor.isResizable());
    // The ratio 1100/760, about 1.447, is kept for any size the constrainer allows.
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1100.0 / 760.0, 1e-12);

    struct Case
    {
        juce::Rectangle<int> request, expected;
    };

    // Requested sizes are clamped between 0.75 and 2 times the design size: 400×300 becomes
    // 825×570, and 3000×2100 becomes 2200×1520. In the third case the width of 1650 is kept and
    // the height is derived from it, 1650 / 1.447 = 1140.
    for (const auto& c : { Case { { 0, 0, 400, 300 }, { 0, 0, 825, 570 } },
                           Case { { 0, 0, 3000, 2100 }, { 0, 0, 2200, 1520 } },
                           Case { { 0, 0, 1650, 1000 }, { 0, 0, 1650, 1140 } } })
    {
        // The four flags describe a drag of the bottom-right corner: top and left stay fixed,
        // bottom and right stretch.
        constrainer->setBoundsForComponent (&editor, c.request, false, false, true, true);
        EXPECT_EQ (editor.getBounds(), c.expected) << "request " << c.request.toString();
    }
}

TEST_F (EditorFixture, OpensOnTheProcessorsLastModuleClamped)
{
    // A stored index of 9 is clamped to the top index 7, -3 is clamped to 0, and an in-range 4 is
    // kept unchanged.
    for (const auto& [stored, shown] : { std::pair { 9, 7 }, std::pair { -3, 0 }, std::pair { 4, 4 } })
    {
        processor.selectedModule = stored;
        MorvEditor editor (processor);
        EXPECT_EQ (editor.getSelectedModule(), shown);
        EXPECT_EQ (processor.selectedModule.load(), shown) << "the clamped index is stored back";
        EXPECT_EQ (visiblePanels (editor), std::vector<int> { shown });
        EXPECT_EQ (editor.getModuleStrip().getSelectedCell(), shown);
        // A newly opened editor always starts with the overlay hidden, whatever module it shows.
        EXPECT_FALSE (editor.getOverlay().isVisible());
    }

    // A reopened editor shows the panel last shown.
    {
        // The editor is destroyed at the end of this scope; only processor.selectedModule carries
        // the selection over to the next editor.
        MorvEditor editor (processor);
        editor.selectModule (2);
    }
    MorvEditor reopened (processor);
    EXPECT_EQ (reopened.getSelectedModule(), 2);
}

TEST_F (EditorFixture, ModuleSelectionAndAssistantButtons)
{
    MorvEditor editor (processor);
    auto& overlay = editor.getOverlay();
    auto& strip = editor.getModuleStrip();

    editor.selectModule (3);
    EXPECT_EQ (visiblePanels (editor), std::vector<int> { 3 });
    EXPECT_EQ (processor.selectedModule.load(), 3);
    EXPECT_EQ (strip.getSelectedCell(), 3);

    // A click on a strip cell selects its panel.
    strip.onSelect (5);
    EXPECT_EQ (editor.getSelectedModule(), 5);
    EXPECT_EQ (visiblePanels (editor), std::vector<int> { 5 });

    // "Spur-Assistent" toggles the overlay, in front of the panel.
    editor.getTrackButton().onClick();
    EXPECT_TRUE (overlay.isVisible());
    // Being the last child puts the overlay in front of the panel, for drawing and for mouse hits
    // alike.
    EXPECT_EQ (overlay.getParentComponent()->getChildren().getLast(), &overlay);
    editor.getTrackButton().onClick();
    EXPECT_FALSE (overlay.isVisible());

    // Selecting the panel already shown still hides the overlay.
    editor.getTrackButton().onClick();
    // Selecting the module that is already shown still goes through selectModule's full path,
    // which hides the overlay.
    editor.selectModule (5);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (visiblePanels (editor), std::vector<int> { 5 });

    // The overlay's close button hides it.
    editor.getTrackButton().onClick();
    overlay.closeButton.onClick();
    EXPECT_FALSE (overlay.isVisible());

    // "Mix-Assistent" hides the overlay and shows the mix panel.
    editor.getTrackButton().onClick();
    // The mix button hides the overlay and selects moduleMix, and the choice is stored in the
    // processor like any other selection.
    editor.getMixButton().onClick();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (editor.getSelectedModule(), moduleMix);
    EXPECT_EQ (visiblePanels (editor), std::vector<int> { moduleMix });
    EXPECT_EQ (processor.selectedModule.load(), moduleMix);
}

TEST_F (EditorFixture, HeaderTextsLinkAndSelector)
{
    MorvEditor editor (processor);

    EXPECT_NE (editor.getContent().badge, nullptr) << "the embedded badge loads";
    EXPECT_EQ (editor.getLogoLink().getURL().toString (false), maker::websiteUrl);
    // The tooltip shows the website address with its scheme removed; the next check guards against
    // a leftover "://".
    EXPECT_EQ (editor.getLogoLink().getTooltip(), maker::addressWithoutScheme (maker::websiteUrl));
    EXPECT_FALSE (editor.getLogoLink().getTooltip().contains ("://"));
    EXPECT_EQ (editor.getLogoLink().getTitle(), "Talvik Soft Website");
    EXPECT_EQ (editor.getLogoLink().getButtonText(), "");

    EXPECT_EQ (editor.getAnalyzerLabel().getText(), "ANALYZER");
    auto& selector = editor.getAnalyzerSelector();
    // Four analyzer modes; the first one, off, has an empty tooltip.
    ASSERT_EQ (selector.buttons.size(), 4u);
    const char* labels[] = { "Aus", "Eingang", "Ausgang", "Beide" };
    const char* tips[] = { "", "Spektrum am Eingang des Kanalzugs", "Spektrum am Ausgang des Kanalzugs", "Eingang grau, Ausgang blau" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (selector.buttons[i]->getButtonText(), labels[i]);
        EXPECT_EQ (selector.buttons[i]->getTooltip(), tips[i]);
    }

    // GestureLog records the begin, value and end calls on one parameter. The second button writes
    // the plain choice 1 inside a single gesture.
    GestureLog analyzer (*processor.parameters.getParameter ("analyzer"));
    selector.buttons[1]->onClick();
    EXPECT_EQ (analyzer.events, (GestureEvents { "begin", "value 1.00", "end" }));

    EXPECT_EQ (editor.getTrackButton().getButtonText(), "Spur-Assistent");
    EXPECT_EQ (editor.getMixButton().getButtonText(), "Mix-Assistent");
    EXPECT_EQ (editor.getMixButton().getTooltip(), utf8 ("Alle Morvane im Projekt hören gemeinsam zu und bekommen passende Pegel"));
    EXPECT_EQ (editor.getMixButton().findColour (juce::TextButton::buttonColourId), palette::orange);
    // The track button uses its own ARGB colour, while the mix button takes the palette's orange.
    EXPECT_EQ (editor.getTrackButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xbf2aa7ff));
}

TEST_F (EditorFixture, TimerShowsTheTrackAssistantsListening)
{
    // The capture needs a prepared processor: 48 kHz with 480-sample blocks.
    processor.prepareToPlay (48000.0, 480);
    MorvEditor editor (processor);
    auto& overlay = editor.getOverlay();
    editor.getTrackButton().onClick();
    ASSERT_TRUE (overlay.isVisible());

    // Each call starts a fresh listening run, feeds the tone plus 0.4 s of silence, runs one tick
    // and returns the overlay's status. The second status reports 3.0 s, not 5.9 s, so starting
    // again restarts the count.
    const auto statusAfter = [&] (double seconds)
    {
        processor.startTrackListening();
        heardSignal (processor, seconds);
        editor.timerCallback();
        return overlay.statusText;
    };

    // 2.9 s of signal is below the 3 s minimum, so the status still asks for more signal and the
    // listen button offers to finish with a proposal.
    const auto early = statusAfter (2.9);
    EXPECT_TRUE (early.startsWith (utf8 ("Hört zu … "))) << early;
    EXPECT_TRUE (early.endsWith (" s, davon 2.9 s mit Signal. Mindestens 3 Sekunden Signal.")) << early;
    // While the track capture runs, the track button's caption shows the same progress as the
    // overlay.
    EXPECT_TRUE (editor.getTrackButton().getButtonText().startsWith (utf8 ("Hört zu … "))) << editor.getTrackButton().getButtonText();
    EXPECT_EQ (overlay.listenButton.getButtonText(), utf8 ("Fertig – Vorschlag"));

    const auto enough = statusAfter (3.0);
    EXPECT_TRUE (enough.endsWith (" s, davon 3.0 s mit Signal. Mehr ist genauer: der ganze Song oder sein lautester Teil."))
        << enough;

    // Stopping restores both captions on the next tick.
    processor.stopTrackListening();
    editor.timerCallback();
    EXPECT_EQ (editor.getTrackButton().getButtonText(), "Spur-Assistent");
    EXPECT_EQ (overlay.listenButton.getButtonText(), utf8 ("Zuhören"));

    // Not listening: a changed role or intensity recomputes the proposal.
    setPlain (processor, "role", 9.0f);
    setPlain (processor, "ta_intensity", 2.0f);
    editor.timerCallback();
    EXPECT_EQ (overlay.lastRole, 9);
    EXPECT_EQ (overlay.lastIntensity, 2);
    EXPECT_TRUE (overlay.statusText.startsWith (utf8 ("Vorschlag für Bass aus 3 s Signal."))) << overlay.statusText;
}

TEST_F (EditorFixture, MixButtonCaptionFollowsTheRegistrysRun)
{
    // The registry is a process-wide singleton, so its listening state is shared with every
    // processor and editor.
    auto& registry = InstanceRegistry::getInstance();
    MorvEditor editor (processor);

    registry.startListening();
    {
        // A run that started 12.9 s ago.
        const platform::ScopedLock lock (registry.registryLock);
        registry.listenStartMs -= 12900.0;
    }
    editor.timerCallback();
    // 12.9 s is shown as 12 s because the caption truncates rather than rounds.
    EXPECT_EQ (editor.getMixButton().getButtonText(), utf8 ("Hört zu … 12 s")) << "seconds are truncated";

    registry.stopListening();
    editor.timerCallback();
    EXPECT_EQ (editor.getMixButton().getButtonText(), "Mix-Assistent");
}

TEST_F (EditorFixture, TimerDrivesStripAndMeters)
{
    MorvEditor editor (processor);
    // The first tick takes the initial state, so later changes are compared against it.
    editor.timerCallback();

    processor.inputPeakDb = -6.0f;
    processor.shortTermLufs = -18.0f;
    setPlain (processor, "comp_on", 1.0f);
    processor.compGainReductionDb = -4.0f;

    // refresh reports whether the strip's shown state differed from the processor's and takes the
    // new state; comp_on and the reduction changed after the first tick.
    EXPECT_TRUE (editor.getModuleStrip().refresh()) << "the tick has not seen the change yet";
    processor.compGainReductionDb = -5.0f;
    editor.timerCallback();
    EXPECT_FALSE (editor.getModuleStrip().refresh()) << "the tick took the new state";
    // The input bar shows the peak as linear amplitude: -6 dB gives 10^(-6/20) = 0.501187.
    EXPECT_NEAR (editor.getMeterPanel().getBarLevel (ui::MeterPanel::input), 0.501187f, 1e-5f);
    EXPECT_FLOAT_EQ (editor.getMeterPanel().getLoudness(), -18.0f);
}

//==============================================================================
// The editor closes while the user is still dragging: an EQ handle, another track's bubble on the
// mix stage and the output knob each had a gesture open. None of them stays open in the host.
TEST_F (EditorFixture, ClosingMidDragLeavesNoGestureOpen)
{
    // A second instance, named Bass and panned to 60, appears on this editor's mix stage. EQ band
    // 1 is enabled here so its display has a handle to grab.
    MorvProcessor other;
    other.updateTrackProperties ({ "Bass", {} });
    other.setParameterValue ("pan", 60.0f);
    processor.setParameterValue (eqBandParamId (1, "used"), 1.0f);

    // Logs for the other instance's pan and out_gain, and for this instance's band 1 frequency,
    // band 1 gain and out_gain.
    std::vector<std::unique_ptr<GestureLog>> logs;
    for (auto* id : { "pan", "out_gain" })
        logs.push_back (std::make_unique<GestureLog> (*other.parameters.getParameter (id)));
    for (auto id : { eqBandParamId (1, "freq"), eqBandParamId (1, "gain"), juce::String ("out_gain") })
        logs.push_back (std::make_unique<GestureLog> (*processor.parameters.getParameter (id)));

    // A press followed by a 12 px right, 9 px up drag with the left button held; no mouseUp
    // follows, so every gesture is left open.
    const auto press = [] (juce::Component& c, juce::Point<float> at)
    {
        c.mouseDown (mouseEvent (c, at, at));
        c.mouseDrag (mouseEvent (c, at.translated (12.0f, -9.0f), at, juce::ModifierKeys::leftButtonModifier, 1, true));
    };

    {
        MorvEditor editor (processor);

        editor.selectModule (moduleEq);
        auto& eq = dynamic_cast<EqPanel&> (editor.getPanel (moduleEq));
        press (eq.display, eq.display.handlePosition (1));

        editor.selectModule (moduleMix);
        auto& mix = dynamic_cast<MixPanel&> (editor.getPanel (moduleMix));
        // Switches the mix panel to the stage view, where each registered instance has a bubble.
        mix.setView (true);
        const auto& entries = mix.stage.getEntries();
        ASSERT_EQ (entries.size(), 2u);
        ASSERT_EQ (entries[0].instance, &other);
        // Dragging the other track's bubble opens gestures on that instance's pan and out_gain.
        press (mix.stage, mix.stage.entryBounds (entries[0]).getCentre());

        auto& knob = editor.getMeterPanel().outKnob.slider;
        press (knob, knob.getLocalBounds().getCentre().toFloat());

        // Before the close, each watched parameter has exactly one gesture open.
        for (const auto& log : logs)
            ASSERT_EQ (std::count (log->events.begin(), log->events.end(), "begin"), 1) << log->parameter.getParameterID();
    }

    // Destroying the editor must end each open gesture, so every log again pairs each begin with
    // an end.
    for (const auto& log : logs)
        EXPECT_TRUE (log->followsGestureRule()) << log->parameter.getParameterID() << " left open";
}

TEST_F (EditorFixture, ScreenshotAtDesignSize)
{
    processor.updateTrackProperties ({ "Lead Vocals", juce::Colour (0xffe0559b) });
    setPlain (processor, "comp_on", 1.0f);
    setPlain (processor, "sat_on", 1.0f);
    setPlain (processor, eqBandParamId (0, "used"), 1.0f);
    setPlain (processor, eqBandParamId (3, "used"), 1.0f);
    setPlain (processor, "out_gain", -1.5f);
    processor.compGainReductionDb = -3.5f;
    processor.selectedModule = moduleComp;

    MorvEditor editor (processor);
    // The timer is stopped, so no tick overwrites the hand-set meter values before the render.
    editor.stopTimer();
    // Two level updates, the second lower than the first, with the output first above 0 dB; the
    // picture shows the meters after that drop.
    processor.inputPeakDb = -4.0f;
    processor.outputPeakDb = 1.0f;
    processor.shortTermLufs = -14.2f;
    editor.getMeterPanel().updateLevels();
    processor.inputPeakDb = -9.0f;
    processor.outputPeakDb = -5.0f;
    editor.getMeterPanel().updateLevels();
    // Brings the strip in line with the enabled comp, sat and EQ bands before rendering.
    editor.getModuleStrip().refresh();

    EXPECT_TRUE (screenshots::matchesReference (screenshots::render (editor), "editor"));
}

//==============================================================================
// The editor opens and closes again and again on an instance whose audio runs on another
// thread: the meters, rings and strip read what the audio thread publishes meanwhile.
TEST (EditorStress, OpensAndClosesWhileAudioRuns)
{
    MorvProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // The component count before the test, to prove that every editor removed what it put on the
    // desktop.
    const int componentsBefore = juce::Desktop::getInstance().getNumComponents();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running.load())
        {
            // A phase step of 0.0577 rad per sample at 48 kHz is about 0.0577 × 48000 / 2π ≈ 441
            // Hz, at half amplitude on both channels.
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.0577)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));

            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
            // The pause between blocks lets the editor cycles interleave with the audio thread
            // instead of being starved by it.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    const auto cycle = [&] (int index)
    {
        // createEditorIfNeeded returns an editor that the unique_ptr owns, so reset destroys it
        // and must clear the processor's active editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<MorvEditor*> (editor.get()), nullptr);
        dynamic_cast<MorvEditor&> (*editor).selectModule (index % numModuleKinds);
        // The predicate never becomes true, so this runs the message loop for the full 70 ms.
        dispatchUntil ([] { return false; }, 70); // a couple of timer ticks
        screenshots::render (*editor);
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    };

    // Three warm-up cycles, so one-time caches are not counted as growth in the measured cycles.
    for (int i = 0; i < 3; ++i)
        cycle (i); // caches of fonts and glyphs fill up here

    // mallinfo2().uordblks is glibc's count of allocated heap bytes in use.
    const auto heapBefore = mallinfo2().uordblks;

    for (int i = 0; i < 25; ++i)
        cycle (i);

    const auto heapAfter = mallinfo2().uordblks;
    running = false;
    audio.join();

    // More than 100 blocks prove the audio thread really ran alongside the editor cycles.
    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), componentsBefore);
    // One editor holds well over 100 kB (its analyser alone), so 25 lost ones would show; what
    // does grow here stays the same for 25 or 100 cycles.
    EXPECT_LT ((double) heapAfter - (double) heapBefore, 1.0e6) << "heap grew from " << heapBefore << " to " << heapAfter;
}

//==============================================================================
TEST (EditorWindow, MorvEditorTakesClicksInARealWindow)
{
    // Native window tests need a display with a window manager; without one the test is skipped,
    // not failed.
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    MorvProcessor processor;
    const int peersBefore = juce::ComponentPeer::getNumPeers();

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& morv = dynamic_cast<MorvEditor&> (*editor);
        juce::DocumentWindow window ("Morvane Editor", palette::dark, juce::DocumentWindow::closeButton, false);
        window.setUsingNativeTitleBar (true);
        // Non-owned content: the unique_ptr keeps ownership, and the window resizes to the
        // editor's size.
        window.setContentNonOwned (editor.get(), true);
        window.centreWithSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop();
        window.setVisible (true);

        // Clicks are only aimed once the window has reached the design size, so the strip's design
        // coordinates match the screen.
        ASSERT_TRUE (waitForSettledWindow (window, 1100, 760)) << "window never reached its size";
        // PeerMouse sends real mouse events through the window's peer, so hit testing and click
        // handling run as for a user.
        PeerMouse mouse { *window.getPeer() };
        auto& strip = morv.getModuleStrip();

        // A point 20 px right of the sat cell's centre is still inside the cell and selects that
        // module.
        mouse.click (mouse.at (strip, strip.cellBounds (moduleSat).getCentre().roundToInt().translated (20, 0)));
        EXPECT_EQ (morv.getSelectedModule(), moduleSat);
        EXPECT_TRUE (morv.getPanel (moduleSat).isShowing());

        GestureLog compSwitch (*processor.parameters.getParameter ("comp_on"));
        // The power box switches comp_on in one gesture without changing the selected module.
        mouse.click (mouse.at (strip, strip.powerBox (moduleComp).getCentre().roundToInt()));
        EXPECT_EQ (compSwitch.events, (GestureEvents { "begin", "value 1.00", "end" }));
        EXPECT_EQ (morv.getSelectedModule(), moduleSat);

        auto& trackButton = morv.getTrackButton();
        mouse.click (mouse.at (trackButton, trackButton.getLocalBounds().getCentre()));
        EXPECT_TRUE (dispatchUntil ([&] { return morv.getOverlay().isShowing(); }));

        // The strip repaints its switch on the next tick.
        EXPECT_TRUE (dispatchUntil ([&] { return ! strip.refresh(); }));

        window.setVisible (false);
        // The content is detached before the scope ends, because the window, declared after the
        // editor, is destroyed first and must not touch it.
        window.clearContentComponent();
    }

    // Peers close asynchronously, so messages are dispatched until the count is back to where it
    // started.
    EXPECT_TRUE (dispatchUntil ([&] { return juce::ComponentPeer::getNumPeers() == peersBefore; }));
}
