/*
 * Drives the mix panel against the shared instance registry: a fixture creates registered
 * processors, opens panels on them and advances each panel by calling timerTick by hand, so
 * updates happen exactly where a test asks for them. Clicks and combo picks go through the
 * widget_clicks helpers, and audio reaches a processor either through the real chain (play) or by
 * writing its mix capture directly (setCapture). The tests follow a run from idle through
 * listening, proposal, apply and undo across two panels, check when genre and sum picks trigger a
 * re-analysis, and check that picks still waiting for their notification survive ticks and row
 * rebuilds. Further tests cover the channel-strip batch and its undo, row contents and layout,
 * view switching, the panel's place in the editor and a reference screenshot.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "DisplayTestSupport.h"
#include "GestureLog.h"
#include "RegistryTestSupport.h"
#include "ScreenshotHarness.h"
#include "WidgetClicks.h"
#include "editor/MorvEditor.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/UiHelpers.h"
#include "editor/panels/MixPanel.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <map>
#include <memory>

namespace
{
InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }

// The expected texts contain umlauts, dashes and guillemets, so they are built from UTF-8 to
// compare equal with the panel's strings.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Precondition: id must name a parameter of p, since the returned pointer is dereferenced
// directly.
float raw (const MorvProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

juce::RangedAudioParameter& parameter (MorvProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

using namespace widget_clicks;

// Fakes a finished capture without any audio: peak is 8 dB above the loudness, RMS 1 dB below, the
// first eight bands sit at the loudness and the rest 20 dB lower. For -18 that gives peak -10, RMS
// -19 and upper bands -38.
void setCapture (MorvProcessor& p, float loudness, float seconds)
{
    p.mixCapture.loudness = loudness;
    p.mixCapture.seconds = seconds;
    p.mixCapture.peakDb = loudness + 8.0f;
    p.mixCapture.rmsDb = loudness - 1.0f;
    for (size_t i = 0; i < p.mixCapture.bandLevels.size(); ++i)
        p.mixCapture.bandLevels[i] = i < 8 ? loudness : loudness - 20.0f;
    belongsToCurrentRun (p);
}

// A 1 kHz stereo sine through the whole strip. Per BS.1770 it reads 20·log10(amplitude) LUFS.
void play (MorvProcessor& p, float amplitude, double seconds)
{
    // The amplitude becomes a level in dB for the sine helper: 0.1 gives -20 dB and 0.05 about -26
    // dB.
    auto tone = chain_test::sine (1000.0, chain_test::ampToDb (amplitude), seconds, 48000.0);
    chain_test::run (p, tone);
}

// Snapshot of every ranged parameter keyed by ID; comparing two snapshots checks that an undo put
// back every value, not only the gain.
std::map<juce::String, float> parameterValues (MorvProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = raw (p, ranged->getParameterID().toRawUTF8());
    return values;
}

// Expected status when no run has happened; pendingSuffix follows the notes while a proposal
// waits, and appliedSuffix follows them once it has been applied.
const juce::String idleStatus = utf8 ("So geht's: 1. Auf jede Spur einen Morvane legen (Cubase-Fader auf 0 dB). "
                                      "2. »Zuhören« klicken und den Song abspielen. 3. Nach 15–30 Sekunden »Fertig« "
                                      "klicken. 4. Vorschlag prüfen und übernehmen.");
const juce::String pendingSuffix = utf8 (" · gelb = Änderung, mit »Übernehmen« setzen");
const juce::String appliedSuffix = utf8 (" · übernommen");

// One instance's open mix panel, at the size the editor gives it.
struct OpenPanel
{
    // analyzer is declared before panel, so it is constructed first and the panel receives a live
    // reference.
    explicit OpenPanel (MorvProcessor& p) : analyzer (p), panel (p, analyzer)
    {
        panel.setSize (856, 574);
        panel.setVisible (true);
    }

    // Stands in for the panel's timer; tests that wait for slower updates tick six times.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            panel.timerTick();
    }

    // at() throws on an index past the end, so a missing row fails the test instead of reading
    // past the vector.
    MixPanel::Row& row (int index) { return *panel.rowList->rows.at ((size_t) index); }

    ui::AnalyzerData analyzer;
    MixPanel panel;
};

class MixPanelTest : public RegistryInstancesTest
{
protected:
    void TearDown() override
    {
        // Panels hold references to their processors, so they are destroyed before the base
        // teardown runs.
        panels.clear();
        RegistryInstancesTest::TearDown();
    }

    MorvProcessor& make (const char* name, juce::Colour colour = {})
    {
        auto& p = makeInstance (name, colour);
        // Every instance is prepared at 48 kHz with 480-sample blocks before chain_test::run feeds
        // it audio.
        p.prepareToPlay (48000.0, 480);
        return p;
    }

    OpenPanel& open (MorvProcessor& p)
    {
        // Each panel sits behind its own pointer, so the references returned by open stay valid as
        // the vector grows.
        panels.push_back (std::make_unique<OpenPanel> (p));
        return *panels.back();
    }

    static void analyse()
    {
        MixProposal proposal;
        // Analyses with whatever genre and sum the registry holds, as the tests below expect.
        registry().analyseMix (proposal, registry().mixGenre.load(), registry().mixSum.load());
    }

    std::vector<std::unique_ptr<OpenPanel>> panels;
};
} // namespace

//==============================================================================
TEST_F (MixPanelTest, RunFromIdleToUndoneAcrossTwoPanels)
{
    auto& vox = make ("Lead Vox");
    auto& kick = make ("Kick");
    auto& a = open (vox);
    auto& b = open (kick);
    auto& r = registry();

    struct Expected
    {
        juce::String listenText;
        // Expected state of the three buttons; a disabled apply button is also drawn at 35 %
        // opacity.
        bool recalc, apply, undo;
    };
    auto checkButtons = [] (OpenPanel& o, const Expected& e, const char* stage)
    {
        auto& p = o.panel;
        EXPECT_EQ (p.listenButton.getButtonText(), e.listenText) << stage;
        EXPECT_EQ (p.recalcButton.isEnabled(), e.recalc) << stage;
        EXPECT_EQ (p.applyButton.isEnabled(), e.apply) << stage;
        EXPECT_EQ (p.undoButton.isEnabled(), e.undo) << stage;
        EXPECT_NEAR (p.applyButton.getAlpha(), e.apply ? 1.0f : 0.35f, 0.01f) << stage;
    };

    // Settles both panels in the idle state before anything is clicked.
    a.tick (6);
    b.tick (6);
    checkButtons (a, { utf8 ("Zuhören"), false, false, false }, "idle");
    EXPECT_EQ (a.panel.listenButton.getTooltip(), utf8 ("Alle Morvane messen gleichzeitig, während der Song läuft"));
    EXPECT_FALSE (a.panel.stripsButton.isEnabled());
    EXPECT_EQ (a.panel.statusLine, idleStatus);

    // One panel starts the run; both follow from their next tick.
    click (a.panel.listenButton);
    // The click starts listening at once; the labels of both panels change only on their next
    // tick.
    EXPECT_TRUE (r.listening.load());
    a.tick();
    b.tick();
    for (auto* o : { &a, &b })
        checkButtons (*o, { utf8 ("Fertig – Vorschlag"), false, false, false }, "listening");
    EXPECT_EQ (b.panel.listenButton.getTooltip(), utf8 ("Zuhören beenden und Pegel berechnen"));
    EXPECT_TRUE (b.panel.statusLine.startsWith (utf8 ("Hört zu … 0 s.")));
    EXPECT_EQ (b.row (0).heardText, utf8 ("hört …"));

    play (vox, 0.1f, 4.0);   // -20 LUFS
    play (kick, 0.05f, 4.0); // -26 LUFS
    // 20·log10(0.1) = -20 and 20·log10(0.05) ≈ -26.02, so the rows read -20.0 and -26.0 LUFS.
    b.tick();
    EXPECT_EQ (b.row (0).heardText, "-20.0 LUFS") << "rows follow every tick while listening";
    EXPECT_EQ (b.row (1).heardText, "-26.0 LUFS");

    // The other panel ends it and the proposal is computed.
    click (b.panel.listenButton);
    EXPECT_FALSE (r.listening.load());
    // The proposal is already there when the click returns, before any panel ticks.
    ASSERT_TRUE (r.hasResults());
    a.tick (6);
    checkButtons (a, { utf8 ("Zuhören"), true, true, false }, "results");
    EXPECT_TRUE (a.panel.stripsButton.isEnabled()) << "4 s of signal heard";
    EXPECT_EQ (a.panel.statusLine, r.getNotes().joinIntoString (utf8 (" · ")) + pendingSuffix);

    // Pop: a kick sits 1 dB under the lead vocal, about 5 dB above where it was heard.
    MixProposalEntry kickEntry;
    ASSERT_TRUE (r.resultFor (&kick, kickEntry));
    // Kick heard at about -26 and set 1 dB under the vocal at -20 gives a gain of about +5 dB.
    EXPECT_NEAR (kickEntry.gainDb, 5.0f, 0.15f);
    // The vocal is the reference, keeps 0.0 dB and is not marked as changed.
    EXPECT_EQ (a.row (0).proposalText, "0.0 dB");
    EXPECT_FALSE (a.row (0).isChanged);
    EXPECT_EQ (a.row (1).proposalText, formatDecibels (kickEntry.gainDb, 1));
    EXPECT_TRUE (a.row (1).isChanged);

    // The log records the gesture on the kick's gain: apply must write it as one begin, one value
    // and one end.
    GestureLog kickGain (parameter (kick, "out_gain"));
    click (a.panel.applyButton);
    EXPECT_NEAR (raw (kick, "out_gain"), kickEntry.gainDb, 1e-4f);
    EXPECT_FLOAT_EQ (raw (vox, "out_gain"), 0.0f);
    EXPECT_EQ (kickGain.events, (GestureEvents { "begin", "value " + juce::String (kickEntry.gainDb, 2).toStdString(), "end" }));
    a.tick (6);
    b.tick();
    checkButtons (a, { utf8 ("Zuhören"), true, true, true }, "applied");
    EXPECT_TRUE (a.panel.statusLine.endsWith (appliedSuffix)) << a.panel.statusLine;
    // Once applied, the level column shows the value the proposal asked for.
    EXPECT_EQ (a.row (1).levelText, a.row (1).proposalText);

    // Undo from the other panel restores the kick's gain to 0 dB, showing that the state is shared
    // through the registry.
    click (b.panel.undoButton);
    EXPECT_FLOAT_EQ (raw (kick, "out_gain"), 0.0f);
    EXPECT_TRUE (kickGain.followsGestureRule());
    a.tick (6);
    checkButtons (a, { utf8 ("Zuhören"), true, true, false }, "undone");
    EXPECT_TRUE (a.panel.statusLine.endsWith (pendingSuffix)) << a.panel.statusLine;
}

TEST_F (MixPanelTest, ListeningStatusCountsWholeSeconds)
{
    make ("A");
    auto& a = open (*instances.front());
    registry().startListening();

    const juce::String lead = utf8 (" s. Spiel den Song ab, am besten den vollsten Teil (Refrain). ");
    struct Case
    {
        double elapsedMs;
        juce::String expected;
    };
    // Seconds are counted whole: 9900 ms shows 9 and still asks for at least 10 seconds, while
    // 10000 ms shows 10 and tells the user to click »Fertig – Vorschlag«.
    for (const auto& c : { Case { 9900.0, utf8 ("Hört zu … 9") + lead + "Mindestens 10 Sekunden." },
                           Case { 10000.0, utf8 ("Hört zu … 10") + lead + utf8 ("Zum Beenden auf »Fertig – Vorschlag« klicken.") } })
    {
        {
            const platform::ScopedLock lock (registry().registryLock);
            // Moves the run's start back under the registry lock, so the panel reads c.elapsedMs
            // as the time listened.
            registry().listenStartMs = platform::highResolutionMillis() - c.elapsedMs;
        }
        a.tick(); // every tick while listening
        EXPECT_EQ (a.panel.statusLine, c.expected);
    }
}

TEST_F (MixPanelTest, GenreAndSumReanalyseOnlySettledResults)
{
    auto& vox = make ("Lead Vox");
    auto& bass = make ("Bass");
    setCapture (vox, -18.0f, 20.0f);
    setCapture (bass, -24.0f, 20.0f);
    auto& a = open (vox);
    auto& r = registry();

    struct Case
    {
        const char* state;
        bool results, listening, reanalyses;
    };
    // Picks always reach the registry, but each pick re-analyses (one revision step per pick) only
    // when results exist and no run is listening.
    for (const auto& c : { Case { "nothing analysed", false, false, false },
                           Case { "listening", false, true, false },
                           Case { "results while listening", true, true, false },
                           Case { "results", true, false, true } })
    {
        // Each case starts from cleared mix state, so results from the previous case cannot leak
        // in.
        clearMixState();
        if (c.results)
            analyse();
        r.listening = c.listening;
        // A new revision makes the next tick read the changed listening state.
        r.bumpRevision();
        a.tick();
        ASSERT_EQ (a.panel.genreChoice.combo.getSelectedItemIndex(), 0);

        const int revision = r.revision.load();
        pick (a.panel.genreChoice.combo, 2);
        EXPECT_EQ (r.mixGenre.load(), 2) << c.state;
        pick (a.panel.sumChoice.combo, 3);
        EXPECT_EQ (r.mixSum.load(), 3) << c.state;
        EXPECT_EQ (r.revision.load() - revision, c.reanalyses ? 2 : 0) << c.state;
    }

    // The re-analysis used the new words: the rows show a sum brought to -16 LUFS within six ticks.
    const auto before = a.row (0).proposalText;
    a.tick (6);
    MixProposalEntry entry;
    ASSERT_TRUE (r.resultFor (&vox, entry));
    EXPECT_NE (a.row (0).proposalText, before);
    EXPECT_EQ (a.row (0).proposalText, formatDecibels (entry.gainDb, 1));

    // Another instance's panel mirrors the words on its next change.
    auto& b = open (bass);
    b.tick();
    // Genre index 2 reads "Elektronisch" and sum index 3 reads "Summe -16 LUFS", the values picked
    // in the loop above.
    EXPECT_EQ (b.panel.genreChoice.combo.getText(), "Elektronisch");
    EXPECT_EQ (b.panel.sumChoice.combo.getText(), "Summe -16 LUFS");
    // A registry value written directly reaches the panel once the revision moves: index 4 reads
    // "Akustik".
    r.mixGenre = 4;
    r.bumpRevision();
    b.tick();
    EXPECT_EQ (b.panel.genreChoice.combo.getText(), "Akustik");
}

TEST_F (MixPanelTest, PicksWaitingForTheirNotificationAreNotOverwritten)
{
    auto& a = make ("A");
    auto& b = make ("B");
    auto& o = open (a);
    o.tick();

    // The combo box has taken the pick but onChange has not run yet when the next tick arrives.
    o.row (1).roleBox.setSelectedItemIndex (7, juce::sendNotificationAsync);
    o.panel.updateRows();
    o.panel.genreChoice.combo.setSelectedItemIndex (3, juce::sendNotificationAsync);
    o.panel.sumChoice.combo.setSelectedItemIndex (2, juce::sendNotificationAsync);
    // The registry now disagrees with the pending sum pick; the tick must not put the registry's
    // value back into the box.
    registry().mixSum = 1;
    registry().bumpRevision();
    o.tick();
    dispatchMessages();

    // After delivery each pending pick wins: role 7 on B, genre 3 and sum 2, although the registry
    // had been set to sum 1.
    EXPECT_EQ (raw (b, "role"), 7.0f);
    EXPECT_EQ (registry().mixGenre.load(), 3);
    EXPECT_EQ (registry().mixSum.load(), 2);

    // Once handled, the boxes follow the registry and the parameter again.
    b.setParameterValue ("role", 2.0f);
    registry().mixGenre = 1;
    registry().mixSum = 3;
    registry().bumpRevision();
    o.tick (6);
    EXPECT_EQ (o.row (1).roleBox.getSelectedItemIndex(), 2);
    EXPECT_EQ (o.panel.genreChoice.combo.getSelectedItemIndex(), 1);
    EXPECT_EQ (o.panel.sumChoice.combo.getSelectedItemIndex(), 3);
}

// A track joins (or leaves) while a role picked in a row is on its way: the rows are rebuilt only
// once the pick has arrived, so it reaches its instance.
TEST_F (MixPanelTest, RowsWaitForARolePickBeforeTheyAreRebuilt)
{
    auto& a = make ("A");
    auto& b = make ("B");
    auto& o = open (a);
    o.tick();
    ASSERT_EQ (o.panel.rowList->rows.size(), 2u);

    o.row (1).roleBox.setSelectedItemIndex (7, juce::sendNotificationAsync);
    // A third instance joins while B's role pick is still queued.
    make ("C");
    o.tick();
    EXPECT_EQ (o.panel.rowList->rows.size(), 2u) << "no rebuild while the pick waits";
    EXPECT_TRUE (o.row (1).isPickPending());

    // Delivering the queued pick writes role 7 to B; only the following tick rebuilds the rows,
    // and the new row 1 shows 7.
    dispatchMessages();
    EXPECT_EQ (raw (b, "role"), 7.0f);
    o.tick();
    ASSERT_EQ (o.panel.rowList->rows.size(), 3u);
    EXPECT_EQ (o.row (1).roleBox.getSelectedItemIndex(), 7);
    EXPECT_FALSE (o.row (1).isPickPending());
}

// On the real screen (its own suite, so that it takes its turn with the other window tests).
class MixPanelWindow : public MixPanelTest
{
};

TEST_F (MixPanelWindow, RowsAreRebuiltOnlyOnceARolesListHasClosed)
{
    // Needs a real window, because only a shown combo box can open its popup list.
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    auto& a = make ("A");
    make ("B");
    auto& o = open (a);
    o.tick();

    ComponentWindow shown (o.panel);
    ASSERT_TRUE (shown.isSettled);
    // Opens row 1's role list with a real click, so that the list is active when the instance list
    // changes.
    ASSERT_TRUE (openListWithAClick (o.row (1).roleBox, shown));

    make ("C");
    o.tick();
    EXPECT_EQ (o.panel.rowList->rows.size(), 2u) << "the open list is left alone";

    // Dismissing is asynchronous, so messages are pumped until the popup reports it has closed;
    // only then may the rows be rebuilt.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (dispatchUntil ([&] { return ! o.row (1).roleBox.isPopupActive(); }));
    o.tick();
    EXPECT_EQ (o.panel.rowList->rows.size(), 3u);
}

TEST_F (MixPanelTest, ChannelStripsForIncludedTracksReportAndUndo)
{
    auto& vox = make ("Lead Vox");
    auto& kick = make ("Kick");
    auto& o = open (vox);
    auto& r = registry();

    click (o.panel.listenButton);
    play (vox, 0.1f, 4.0);
    play (kick, 0.05f, 4.0);
    o.tick();
    click (o.panel.listenButton);
    o.tick();
    click (o.panel.applyButton);
    const float appliedKickGain = raw (kick, "out_gain");
    ASSERT_NE (appliedKickGain, 0.0f);
    o.tick();
    ASSERT_TRUE (o.panel.stripsButton.isEnabled());

    // Status after a strip batch; n is the number of tracks whose strips were set.
    const auto message = [] (int n)
    {
        return juce::String (n) + utf8 (" Kanalzüge eingestellt. Jetzt noch einmal »Zuhören«, damit die Pegel zur neuen Bearbeitung passen.");
    };

    // No included track: nothing changes, the results stay, undo still means the gains.
    vox.setParameterValue ("mix_include", 0.0f);
    kick.setParameterValue ("mix_include", 0.0f);
    const auto voxBefore = parameterValues (vox);
    click (o.panel.stripsButton);
    EXPECT_EQ (o.panel.batchMessage, message (0));
    EXPECT_TRUE (r.hasResults());
    o.tick (6);
    EXPECT_EQ (o.panel.statusLine, message (0));
    EXPECT_TRUE (o.panel.undoButton.isEnabled());

    // Both included: both strips are set and the next undo takes exactly that back.
    vox.setParameterValue ("mix_include", 1.0f);
    kick.setParameterValue ("mix_include", 1.0f);
    const auto kickBefore = parameterValues (kick);
    click (o.panel.stripsButton);
    EXPECT_EQ (o.panel.batchMessage, message (2));
    EXPECT_NE (parameterValues (kick), kickBefore);
    EXPECT_FALSE (r.hasResults());

    o.tick();
    // This undo takes back only the strips: every parameter returns to its snapshot, mix_include
    // excepted, and the kick keeps its applied gain.
    click (o.panel.undoButton);
    EXPECT_TRUE (o.panel.batchMessage.isEmpty());
    auto voxNow = parameterValues (vox);
    voxNow["mix_include"] = 0.0f; // the one value changed by hand since
    EXPECT_EQ (voxNow, voxBefore);
    EXPECT_EQ (parameterValues (kick), kickBefore);
    EXPECT_FLOAT_EQ (raw (kick, "out_gain"), appliedKickGain);

    // A later undo falls back to the gains before the apply.
    o.tick();
    // The next undo steps further back, to the gain the kick had before the apply.
    click (o.panel.undoButton);
    EXPECT_FLOAT_EQ (raw (kick, "out_gain"), 0.0f);
}

//==============================================================================
TEST_F (MixPanelTest, RowsAreRebuiltOnlyWhenTheInstanceListChanges)
{
    auto& a = make ("Alpha");
    auto& b = make ("Beta", juce::Colour (0x80336699));
    auto& c = make ("Gamma");
    auto& o = open (b);
    o.tick();

    ASSERT_EQ (o.panel.rowList->rows.size(), 3u);
    EXPECT_EQ (o.row (0).nameText(), "Alpha");
    EXPECT_EQ (o.row (1).nameText(), "Beta  (diese)");
    // The host colour had alpha 0x80; the stripe drops the alpha and keeps the RGB.
    EXPECT_EQ (o.row (1).stripeColour, 0xff336699u) << "a host colour is shown opaque";
    EXPECT_EQ (o.row (0).stripeColour, 0xff2aa7ffu) << "no host colour: accent";

    // A change that leaves the list alone keeps the rows.
    o.row (0).setComponentID ("kept");
    registry().setFocus (&a);
    o.tick (6);
    EXPECT_EQ (o.row (0).getComponentID(), "kept");
    EXPECT_TRUE (o.row (0).isFocus);

    // Same length, another instance: new rows, laid out although the list kept its size.
    auto& d = make ("Delta");
    destroyInstance (c);
    o.tick();
    ASSERT_EQ (o.panel.rowList->rows.size(), 3u);
    EXPECT_TRUE (o.row (0).getComponentID().isEmpty());
    EXPECT_EQ (o.panel.shownInstances, (std::vector<const MorvProcessor*> { &a, &b, &d }));
    EXPECT_EQ (o.row (2).nameText(), "Delta");
    const int width = o.panel.rowViewport.getMaximumVisibleWidth();
    // Three rows of 34 px give a height of 102; the width follows the viewport's visible width.
    EXPECT_EQ (o.panel.rowList->getBounds(), juce::Rectangle<int> (0, 0, width, 102));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (o.row (i).getBounds(), juce::Rectangle<int> (0, 34 * i, width, 34));
        EXPECT_EQ (o.row (i).roleBox.getBounds(), juce::Rectangle<int> (230, 5, 190, 24));
    }
}

TEST_F (MixPanelTest, HeardColumnNeedsASecondAndAReadableLevel)
{
    auto& p = make ("A");
    auto& o = open (p);

    struct Case
    {
        float lufs, seconds;
        bool listening;
        const char* expected;
    };
    // A level needs at least 1 s of capture and must round to above -70.0: -69.95 rounds to -70.0
    // and shows "–". While listening, -70.0 or less than 1 s shows "hört …", but -69.95 still
    // shows "–".
    for (const auto& c : { Case { -23.44f, 12.0f, false, "-23.4 LUFS" },
                           Case { -69.8f, 12.0f, false, "-69.8 LUFS" },
                           Case { -69.95f, 12.0f, false, "–" },
                           Case { -69.95f, 12.0f, true, "–" },
                           Case { -70.0f, 12.0f, false, "–" },
                           Case { -70.0f, 12.0f, true, "hört …" },
                           Case { -10.0f, 0.9f, false, "–" },
                           Case { -10.0f, 0.9f, true, "hört …" },
                           Case { -10.0f, 1.0f, true, "-10.0 LUFS" } })
    {
        setCapture (p, c.lufs, c.seconds);
        registry().listening = c.listening;
        // updateRows is called directly, so each case sees its own capture without waiting for a
        // tick.
        o.panel.updateRows();
        EXPECT_EQ (o.row (0).heardText, utf8 (c.expected)) << c.lufs << " LUFS, " << c.seconds << " s, listening " << c.listening;
    }
}

TEST_F (MixPanelTest, ProposalColumnLabelAndLimitDot)
{
    auto& limited = make ("Limited");
    auto& kept = make ("Kept");
    auto& excluded = make ("Excluded");
    auto& late = make ("Late");
    const auto limitLabel = utf8 ("+12.0 dB · Grenze erreicht, Spur am Fader nachregeln");
    addMixResult (limited, true, 12.0f, -20.0f, limitLabel);
    addMixResult (kept, false, -1.0f, -22.0f, "passt");
    addMixResult (excluded, false, 0.0f, -120.0f, "ausgeschlossen");
    auto& o = open (limited);
    o.tick();

    struct Expected
    {
        const char* text;
        bool changed, hasResult;
        juce::String tooltip;
    };
    // Row order follows the instances: the limited gain is marked as changed, -1.0 dB counts as
    // unchanged, the excluded row has a result but no number, and Late has no result and no
    // tooltip.
    const Expected expected[] { { "+12.0 dB", true, true, limitLabel },
                                { "-1.0 dB", false, true, "passt" },
                                { "–", false, true, "ausgeschlossen" },
                                { "–", false, false, {} } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (o.row (i).proposalText, utf8 (expected[i].text)) << i;
        EXPECT_EQ (o.row (i).isChanged, expected[i].changed) << i;
        EXPECT_EQ (o.row (i).hasResult, expected[i].hasResult) << i;
        EXPECT_EQ (o.row (i).getTooltip(), expected[i].tooltip) << i;
    }
    juce::ignoreUnused (late);

    // The limit note puts a red dot left of the proposed level.
    auto dotPixel = [&] (int i) { return o.row (i).createComponentSnapshot (o.row (i).getLocalBounds()).getPixelAt (611, 16); };
    EXPECT_EQ (dotPixel (0).getARGB(), 0xffff6b5au);
    EXPECT_NE (dotPixel (1).getARGB(), 0xffff6b5au) << dotPixel (1).toString();
}

TEST_F (MixPanelTest, RowSwitchesEditTheirOwnInstance)
{
    auto& a = make ("Own");
    auto& b = make ("Kick");
    auto& o = open (a);
    o.tick();
    auto& other = o.row (1);

    // Role: written on the row's instance, once, and only when it differs.
    GestureLog role (parameter (b, "role"));
    // One pick writes one gesture, on B only; picking the role it already has writes nothing.
    pick (other.roleBox, 5);
    EXPECT_EQ (raw (b, "role"), 5.0f);
    EXPECT_EQ (raw (a, "role"), 0.0f);
    EXPECT_EQ (role.events, (GestureEvents { "begin", "value 5.00", "end" }));
    pick (other.roleBox, 5);
    EXPECT_EQ (role.events.size(), 3u) << "the role it already has is not written again";
    pick (other.roleBox, 0);
    EXPECT_EQ (raw (b, "role"), 0.0f);
    o.panel.updateRows();
    // After the update, the first item names the role resolved automatically for a track called
    // Kick.
    EXPECT_EQ (other.roleBox.getItemText (0), "Auto: Kick") << "the first item names the resolved role";

    // Focus: on the row's instance, and off again from the focused row.
    click (other.focusButton);
    EXPECT_TRUE (isMixFocus (b));
    EXPECT_FALSE (isMixFocus (a));
    o.tick (6);
    EXPECT_TRUE (other.focusButton.getToggleState());
    EXPECT_FALSE (o.row (0).focusButton.getToggleState());
    click (other.focusButton);
    EXPECT_FALSE (isMixFocus (b));
    EXPECT_FALSE (isMixFocus (a));

    // Include: the toggle's new state, one gesture per click.
    GestureLog include (parameter (b, "mix_include"));
    // Each click writes the toggle's new state as a gesture of its own, and A's inclusion is left
    // untouched.
    click (other.includeToggle);
    EXPECT_FALSE (isMixIncluded (b));
    EXPECT_TRUE (isMixIncluded (a));
    click (other.includeToggle);
    EXPECT_TRUE (isMixIncluded (b));
    EXPECT_EQ (include.events, (GestureEvents { "begin", "value 0.00", "end", "begin", "value 1.00", "end" }));
}

//==============================================================================
TEST_F (MixPanelTest, ViewFollowsTheProcessorAndHiddenPanelsCatchUp)
{
    auto& p = make ("A");
    // 1 selects the stage view, as showsStage confirms on opening.
    p.mixView = 1;
    auto& o = open (p);
    auto& panel = o.panel;

    auto showsStage = [&] (bool stage)
    {
        return panel.stage.isVisible() == stage && panel.rowViewport.isVisible() == ! stage
               && panel.stageButton.getToggleState() == stage && panel.listButton.getToggleState() == ! stage;
    };
    EXPECT_TRUE (showsStage (true)) << "opens on the view the processor keeps";

    click (panel.listButton);
    EXPECT_EQ (p.mixView.load(), 0);
    EXPECT_TRUE (showsStage (false));
    click (panel.stageButton);
    EXPECT_EQ (p.mixView.load(), 1);
    EXPECT_TRUE (showsStage (true));

    // Hidden, the panel does nothing; on its first visible tick it takes view and buttons.
    panel.setVisible (false);
    p.mixView = 0;
    registry().startListening();
    o.tick (10);
    EXPECT_TRUE (panel.stage.isVisible());
    EXPECT_EQ (panel.listenButton.getButtonText(), utf8 ("Zuhören"));

    // The first visible tick takes over both the view and the listening state in one step.
    panel.setVisible (true);
    o.tick();
    EXPECT_TRUE (showsStage (false));
    EXPECT_EQ (panel.listenButton.getButtonText(), utf8 ("Fertig – Vorschlag"));
    EXPECT_EQ (o.row (0).heardText, utf8 ("hört …"));
}

TEST_F (MixPanelTest, EditorShowsItForTheMixButtonAtTheDesignPositions)
{
    auto& p = make ("A");
    MorvEditor editor (p);
    click (editor.getMixButton());
    // The mix button selects module 7, and of the editor's first eight panels only that one is a
    // MixPanel.
    ASSERT_EQ (editor.getSelectedModule(), 7);

    auto* panel = dynamic_cast<MixPanel*> (&editor.getPanel (7));
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    for (int module = 0; module < 7; ++module)
        EXPECT_EQ (dynamic_cast<MixPanel*> (&editor.getPanel (module)), nullptr);

    // The panel's layout, and clicks at the design canvas positions landing on the buttons.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] {
        { &panel->listenButton, { 14, 68, 190, 28 } },  { &panel->recalcButton, { 214, 68, 140, 28 } },
        { &panel->applyButton, { 364, 68, 140, 28 } },  { &panel->undoButton, { 514, 68, 120, 28 } },
        { &panel->stripsButton, { 644, 68, 190, 28 } }, { &panel->listButton, { 662, 32, 90, 28 } },
        { &panel->stageButton, { 752, 32, 90, 28 } },   { &panel->genreChoice, { 14, 32, 250, 28 } },
        { &panel->sumChoice, { 280, 32, 280, 28 } },    { &panel->rowViewport, { 10, 184, 836, 382 } },
        { &panel->stage, { 6, 158, 844, 410 } },
    };
    for (const auto& [component, bounds] : layout)
    {
        EXPECT_EQ (component->getBounds(), bounds);
        if (dynamic_cast<juce::Button*> (component) != nullptr)
            EXPECT_EQ (editor.getContent().getComponentAt (bounds.getCentre() + juce::Point<int> (16, 170)), component)
                << bounds.toString();
    }

    click (panel->listenButton);
    EXPECT_TRUE (registry().listening.load());
    // The editor's own timer callback passes the tick to the visible panel.
    editor.timerCallback();
    EXPECT_EQ (panel->listenButton.getButtonText(), utf8 ("Fertig – Vorschlag"));
}

TEST_F (MixPanelTest, ListScreenshotWithThreeTracksAndAProposal)
{
    auto& vox = make ("Lead Vox", juce::Colour (0xffe0457b));
    auto& kick = make ("Kick In", juce::Colour (0xff3fb950));
    auto& bass = make ("Bass DI");
    setCapture (vox, -18.0f, 30.0f);
    setCapture (kick, -24.0f, 30.0f);
    setCapture (bass, -50.0f, 30.0f); // far too quiet: the proposal hits its limit
    // The kick starts with a gain of 0.5 dB instead of 0, so its row differs from the others in
    // the picture.
    kick.setParameterValue ("out_gain", 0.5f);
    registry().setFocus (&vox);
    analyse();

    TalvikLookAndFeel laf;
    auto& o = open (kick);
    // laf is local to this test while the panel lives until TearDown, so the look-and-feel is
    // removed again right after rendering.
    o.panel.setLookAndFeel (&laf);
    o.tick (6);
    const auto picture = screenshots::render (o.panel);
    o.panel.setLookAndFeel (nullptr);
    EXPECT_TRUE (screenshots::matchesReference (picture, "mix_panel_list"));
}
