/*
 * Tests the Unmask panel of a processor instance: its target list, built from the other instances
 * in the registry, its status line and its graph of cut bars. The fixture registers processors
 * prepared at 48 kHz, and `open` builds each panel with its own analyzer at the size the editor
 * gives it. The tests call `tick` by hand wherever the panel should react to registry or processor
 * changes. `pick` sets a list entry the way the popup does and then pumps messages, so `onChange`
 * runs before the checks. `playTogether` feeds two instances in alternating 480-sample blocks so
 * that the own track can analyse its target's audio.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "DisplayTestSupport.h"
#include "GestureLog.h"
#include "PanelTestSupport.h"
#include "RegistryTestSupport.h"
#include "ScreenshotHarness.h"
#include "SyntheticMouse.h"
#include "editor/MorvEditor.h"
#include "editor/Palette.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/panels/UnmaskPanel.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <cmath>
#include <memory>

namespace
{
// Shared registry; the tests read its `revision` counter before and after a pick to see that
// linking a target changed it.
InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Pumps the message loop for 10 ms so that an asynchronously posted `onChange` is delivered before
// the test checks its effects.
void dispatchMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); }

// A pick in the list's popup: the selection changes at once and onChange follows as a message.
void pick (juce::ComboBox& box, int itemIndex)
{
    // With `sendNotificationAsync` the selected index changes at once, but `onChange` only arrives
    // as a message; PickWaitingForItsNotificationSurvivesARegistryChange depends on that gap.
    box.setSelectedItemIndex (itemIndex, juce::sendNotificationAsync);
    dispatchMessages();
}

juce::StringArray itemTexts (const juce::ComboBox& box)
{
    // Item texts in list order; in every test below, item 0 is the "none" entry.
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

// Opens the base's graph and knob row to the tests.
struct Panel : UnmaskPanel
{
    using UnmaskPanel::UnmaskPanel;
    using KnobPanel::graph;
    using KnobPanel::knobs;
};

// One instance's open Unmask panel, at the size the editor gives it.
struct OpenPanel
{
    // Members are initialised in declaration order, so `analyzer` exists before `panel` takes a
    // reference to it; swapping the two fields would pass the panel an unconstructed analyzer.
    explicit OpenPanel (MorvProcessor& p) : analyzer (p), panel (p, analyzer)
    {
        // 856 x 574 is the size the editor gives the panel, as EditorTicksItWhileItIsShown checks.
        panel.setSize (856, 574);
        panel.setVisible (true);
    }

    // Calls the panel's timer work directly, so each test decides when a rebuild or status update
    // happens.
    void tick() { panel.timerTick(); }

    ui::AnalyzerData analyzer;
    Panel panel;
};

// Role numbers of the "role" choice used below.
constexpr float roleBass = 9.0f, rolePad = 13.0f;

class UnmaskPanelTest : public RegistryInstancesTest
{
protected:
    // Drops the open panels before the base teardown, since each panel and analyzer holds a
    // reference to a processor made through the fixture.
    void TearDown() override
    {
        panels.clear();
        RegistryInstancesTest::TearDown();
    }

    // A registered instance, prepared to play, with the given role.
    MorvProcessor& make (const char* name, float role = 0.0f)
    {
        auto& p = makeInstance (name);
        // 480 samples at 48 kHz is a 10 ms block, the same block size that `playTogether` uses.
        p.prepareToPlay (48000.0, 480);
        // The role is a parameter choice; the target list prints its name in parentheses after the
        // track name, e.g. "Bass DI (Bass)".
        p.setParameterValue ("role", role);
        return p;
    }

    OpenPanel& open (MorvProcessor& p)
    {
        // Each `OpenPanel` lives on the heap, so the reference returned here stays valid when
        // `panels` grows and reallocates.
        panels.push_back (std::make_unique<OpenPanel> (p));
        return *panels.back();
    }

    std::vector<std::unique_ptr<OpenPanel>> panels;
};

// One second of summed sines (frequency, peak dB).
chain_test::Stereo partials (std::initializer_list<std::pair<double, double>> list)
{
    // 48000 samples is one second at 48 kHz; every sine is added to both channels, so peaks of the
    // sum can exceed any single partial's level.
    chain_test::Stereo sum { std::vector<float> (48000), std::vector<float> (48000) };
    for (auto [hz, db] : list)
    {
        const auto s = chain_test::sine (hz, db, 1.0, 48000.0);
        for (size_t i = 0; i < sum.left.size(); ++i)
        {
            sum.left[i] += s.left[i];
            sum.right[i] += s.right[i];
        }
    }
    return sum;
}

// Runs both tracks block by block in turn, as a host runs two tracks of one project.
void playTogether (MorvProcessor& own, chain_test::Stereo ownSignal, MorvProcessor& target,
                   chain_test::Stereo targetSignal)
{
    constexpr int block = 480;
    juce::MidiBuffer midi;
    // Only whole blocks are processed: one second gives 48000 / 480 = 100 blocks with nothing left
    // over.
    for (int offset = 0; offset + block <= ownSignal.size(); offset += block)
    {
        // The buffers wrap the signal vectors in place, so processing rewrites these by-value
        // copies and never the caller's data.
        float* t[] = { targetSignal.left.data() + offset, targetSignal.right.data() + offset };
        juce::AudioBuffer<float> targetBuffer (t, 2, block);
        target.processBlock (targetBuffer, midi);

        float* o[] = { ownSignal.left.data() + offset, ownSignal.right.data() + offset };
        juce::AudioBuffer<float> ownBuffer (o, 2, block);
        own.processBlock (ownBuffer, midi);
    }
}

// Design-size geometry of the graph's plot, worked out from its margins.
constexpr float plotX = 14.0f, plotTop = 40.0f, plotWidth = 794.0f, plotHeight = 272.0f;

// Maps a masking band to the x pixel of its centre in the design-size plot, with a log axis from
// 50 Hz to 16 kHz. Example: band 8 is 62.5 * 2^4 = 1000 Hz; ln(20) / ln(320) ≈ 0.5193, and 14 +
// 794 * 0.5193 ≈ 426.4, which rounds to 426.
int bandCentreX (int band)
{
    // Centres are half an octave apart from 62.5 Hz: band 0 is 62.5 Hz and band 2 is 125 Hz.
    const double hz = 62.5 * std::pow (2.0, band / 2.0);
    return (int) std::lround (plotX + plotWidth * std::log (hz / 50.0) / std::log (16000.0 / 50.0));
}
} // namespace

//==============================================================================
TEST_F (UnmaskPanelTest, KnobsTargetListAndTheirPlaces)
{
    auto& own = make ("Gitarre");
    auto& o = open (own);
    auto& panel = o.panel;

    // Each entry gives a parameter id, its label and its tooltip, in the order the knobs must
    // appear.
    expectKnobRow (panel.knobs, own,
                   { { "unmask_amount", "Menge", "Größte Absenkung je Band" },
                     { "unmask_sens", "Empfindlichkeit",
                       "Wie früh diese Spur als verdeckend gilt: 0 % nur wenn sie lauter ist als das Ziel, 100 % "
                       "schon 20 dB darunter" },
                     { "unmask_speed", "Tempo", "Wie schnell die Absenkung greift (losgelassen wird viermal langsamer)" },
                     { "unmask_low", "Von", "Unterste Frequenz, in der Platz gemacht wird" },
                     { "unmask_high", "Bis", "Oberste Frequenz, in der Platz gemacht wird" } });

    EXPECT_EQ (panel.targetLabel.getText(), utf8 ("PLATZ MACHEN FÜR"));
    EXPECT_EQ (panel.targetBox.getTooltip(), utf8 ("Die Spur, die besser zu hören sein soll. Diese Spur hier wird in den "
                                                   "Bändern leiser, in denen sie das Ziel verdeckt"));
    // The label and the box share x 554 and width 288; the 20-pixel label ends at y 420, where the
    // box begins.
    EXPECT_EQ (panel.targetLabel.getBounds(), juce::Rectangle<int> (554, 400, 288, 20));
    EXPECT_EQ (panel.targetBox.getBounds(), juce::Rectangle<int> (554, 420, 288, 30));

    // Alone in the process: nothing to choose but none.
    EXPECT_EQ (itemTexts (panel.targetBox), juce::StringArray (utf8 ("– keine –")));
    EXPECT_EQ (panel.targetBox.getSelectedItemIndex(), 0);
    // `targetIds` holds one id per entry after "none", so an empty vector goes with a list that
    // has only "none".
    EXPECT_TRUE (panel.targetIds.empty());
}

TEST_F (UnmaskPanelTest, ListNamesOtherTracksAndEachPickTargetsItsOwnInstance)
{
    // Four instances are registered and own is the third; the list leaves out own and keeps
    // registry order for the rest.
    auto& bass = make ("Bass DI", roleBass);
    auto& own = make ("Gitarre");
    auto& padA = make ("Pad", rolePad);
    auto& padB = make ("Pad", rolePad);
    auto& o = open (own);
    auto& box = o.panel.targetBox;

    const juce::StringArray expected { utf8 ("– keine –"), "Bass DI (Bass)", utf8 ("Pad (Pad/Fläche)"),
                                       utf8 ("Pad (Pad/Fläche)") };
    EXPECT_EQ (itemTexts (box), expected) << "every other instance, in registry order";
    // `targetIds[i - 1]` is the instance behind item i, which is how two entries named "Pad" still
    // lead to different instances.
    EXPECT_EQ (o.panel.targetIds, (std::vector<juce::int64> { bass.instanceId, padA.instanceId, padB.instanceId }));

    // The two identical entries lead to two different instances, and the list keeps showing the
    // pick after the rebuild that the new target causes.
    for (auto [index, target] : { std::pair<int, MorvProcessor*> { 3, &padB }, { 2, &padA }, { 1, &bass } })
    {
        // The pick must bump the registry revision; that revision change then makes the next tick
        // rebuild the list.
        const int revisionBefore = registry().revision.load();
        pick (box, index);
        EXPECT_EQ (own.unmaskTargetId.load(), target->instanceId.load()) << index;
        EXPECT_EQ (own.parameters.state.getProperty ("unmask_target").toString(), juce::String (target->instanceId.load()));
        // The shared slot is linked in the pick itself, without waiting for a tick.
        EXPECT_EQ (own.targetSlotIndex.load(), target->shareSlotIndex) << "linked at once";
        EXPECT_NE (registry().revision.load(), revisionBefore);

        // This tick rebuilds the list because the revision changed, and the pick must stay
        // selected with the count unchanged.
        o.tick();
        EXPECT_EQ (box.getSelectedItemIndex(), index);
        EXPECT_EQ (box.getNumItems(), 4);
    }

    // A renamed track shows its new name from the next tick.
    bass.updateTrackProperties ({ "Synth Bass", {} });
    o.tick();
    EXPECT_EQ (box.getItemText (1), "Synth Bass (Bass)");
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
}

TEST_F (UnmaskPanelTest, ChoosingATrackSwitchesUnmaskOnAndChoosingNoneLeavesIt)
{
    auto& own = make ("Gitarre");
    auto& other = make ("Bass DI", roleBass);
    auto& o = open (own);

    struct Case
    {
        const char* what;
        bool onBefore;
        int index;
        bool onAfter;
        GestureEvents events;
    };
    // Choosing a track while Unmask is off turns it on as one host gesture (begin, value, end).
    // Choosing "none" never turns the module off, and a module that is already on gets no gesture.
    const Case cases[] = {
        { "track while off", false, 1, true, { "begin", "value 1.00", "end" } },
        { "track while on", true, 1, true, {} },
        { "none while on", true, 0, true, {} },
        { "none while off", false, 0, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Presets a target that differs from the coming pick, so every pick is a change: picking
        // "none" needs an existing target, and picking a track needs none to be set.
        own.setUnmaskTarget (c.index == 0 ? other.instanceId.load() : 0); // the pick must change something
        own.setParameterValue ("unmask_on", c.onBefore ? 1.0f : 0.0f);
        o.tick();

        // Records gestures on `unmask_on` only from here, so the setup above does not show up in
        // `events`.
        GestureLog log (*own.parameters.getParameter ("unmask_on"));
        pick (o.panel.targetBox, c.index);
        EXPECT_EQ (own.unmaskTargetId.load(), c.index == 0 ? 0 : other.instanceId.load());
        EXPECT_EQ (own.isModuleOn (moduleUnmask), c.onAfter);
        EXPECT_EQ (log.events, c.events);
    }
}

TEST_F (UnmaskPanelTest, TargetThatIsNotLoadedStaysSetUntilNoneIsChosen)
{
    auto& own = make ("Gitarre");
    auto& other = make ("Bass DI", roleBass);
    auto& o = open (own);
    pick (o.panel.targetBox, 1);
    const auto id = other.instanceId.load();

    // After the target is destroyed, own keeps its id. The list drops the entry, shows no
    // selection (-1) and puts a notice in its text.
    destroyInstance (other);
    o.tick();
    auto& box = o.panel.targetBox;
    EXPECT_EQ (itemTexts (box), juce::StringArray (utf8 ("– keine –")));
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (box.getText(), "(Ziel nicht geladen)");
    EXPECT_EQ (own.unmaskTargetId.load(), id);
    EXPECT_EQ (o.panel.describeStatus().text, utf8 ("Zielspur nicht gefunden – rechts neu wählen"));

    // Choosing "none" clears both the atomic id and the stored `unmask_target` property, which
    // becomes "0".
    pick (box, 0);
    EXPECT_EQ (own.unmaskTargetId.load(), 0);
    EXPECT_EQ (own.parameters.state.getProperty ("unmask_target").toString(), "0");
    o.tick();
    EXPECT_EQ (box.getText(), utf8 ("– keine –"));
    EXPECT_EQ (o.panel.describeStatus().text, utf8 ("Rechts unten die Spur wählen, für die hier Platz gemacht wird"));
}

TEST_F (UnmaskPanelTest, PickWaitingForItsNotificationSurvivesARegistryChange)
{
    auto& own = make ("Gitarre");
    auto& bass = make ("Bass DI", roleBass);
    auto& o = open (own);
    auto& box = o.panel.targetBox;
    o.tick();

    // The popup has closed on the pick, but onChange has not arrived yet when the registry
    // changes and the timer ticks.
    box.setSelectedItemIndex (1, juce::sendNotificationAsync);
    // A registry change arrives while the pick's notification is still queued.
    make ("Keys");
    o.tick();
    // Rebuilding now would reorder or replace items under a selection that `onChange` has not
    // handled yet, so the tick must leave the list alone.
    EXPECT_EQ (box.getNumItems(), 2) << "no rebuild while the pick waits";

    // The queued `onChange` reads index 1, which still means Bass because the list was not
    // rebuilt.
    dispatchMessages();
    EXPECT_EQ (own.unmaskTargetId.load(), bass.instanceId.load());
    o.tick();
    // Once the pick has been handled, the next tick rebuilds with "Keys" added and keeps Bass at
    // index 1.
    EXPECT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
}

// On the real screen (its own suite, so that it takes its turn with the other window tests).
class UnmaskPanelWindow : public UnmaskPanelTest
{
};

TEST_F (UnmaskPanelWindow, ListIsRebuiltOnlyOnceItsPopupHasClosed)
{
    // An open popup needs a real window, so the test is skipped without a display and window
    // manager.
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    auto& own = make ("Gitarre");
    make ("Bass DI", roleBass);
    auto& o = open (own);
    auto& box = o.panel.targetBox;
    o.tick();

    ComponentWindow shown (o.panel);
    ASSERT_TRUE (shown.isSettled);
    // Opens the popup with a synthetic mouse click; while it is open, ticks must not rebuild the
    // list under it.
    ASSERT_TRUE (openListWithAClick (box, shown));

    make ("Keys");
    o.tick();
    EXPECT_EQ (box.getNumItems(), 2) << "the open list is left alone";

    juce::PopupMenu::dismissAllActiveMenus();
    // Waits until the popup has really closed; only then may the next tick rebuild.
    ASSERT_TRUE (dispatchUntil ([&] { return ! box.isPopupActive(); }));
    o.tick();
    EXPECT_EQ (itemTexts (box), (juce::StringArray { utf8 ("– keine –"), "Bass DI (Bass)", "Keys (Klavier/Keys)" }));
}

//==============================================================================
TEST_F (UnmaskPanelTest, StatusFollowsLinkSignalAndDeepestCut)
{
    auto& own = make ("Gitarre");
    auto& target = make ("Bass DI", roleBass);
    auto& o = open (own);

    struct Case
    {
        const char* what;
        juce::int64 targetId; // -1: the registered target
        bool valid;
        std::vector<std::pair<int, float>> cuts;
        const char* text;
        juce::Colour colour;
    };
    // Cases go from no target, to an unregistered id, to a silent target, then to cut depths. -0.1
    // dB counts as no cut. Band 11 is 62.5 * 2^5.5 ≈ 2828 Hz, shown as "2.83 kHz", and its -4.3
    // beats -4.2. When bands 5 and 3 tie at -6, band 3 (≈177 Hz) is named even though band 5 is
    // listed first.
    const Case cases[] = {
        { "no target", 0, false, {}, "Rechts unten die Spur wählen, für die hier Platz gemacht wird", palette::muted },
        { "target not loaded", 0x5eed, false, {}, "Zielspur nicht gefunden – rechts neu wählen", palette::muted },
        { "target silent", -1, false, { { 4, -3.0f } }, "Zielspur spielt gerade nicht – keine Absenkung", palette::muted },
        { "no cut", -1, true, {}, "Keine Verdeckung – beide Spuren haben Platz", palette::white },
        { "a tenth of a dB is no cut", -1, true, { { 2, -0.1f } }, "Keine Verdeckung – beide Spuren haben Platz",
          palette::white },
        { "deepest band", -1, true, { { 2, -1.0f }, { 11, -4.3f }, { 14, -4.2f } },
          "Am stärksten verdeckt: 2.83 kHz (-4.3 dB)", palette::white },
        { "first of equal bands", -1, true, { { 5, -6.0f }, { 3, -6.0f }, { 0, -0.5f } },
          "Am stärksten verdeckt: 177 Hz (-6.0 dB)", palette::white },
        { "lowest band", -1, true, { { 0, -12.0f } }, "Am stärksten verdeckt: 62 Hz (-12.0 dB)", palette::white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        own.setUnmaskTarget (c.targetId < 0 ? target.instanceId.load() : c.targetId);
        own.unmaskTargetValid = c.valid;
        // Zeroes every band before each case, so no cut left from the previous case can decide the
        // deepest band.
        for (auto& r : own.unmaskReductionDb)
            r = 0.0f;
        for (auto [band, cut] : c.cuts)
            own.unmaskReductionDb[(size_t) band] = cut;

        const auto status = o.panel.describeStatus();
        EXPECT_EQ (status.text, utf8 (c.text));
        EXPECT_EQ (status.colour, c.colour);
    }
}

TEST_F (UnmaskPanelTest, StatusNamesTheBandWhereRealAudioMasksTheTarget)
{
    auto& own = make ("Gitarre");
    auto& target = make ("Gesang");
    auto& o = open (own);
    pick (o.panel.targetBox, 1);
    ASSERT_TRUE (own.isModuleOn (moduleUnmask));

    // This track is louder than the target at 1 kHz only; elsewhere the target stands out.
    own.setParameterValue ("unmask_sens", 0.0f);
    playTogether (own, partials ({ { 1000.0, -12.0 } }), target,
                  partials ({ { 250.0, -6.0 }, { 1000.0, -18.0 }, { 4000.0, -6.0 } }));

    // Only the prefix is checked, because the depth depends on how far the detectors have settled.
    EXPECT_TRUE (o.panel.describeStatus().text.startsWith (utf8 ("Am stärksten verdeckt: 1.00 kHz (-")))
        << o.panel.describeStatus().text;
}

TEST_F (UnmaskPanelTest, CutBarsHangFromTheTopAndFadeWhileTheModuleIsOff)
{
    auto& own = make ("Gitarre");
    auto& o = open (own);
    for (auto& level : own.unmaskOwnDb)
        level = -70.0f; // low bars keep the top of the plot clear
    // Three depths: 12 dB gives a long bar, 1 dB a short gold one, and 0.1 dB must not be drawn at
    // all.
    own.unmaskReductionDb[8] = -12.0f;
    own.unmaskReductionDb[3] = -0.1f;
    own.unmaskReductionDb[4] = -1.0f;

    // 272 * 0.35 = 95.2, so the 12 dB bar should reach y 40 + 95 = 135; the checks sample 3 pixels
    // above and below that point.
    const int depth = (int) (plotHeight * 0.35f);
    // Takes a fresh snapshot for each pixel, so every read shows the graph with the current
    // `unmask_on` value.
    auto pixel = [&] (int x, int y) { return o.panel.graph.createComponentSnapshot (o.panel.graph.getLocalBounds()).getPixelAt (x, y); };

    for (bool on : { true, false })
    {
        SCOPED_TRACE (on ? "on" : "off");
        own.setParameterValue ("unmask_on", on ? 1.0f : 0.0f);

        // Near its lower end the 12 dB bar has turned orange, faint while the module is off.
        const auto end = pixel (bandCentreX (8), (int) plotTop + depth - 3);
        // While the module is off, the same orange is much darker, with red between 60 and 150.
        EXPECT_GT (end.getRed(), on ? 220 : 60);
        EXPECT_LT (end.getRed(), on ? 256 : 150);
        EXPECT_NEAR (end.getGreen(), on ? 0x7a : 0x40, on ? 30 : 40);
        EXPECT_LT ((int) pixel (bandCentreX (8), (int) plotTop + depth + 3).getRed(), 60) << "and ends at 35 %";

        // A cut of a tenth of a dB is not drawn; one of a dB is, gold at the top.
        EXPECT_LT ((int) pixel (bandCentreX (3), (int) plotTop + 2).getGreen(), 90);
        EXPECT_GT ((int) pixel (bandCentreX (4), (int) plotTop + 2).getGreen(), 150);
    }
}

// Alternates extreme levels (+20 and -200 dB) between own and target and cuts every band by 50 dB.
// The sizes include zero, thin and narrow areas, where the plot's margins can exceed the space.
TEST_F (UnmaskPanelTest, PaintsFiniteGeometryAtAnySize)
{
    auto& own = make ("Gitarre");
    auto& target = make ("Bass DI", roleBass);
    auto& o = open (own);
    pick (o.panel.targetBox, 1);
    own.unmaskTargetValid = true;
    for (size_t i = 0; i < own.unmaskOwnDb.size(); ++i)
    {
        own.unmaskOwnDb[i] = i % 2 == 0 ? 20.0f : -200.0f;
        own.unmaskTargetDb[i] = i % 2 == 0 ? -200.0f : 20.0f;
        own.unmaskReductionDb[i] = -50.0f;
    }
    ignoreUnused (target);

    for (auto size : { juce::Point<int> (856, 360), juce::Point<int> (0, 0), juce::Point<int> (20, 20),
                       juce::Point<int> (300, 12), juce::Point<int> (40, 360) })
    {
        o.panel.graph.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (o.panel.graph), 0) << size.toString();
    }

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (100, 380), juce::Point<int> (856, 574) })
    {
        o.panel.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (o.panel), 0) << size.toString();
    }
}

TEST_F (UnmaskPanelTest, EditorTicksItWhileItIsShown)
{
    auto& own = make ("Gitarre");
    MorvEditor editor (own);
    editor.selectModule (moduleUnmask);
    // The editor keeps one panel per module; this one must be an `UnmaskPanel` for the target list
    // to be reached.
    auto* panel = dynamic_cast<UnmaskPanel*> (&editor.getPanel (moduleUnmask));
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (16, 170, 856, 574));

    make ("Bass DI", roleBass);
    // The editor's timer must forward the tick to the shown panel, since here no test calls
    // `timerTick` directly.
    editor.timerCallback();
    EXPECT_EQ (itemTexts (panel->targetBox), (juce::StringArray { utf8 ("– keine –"), "Bass DI (Bass)" }));
}

TEST_F (UnmaskPanelTest, ScreenshotWhileMaskingAPlayingTarget)
{
    auto& own = make ("Gitarre");
    auto& target = make ("Gesang");
    auto& o = open (own);
    pick (o.panel.targetBox, 1);

    // A guitar strong in the low mids against a voice that carries from 1 kHz up.
    playTogether (own, partials ({ { 196.0, -14.0 }, { 392.0, -16.0 }, { 1000.0, -22.0 }, { 2800.0, -28.0 }, { 6000.0, -38.0 } }),
                  target, partials ({ { 250.0, -26.0 }, { 1000.0, -14.0 }, { 2000.0, -16.0 }, { 2800.0, -18.0 }, { 5000.0, -26.0 } }));

    TalvikLookAndFeel laf;
    // The look and feel is local, but the panel lives in `panels` until TearDown, so it is removed
    // again before `laf` goes out of scope.
    o.panel.setLookAndFeel (&laf);
    o.tick();
    const auto picture = screenshots::render (o.panel);
    o.panel.setLookAndFeel (nullptr);
    EXPECT_TRUE (screenshots::matchesReference (picture, "unmask_panel"));
}
