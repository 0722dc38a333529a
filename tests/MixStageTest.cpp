#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "GestureLog.h"
#include "RegistryTestSupport.h"
#include "ScreenshotHarness.h"
#include "SyntheticMouse.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "editor/panels/MixStage.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using Events = GestureEvents;
    using Mods = juce::ModifierKeys;

    InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    float raw (const MorvProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

    const Mods left (Mods::leftButtonModifier);

    // The stage of every test: 688 × 486 px leaves a stage area of 600 × 420 px at (44, 26), so
    // one pan step is 3 px across and one dB is 10 px up: x = 344 + 3·pan, y = 146 - 10·dB.
    constexpr int stageW = 688, stageH = 486;
    float xFor (float pan) { return 344.0f + 3.0f * pan; }
    float yFor (float db) { return 146.0f - 10.0f * db; }

    // The registry is process-wide: every test starts and ends with no instances and no mix
    // results. The own instance is created first, so it comes first in the registry.
    class MixStageTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ (registry().getNumInstances(), 1) << "another test left instances alive";
            clearMixState();
            stage.setSize (stageW, stageH);
        }

        void TearDown() override
        {
            others.clear();
            clearMixState();
        }

        static void place (MorvProcessor& p, float pan, float gain, float width = 100.0f)
        {
            p.setParameterValue ("pan", pan);
            p.setParameterValue ("out_gain", gain);
            p.setParameterValue ("width", width);
        }

        MorvProcessor& make (const char* name, float pan, float gain, float width = 100.0f, bool mono = false)
        {
            others.push_back (std::make_unique<MorvProcessor>());
            auto& p = *others.back();
            if (mono)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (juce::AudioChannelSet::mono());
                layout.outputBuses.add (juce::AudioChannelSet::mono());
                p.setBusesLayout (layout);
            }
            p.updateTrackProperties ({ name, juce::Colour() });
            place (p, pan, gain, width);
            return p;
        }

        void destroy (MorvProcessor& p)
        {
            others.erase (std::find_if (others.begin(), others.end(), [&] (auto& u) { return u.get() == &p; }));
        }

        juce::RangedAudioParameter& parameter (MorvProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

        int indexOf (const MorvProcessor& p) const
        {
            const auto& entries = stage.getEntries();
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].instance == &p)
                    return (int) i;
            return -1;
        }

        // Press at one point, move through the others, release at the last one.
        void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> moves, Mods mods = left)
        {
            stage.mouseDown (mouseEvent (stage, from, from, mods));
            auto last = from;
            for (auto to : moves)
            {
                last = to;
                stage.mouseDrag (mouseEvent (stage, to, from, mods, 1, true));
            }
            stage.mouseUp (mouseEvent (stage, last, from, mods.withoutMouseButtons(), 1, true));
        }

        void wheel (juce::Point<float> at, float deltaY)
        {
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            stage.mouseWheelMove (mouseEvent (stage, at, at, {}), details);
        }

        MorvProcessor own;
        MixStage stage { own };
        std::vector<std::unique_ptr<MorvProcessor>> others;
    };
}

//==============================================================================
TEST_F (MixStageTest, GeometryMapsPanAndLevelOntoTheStage)
{
    EXPECT_EQ (stage.stageArea(), juce::Rectangle<float> (44.0f, 26.0f, 600.0f, 420.0f));

    const std::pair<float, float> pans[] = { { -100.0f, 44.0f }, { -50.0f, 194.0f }, { 0.0f, 344.0f }, { 100.0f, 644.0f } };
    for (auto [pan, x] : pans)
    {
        EXPECT_NEAR (stage.panToX (pan), x, 1e-4f) << pan;
        EXPECT_NEAR (stage.xToPan (x), pan, 1e-4f) << pan;
    }
    EXPECT_FLOAT_EQ (stage.xToPan (0.0f), -100.0f) << "clamped beyond the left edge";
    EXPECT_FLOAT_EQ (stage.xToPan (700.0f), 100.0f);

    // The drawn range is +12 (top) to -30 dB (bottom); levels beyond it stay pinned at the edge,
    // while the way back from y is not clamped.
    const std::pair<float, float> levels[] = { { 12.0f, 26.0f }, { 0.0f, 146.0f }, { -6.0f, 206.0f }, { -30.0f, 446.0f } };
    for (auto [db, y] : levels)
    {
        EXPECT_NEAR (stage.levelToY (db), y, 1e-4f) << db;
        EXPECT_NEAR (stage.yToLevel (y), db, 1e-4f) << db;
    }
    EXPECT_FLOAT_EQ (stage.levelToY (24.0f), 26.0f);
    EXPECT_FLOAT_EQ (stage.levelToY (-48.0f), 446.0f);
    EXPECT_FLOAT_EQ (stage.yToLevel (486.0f), -34.0f);

    // A stereo bubble widens by 5 % of the stage width per 100 % of width; a mono one stays round.
    StageEntry e;
    e.pan = -50.0f;
    e.outGain = -6.0f;
    e.width = 150.0f;
    const auto expectBounds = [&] (juce::Rectangle<float> expected)
    {
        const auto r = stage.entryBounds (e);
        EXPECT_NEAR (r.getX(), expected.getX(), 1e-4f);
        EXPECT_NEAR (r.getY(), expected.getY(), 1e-4f);
        EXPECT_NEAR (r.getWidth(), expected.getWidth(), 1e-4f);
        EXPECT_NEAR (r.getHeight(), expected.getHeight(), 1e-4f);
    };
    expectBounds ({ 194.0f - 60.0f, 191.0f, 120.0f, 30.0f });
    e.stereo = false;
    expectBounds ({ 179.0f, 191.0f, 30.0f, 30.0f });
}

// Bubbles at or beyond the ends of the drawn range rest against the stage's edge: they cover
// neither the footer line above the stage nor the L / MITTE / R captions below it.
TEST_F (MixStageTest, BubblesAtTheEndsOfTheRangeStayOnTheStage)
{
    stage.setSize (844, 410);
    const auto area = stage.stageArea();

    StageEntry e;
    for (float gain : { 24.0f, 12.0f, 10.0f, -29.0f, -30.0f, -33.0f, -48.0f })
    {
        e.outGain = gain;
        const auto r = stage.entryBounds (e);
        EXPECT_GE (r.getY(), area.getY()) << gain;
        EXPECT_LE (r.getBottom(), area.getBottom()) << gain;
    }

    // Inside the range the bubble sits on its level.
    e.outGain = 0.0f;
    EXPECT_FLOAT_EQ (stage.entryBounds (e).getCentreY(), stage.levelToY (0.0f));
}

// At every pan, level and width a bubble (with the focus ring around it), its name and its
// highlight line stay whole inside the component and clear of the captions and level labels: at the
// sides the bubble rests against the stage's edge and the lines shift inwards, still under their
// bubble. Where there is room, the bubble sits on its pan and the lines are centred under it.
TEST_F (MixStageTest, BubblesAndTheirLinesStayClearOfCaptionsAndLabels)
{
    const auto nameFont = uiFont (12.0f, juce::Font::bold), lineFont = uiFont (11.0f, juce::Font::bold);

    for (auto size : { juce::Point<int> (844, 410), juce::Point<int> (stageW, stageH) })
    {
        stage.setSize (size.x, size.y);
        const auto component = stage.getLocalBounds().toFloat();
        const auto labels = stage.labelBoxes();
        ASSERT_EQ (labels.size(), 13u) << "eight level labels, five captions";

        for (const float pan : { -100.0f, -97.0f, -60.0f, 0.0f, 60.0f, 97.0f, 100.0f })
            for (const float gain : { 24.0f, 12.0f, 11.0f, 0.0f, -29.0f, -30.0f, -34.3f, -48.0f })
                for (const float width : { 0.0f, 100.0f, 200.0f })
                    for (const bool stereo : { true, false })
                    {
                        StageEntry e;
                        e.name = "Akustikgitarre";
                        e.pan = pan;
                        e.outGain = gain;
                        e.width = width;
                        e.stereo = stereo;
                        SCOPED_TRACE (size.toString() + " pan " + juce::String (pan) + ", " + juce::String (gain)
                                      + " dB, width " + juce::String (width) + (stereo ? " stereo" : " mono"));

                        // The focus ring reaches 4.8 px out sideways (4 px, half of its 1.6 px line).
                        const auto bubble = stage.entryBounds (e), ring = bubble.expanded (4.8f, 0.0f);
                        const auto name = stage.nameBox (e), line = stage.highlightBox (e);

                        EXPECT_TRUE (component.contains (name)) << name.toString();
                        EXPECT_TRUE (component.contains (line)) << line.toString();
                        EXPECT_LE (nameFont.getStringWidthFloat (e.name), name.getWidth());
                        EXPECT_LE (lineFont.getStringWidthFloat (MixStage::highlightText (e)), line.getWidth());

                        for (const auto& label : labels)
                        {
                            EXPECT_FALSE (bubble.intersects (label)) << bubble.toString() << " covers " << label.toString();
                            EXPECT_FALSE (ring.intersects (label)) << ring.toString() << " covers " << label.toString();
                            EXPECT_FALSE (name.intersects (label)) << name.toString() << " covers " << label.toString();
                            EXPECT_FALSE (line.intersects (label)) << line.toString() << " covers " << label.toString();
                        }

                        for (const auto& text : { name, line })
                            EXPECT_TRUE (text.getX() < bubble.getRight() && bubble.getX() < text.getRight())
                                << text.toString() << " apart from its bubble " << bubble.toString();

                        if (std::abs (pan) <= 60.0f)
                        {
                            EXPECT_NEAR (bubble.getCentreX(), stage.panToX (pan), 1e-3f);
                            EXPECT_NEAR (name.getCentreX(), bubble.getCentreX(), 1e-3f);
                            EXPECT_NEAR (line.getCentreX(), bubble.getCentreX(), 1e-3f);
                        }
                    }
    }

    // The pointer finds a bubble where it is drawn, not where its pan alone would put it.
    stage.setSize (844, 410);
    auto& left = make ("Links", -100.0f, 0.0f, 200.0f);
    auto& right = make ("Rechts", 100.0f, 0.0f, 100.0f, true);
    stage.refresh();
    for (auto* track : { &left, &right })
    {
        const int index = indexOf (*track);
        const auto drawn = stage.entryBounds (stage.getEntries()[(size_t) index]);
        EXPECT_EQ (stage.entryAt (drawn.getCentre()), index);
        EXPECT_EQ (stage.entryAt ({ stage.panToX (track == &left ? -100.0f : 100.0f), drawn.getCentreY() }), -1);
    }
}

TEST_F (MixStageTest, RefreshCopiesEveryInstanceWithTheOwnOneLast)
{
    own.updateTrackProperties ({ "Gesang", juce::Colour (0x8000ff00) }); // half-transparent host colour
    auto& kick = make ("Kick", -20.0f, -3.5f, 140.0f);
    auto& bass = make ("Bass", 10.0f, 2.0f, 100.0f, true);
    kick.shortTermLufs = -14.0f;
    bass.setParameterValue ("mix_focus", 1.0f);

    stage.refresh();
    const auto& entries = stage.getEntries();
    ASSERT_EQ (entries.size(), 3u);

    EXPECT_EQ (entries[0].instance, &kick);
    EXPECT_EQ (entries[0].name, "Kick");
    EXPECT_EQ (entries[0].colour, palette::accent) << "no host colour";
    EXPECT_FLOAT_EQ (entries[0].pan, -20.0f);
    EXPECT_FLOAT_EQ (entries[0].outGain, -3.5f);
    EXPECT_FLOAT_EQ (entries[0].width, 140.0f);
    EXPECT_FLOAT_EQ (entries[0].loudness, -14.0f);
    EXPECT_TRUE (entries[0].stereo);
    EXPECT_FALSE (entries[0].own || entries[0].focus);

    EXPECT_EQ (entries[1].instance, &bass);
    EXPECT_FALSE (entries[1].stereo);
    EXPECT_TRUE (entries[1].focus);
    EXPECT_FLOAT_EQ (entries[1].loudness, -120.0f) << "never measured";

    EXPECT_EQ (entries[2].instance, &own);
    EXPECT_TRUE (entries[2].own);
    EXPECT_EQ (entries[2].colour, juce::Colour (0xff00ff00)) << "alpha forced to opaque";

    // Markers only for results whose gain changes, and only while the proposal is not applied.
    addMixResult (kick, true, -8.0f);
    addMixResult (bass, false, 2.0f);
    const auto markers = [&]
    {
        stage.refresh();
        std::vector<std::pair<bool, float>> shown;
        for (const auto& e : stage.getEntries())
            shown.push_back ({ e.showProposal, e.proposedGain });
        return shown;
    };
    using Shown = std::vector<std::pair<bool, float>>;
    EXPECT_EQ (markers(), (Shown { { true, -8.0f }, { false, 0.0f }, { false, 0.0f } }));

    registry().mixApplied = true;
    EXPECT_EQ (markers(), (Shown { { false, 0.0f }, { false, 0.0f }, { false, 0.0f } }));
    registry().mixApplied = false; // undone: the results are still there
    EXPECT_EQ (markers(), (Shown { { true, -8.0f }, { false, 0.0f }, { false, 0.0f } }));
}

TEST_F (MixStageTest, HitTestingPrefersTheOwnBubble)
{
    place (own, 0.0f, 0.0f);                       // 90 × 30 bubble centred at (344, 146)
    auto& near = make ("Nah", 6.0f, 0.0f, 100.0f); // centred at (362, 146), overlapping the own one
    auto& far = make ("Fern", -60.0f, -12.0f, 100.0f, true); // mono, 30 × 30 at (164, 266), alone
    stage.refresh();
    const int ownIndex = indexOf (own), nearIndex = indexOf (near), farIndex = indexOf (far);

    struct Case { juce::Point<float> at; int expected; const char* what; };
    const Case cases[] = {
        { { 362.0f, 146.0f }, ownIndex, "on the other bubble's centre, inside the own one" },
        { { 400.0f, 146.0f }, nearIndex, "only the other bubble (the own one ends before 389 + 4)" },
        { { 164.0f, 266.0f }, farIndex, "a lone bubble's centre" },
        { { 500.0f, 400.0f }, -1, "empty stage" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stage.entryAt (c.at), c.expected) << c.what;

    // The box grown by 4 px counts its left and top edges, not its right and bottom ones.
    const auto grown = stage.entryBounds (stage.getEntries()[(size_t) farIndex]).expanded (4.0f);
    EXPECT_EQ (grown.getWidth(), 38.0f) << "mono";
    EXPECT_EQ (stage.entryAt (grown.getTopLeft()), farIndex);
    EXPECT_EQ (stage.entryAt ({ grown.getRight(), grown.getCentreY() }), -1);
    EXPECT_EQ (stage.entryAt ({ grown.getCentreX(), grown.getBottom() }), -1);
    EXPECT_EQ (stage.entryAt ({ grown.getRight() - 0.01f, grown.getBottom() - 0.01f }), farIndex);

    // Between two other bubbles of equal distance, the later one (drawn on top) wins.
    auto& twin = make ("Zwilling", -60.0f, -12.0f, 100.0f, true);
    stage.refresh();
    EXPECT_EQ (stage.entryAt ({ 164.0f, 266.0f }), indexOf (twin));
}

TEST_F (MixStageTest, HoverShowsTooltipCursorAndHighlight)
{
    auto& kick = make ("Kick", -50.0f, -6.0f);
    stage.refresh();

    stage.mouseMove (mouseEvent (stage, { xFor (-50.0f), yFor (-6.0f) }, { xFor (-50.0f), yFor (-6.0f) }, {}));
    EXPECT_EQ (stage.getHoverIndex(), indexOf (kick));
    EXPECT_EQ (stage.getTooltip(), utf8 ("Kick – ziehen: Panorama und Pegel"));
    EXPECT_EQ (stage.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    stage.mouseMove (mouseEvent (stage, { 600.0f, 400.0f }, { 600.0f, 400.0f }, {}));
    EXPECT_EQ (stage.getHoverIndex(), -1);
    EXPECT_EQ (stage.getTooltip(), juce::String());
    EXPECT_EQ (stage.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    stage.mouseMove (mouseEvent (stage, { xFor (-50.0f), yFor (-6.0f) }, { xFor (-50.0f), yFor (-6.0f) }, {}));
    stage.mouseExit (mouseEvent (stage, { 0.0f, 0.0f }, { 0.0f, 0.0f }, {}));
    EXPECT_EQ (stage.getHoverIndex(), -1);
}

TEST_F (MixStageTest, HighlightTextShowsLevelPanAndStereoWidth)
{
    struct Case { float gain, pan, width; bool stereo; const char* expected; };
    const Case cases[] = {
        { 0.0f, 0.0f, 100.0f, true, "0.0 dB · Mitte · Breite 100 %" },
        { 3.5f, -37.4f, 150.0f, true, "+3.5 dB · L 37 · Breite 150 %" },
        { -12.25f, 62.6f, 0.0f, true, "-12.2 dB · R 63 · Breite 0 %" },
        { -6.0f, 0.4f, 150.0f, false, "-6.0 dB · Mitte" },
        { -48.0f, -100.0f, 100.0f, false, "-48.0 dB · L 100" },
    };

    for (const auto& c : cases)
    {
        StageEntry e;
        e.outGain = c.gain;
        e.pan = c.pan;
        e.width = c.width;
        e.stereo = c.stereo;
        EXPECT_EQ (MixStage::highlightText (e), utf8 (c.expected));
    }
}

//==============================================================================
// Dragging another instance: values measured from the press point (a path through other points
// ends where a direct move would), Shift four times finer, pan in whole steps, level in tenths of
// a dB, all inside one gesture per parameter from press to release.
TEST_F (MixStageTest, DragSetsPanAndLevelInOneGesture)
{
    struct Case { const char* what; Mods mods; juce::Point<float> move; float pan, gain; };
    const Case cases[] = {
        { "right and up", left, { 36.0f, -25.0f }, -38.0f, -3.5f },
        { "fine", left.withFlags (Mods::shiftModifier), { 36.0f, -25.0f }, -47.0f, -5.4f }, // -5.375 dB
        { "pan stops at the left edge", left, { -400.0f, 0.0f }, -100.0f, -6.0f },
        { "level stops at -48 dB", left, { 0.0f, 900.0f }, -50.0f, -48.0f },
    };

    for (const auto& c : cases)
    {
        auto& track = make ("Spur", -50.0f, -6.0f);
        stage.refresh();

        {
            GestureLog panLog (parameter (track, "pan")), gainLog (parameter (track, "out_gain"));

            const juce::Point<float> press (xFor (-50.0f) + 2.0f, yFor (-6.0f) - 3.0f);
            drag (press, { press.translated (100.0f, 40.0f), press + c.move, press + c.move }, c.mods);

            EXPECT_FLOAT_EQ (raw (track, "pan"), c.pan) << c.what;
            EXPECT_NEAR (raw (track, "out_gain"), c.gain, 1e-4f) << c.what;
            EXPECT_EQ (stage.getDragIndex(), -1);

            // Press: unchanged values open the gestures; release: the final values close them.
            ASSERT_GE (panLog.events.size(), 4u);
            ASSERT_GE (gainLog.events.size(), 4u);
            EXPECT_EQ (panLog.events[0], "begin") << c.what;
            EXPECT_EQ (panLog.events[1], "value -50.00") << c.what;
            EXPECT_EQ (gainLog.events[1], "value -6.00") << c.what;
            EXPECT_EQ (panLog.events.back(), "end") << c.what;
            EXPECT_EQ (std::count (panLog.events.begin(), panLog.events.end(), "begin"), 1) << c.what;
            EXPECT_EQ (std::count (gainLog.events.begin(), gainLog.events.end(), "begin"), 1) << c.what;
            EXPECT_TRUE (panLog.followsGestureRule() && gainLog.followsGestureRule()) << c.what;
            EXPECT_EQ (raw (own, "pan"), 0.0f) << "the own instance is untouched";
        }

        destroy (track);
    }
}

TEST_F (MixStageTest, LevelCanBeDraggedPastTheDrawnRangeUpToTheParameterRange)
{
    auto& track = make ("Spur", 0.0f, 20.0f); // drawn pinned at the top edge, above the own bubble
    stage.refresh();

    const juce::Point<float> press (xFor (0.0f), yFor (12.0f));
    drag (press, { press.translated (0.0f, -30.0f) });
    EXPECT_FLOAT_EQ (raw (track, "out_gain"), 23.0f);

    stage.refresh();
    drag (press, { press.translated (0.0f, -300.0f) });
    EXPECT_FLOAT_EQ (raw (track, "out_gain"), 24.0f);
}

TEST_F (MixStageTest, CtrlOrAltDragSetsTheWidthOfAStereoTrackOnly)
{
    struct Case { const char* what; Mods mods; bool mono; float dx; float width, pan; };
    const Case cases[] = {
        { "Ctrl", left.withFlags (Mods::ctrlModifier), false, 50.0f, 130.0f, -50.0f },
        { "Alt", left.withFlags (Mods::altModifier), false, -50.0f, 70.0f, -50.0f },
        { "Alt fine", left.withFlags (Mods::altModifier | Mods::shiftModifier), false, 40.0f, 106.0f, -50.0f },
        { "wide stops at 200", left.withFlags (Mods::ctrlModifier), false, 400.0f, 200.0f, -50.0f },
        { "mono: pan instead", left.withFlags (Mods::ctrlModifier), true, 30.0f, 100.0f, -40.0f },
    };

    for (const auto& c : cases)
    {
        auto& track = make ("Spur", -50.0f, -6.0f, 100.0f, c.mono);
        stage.refresh();

        {
            GestureLog widthLog (parameter (track, "width")), panLog (parameter (track, "pan"));

            const juce::Point<float> press (xFor (-50.0f), yFor (-6.0f));
            stage.mouseDown (mouseEvent (stage, press, press, c.mods));
            EXPECT_EQ (stage.isWidthDrag(), ! c.mono) << c.what;
            stage.mouseDrag (mouseEvent (stage, press.translated (c.dx, 0.0f), press, c.mods, 1, true));
            stage.mouseUp (mouseEvent (stage, press.translated (c.dx, 0.0f), press, {}, 1, true));

            EXPECT_FLOAT_EQ (raw (track, "width"), c.width) << c.what;
            EXPECT_FLOAT_EQ (raw (track, "pan"), c.pan) << c.what;
            EXPECT_FLOAT_EQ (raw (track, "out_gain"), -6.0f) << c.what;
            EXPECT_TRUE (widthLog.followsGestureRule() && panLog.followsGestureRule()) << c.what;
            EXPECT_EQ ((c.mono ? widthLog : panLog).events, Events {}) << c.what << ": the other drag writes nothing";
        }

        destroy (track);
    }
}

TEST_F (MixStageTest, WheelStepsTheWidthOfStereoTracks)
{
    auto& wide = make ("Breit", -50.0f, 0.0f, 198.0f);
    auto& mono = make ("Mono", 50.0f, 0.0f, 100.0f, true);
    stage.refresh();
    GestureLog wideLog (parameter (wide, "width")), monoLog (parameter (mono, "width"));

    const juce::Point<float> onWide (xFor (-50.0f), yFor (0.0f)), onMono (xFor (50.0f), yFor (0.0f));
    wheel (onWide, 1.0f);
    EXPECT_FLOAT_EQ (raw (wide, "width"), 200.0f) << "clamped";
    EXPECT_FLOAT_EQ (stage.getEntries()[(size_t) indexOf (wide)].width, 200.0f) << "refreshed";
    wheel (onWide, -0.2f);
    wheel (onWide, -3.0f);
    EXPECT_FLOAT_EQ (raw (wide, "width"), 190.0f);
    EXPECT_EQ (wideLog.events, (Events { "begin", "value 200.00", "end", "begin", "value 195.00", "end",
                                         "begin", "value 190.00", "end" }));

    wheel (onMono, 1.0f);
    wheel ({ 600.0f, 420.0f }, 1.0f); // off every bubble
    EXPECT_EQ (monoLog.events, Events {});
    EXPECT_FLOAT_EQ (raw (own, "width"), 100.0f);
}

TEST_F (MixStageTest, DoubleClickCentresPanAndWidthEvenOnMono)
{
    auto& mono = make ("Mono", 40.0f, -3.0f, 150.0f, true);
    stage.refresh();
    GestureLog panLog (parameter (mono, "pan")), widthLog (parameter (mono, "width"));

    stage.mouseDoubleClick (mouseEvent (stage, { xFor (40.0f), yFor (-3.0f) }, { xFor (40.0f), yFor (-3.0f) }, left, 2));

    EXPECT_EQ (panLog.events, (Events { "begin", "value 0.00", "end" }));
    EXPECT_EQ (widthLog.events, (Events { "begin", "value 100.00", "end" }));
    EXPECT_FLOAT_EQ (raw (mono, "out_gain"), -3.0f);
    EXPECT_FLOAT_EQ (stage.getEntries()[(size_t) indexOf (mono)].pan, 0.0f) << "refreshed";
}

TEST_F (MixStageTest, ASingleInstanceDragsItself)
{
    stage.refresh();
    ASSERT_EQ (stage.getEntries().size(), 1u);

    const juce::Point<float> press (xFor (0.0f), yFor (0.0f));
    drag (press, { press.translated (-60.0f, 40.0f) });
    EXPECT_FLOAT_EQ (raw (own, "pan"), -20.0f);
    EXPECT_FLOAT_EQ (raw (own, "out_gain"), -4.0f);
}

TEST_F (MixStageTest, DragFollowsItsInstanceAcrossRefreshesAndSurvivesItsRemoval)
{
    auto& first = make ("Erste", -80.0f, 6.0f);
    auto& dragged = make ("Gezogen", 50.0f, -6.0f);
    stage.refresh();

    const juce::Point<float> press (xFor (50.0f), yFor (-6.0f));
    stage.mouseDown (mouseEvent (stage, press, press));
    ASSERT_EQ (stage.getDragIndex(), indexOf (dragged));

    // Another instance leaves: the entry list shifts, the drag stays on its instance.
    destroy (first);
    stage.refresh();
    EXPECT_EQ (stage.getDragIndex(), indexOf (dragged));
    stage.mouseDrag (mouseEvent (stage, press.translated (30.0f, 0.0f), press, left, 1, true));
    EXPECT_FLOAT_EQ (raw (dragged, "pan"), 60.0f);

    // The dragged instance itself leaves before the next refresh: the remaining writes are skipped.
    destroy (dragged);
    stage.mouseDrag (mouseEvent (stage, press.translated (60.0f, 0.0f), press, left, 1, true));
    stage.mouseUp (mouseEvent (stage, press.translated (60.0f, 0.0f), press, {}, 1, true));
    EXPECT_EQ (stage.getDragIndex(), -1);
    EXPECT_FLOAT_EQ (raw (own, "pan"), 0.0f);

    // Removed and then refreshed mid-drag: the drag ends without writing.
    auto& again = make ("Noch eine", 50.0f, -6.0f);
    stage.refresh();
    stage.mouseDown (mouseEvent (stage, press, press));
    destroy (again);
    stage.refresh();
    EXPECT_EQ (stage.getDragIndex(), -1);
    stage.mouseDrag (mouseEvent (stage, press.translated (60.0f, 0.0f), press, left, 1, true));
    stage.mouseUp (mouseEvent (stage, press.translated (60.0f, 0.0f), press, {}, 1, true));
    EXPECT_EQ (stage.getEntries().size(), 1u);
}

// The editor closes in the middle of a drag of another track's bubble: the release never comes, so
// the stage closes that instance's gestures as it goes; an instance that has left is not touched.
TEST_F (MixStageTest, GoingAwayMidDragClosesTheDraggedInstancesGestures)
{
    const juce::Point<float> press (xFor (50.0f), yFor (-6.0f));

    for (const bool widthDrag : { false, true })
    {
        auto& track = make ("Gezogen", 50.0f, -6.0f);

        // The logs listen to the track's parameters, so they end before the track does.
        {
            GestureLog panLog (parameter (track, "pan")), gainLog (parameter (track, "out_gain")),
                widthLog (parameter (track, "width"));
            {
                MixStage closing (own);
                closing.setSize (stageW, stageH);
                closing.refresh();
                const auto mods = widthDrag ? left.withFlags (Mods::altModifier) : left;
                closing.mouseDown (mouseEvent (closing, press, press, mods));
                closing.mouseDrag (mouseEvent (closing, press.translated (30.0f, -20.0f), press, mods, 1, true));
                ASSERT_EQ (closing.getDragIndex(), 0);
            }

            for (auto* log : { &panLog, &gainLog, &widthLog })
                EXPECT_TRUE (log->followsGestureRule()) << (widthDrag ? "width drag: " : "drag: ")
                                                        << log->parameter.getParameterID();
            EXPECT_EQ (panLog.events.empty(), widthDrag);
            EXPECT_EQ (widthLog.events.empty(), ! widthDrag);
            EXPECT_EQ (panLog.events.empty() ? "" : panLog.events.back(), widthDrag ? "" : "end");
        }

        destroy (track);
    }

    // The dragged instance left first: nothing to close, nothing written.
    auto& leaving = make ("Geht", 50.0f, -6.0f);
    {
        MixStage closing (own);
        closing.setSize (stageW, stageH);
        closing.refresh();
        closing.mouseDown (mouseEvent (closing, press, press));
        destroy (leaving);
    }
    EXPECT_EQ (raw (own, "pan"), 0.0f);
}

//==============================================================================
TEST_F (MixStageTest, TinyStagesPaintCleanlyAndIgnoreThePointer)
{
    auto& track = make ("Spur", 0.0f, 0.0f);
    track.shortTermLufs = -10.0f;
    addMixResult (track, true, -4.0f);
    stage.refresh();
    GestureLog panLog (parameter (track, "pan")), widthLog (parameter (track, "width"));

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 20), juce::Point<int> (88, 66),
                       juce::Point<int> (88, 400), juce::Point<int> (400, 66), juce::Point<int> (89, 67) })
    {
        stage.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (stage), 0) << size.toString();

        if (size.x <= 88 || size.y <= 66)
        {
            const auto centre = stage.entryBounds (stage.getEntries()[0]).getCentre();
            drag (centre, { centre.translated (5.0f, 5.0f) });
            wheel (centre, 1.0f);
            EXPECT_EQ (stage.getDragIndex(), -1) << size.toString();
        }
    }

    EXPECT_EQ (panLog.events, Events {});
    EXPECT_EQ (widthLog.events, Events {});
}

TEST_F (MixStageTest, Screenshot)
{
    own.updateTrackProperties ({ "Lead-Gesang", juce::Colour (0xffe8c23a) });
    place (own, 8.0f, -2.0f, 60.0f);
    own.shortTermLufs = -12.0f;
    own.setParameterValue ("mix_focus", 1.0f);

    auto& kick = make ("Kick", 35.0f, 5.0f, 40.0f);
    kick.updateTrackProperties ({ "Kick", juce::Colour (0xffe0483c) });
    kick.shortTermLufs = -30.0f;

    auto& keys = make ("Klavier", -55.0f, -9.5f, 160.0f);
    keys.shortTermLufs = -20.0f;
    addMixResult (keys, true, -4.0f);
    addMixResult (kick, false, 3.0f);

    // At the ends of the drawn range: a bubble above +12 dB stays clear of the footer line, one
    // below -30 dB clear of the captions, with its name and highlight line above it.
    auto& loud = make ("Synth", -85.0f, 15.0f, 100.0f);
    loud.shortTermLufs = -14.0f;
    auto& quiet = make ("Bass", 24.0f, -33.0f, 100.0f);
    quiet.shortTermLufs = -40.0f;

    stage.setSize (844, 410); // as the mix panel shows it
    stage.refresh();
    const auto onQuiet = stage.entryBounds (stage.getEntries()[(size_t) indexOf (quiet)]).getCentre();
    stage.mouseMove (mouseEvent (stage, onQuiet, onQuiet, {}));

    EXPECT_TRUE (screenshots::matchesReference (screenshots::render (stage), "mix_stage"));
}

// Bubbles at L 100 and R 100, next to the captions on the left and the level labels on the right,
// with the highlight lines of a hovered and a dragged one.
TEST_F (MixStageTest, ScreenshotAtTheSides)
{
    own.updateTrackProperties ({ "Lead-Gesang", juce::Colour (0xffe8c23a) });
    place (own, 0.0f, -3.0f, 100.0f);
    own.shortTermLufs = -14.0f;

    auto& synth = make ("Synth-Pad", -100.0f, 14.0f, 200.0f); // above the range, by "LAUTER"
    synth.shortTermLufs = -16.0f;
    auto& guitar = make ("Gitarre links", -100.0f, -34.3f, 100.0f); // below the range, by "LEISER"
    guitar.updateTrackProperties ({ "Gitarre links", juce::Colour (0xff4cc38a) });
    guitar.shortTermLufs = -24.0f;
    guitar.setParameterValue ("mix_focus", 1.0f);
    auto& keys = make ("Akustikgitarre", 100.0f, 6.0f, 200.0f); // by the "+6" label
    keys.updateTrackProperties ({ "Akustikgitarre", juce::Colour (0xffe0483c) });
    keys.shortTermLufs = -12.0f;
    auto& bass = make ("Bass", 100.0f, -18.0f, 100.0f, true);
    bass.shortTermLufs = -20.0f;
    addMixResult (bass, true, -12.0f);

    stage.setSize (844, 410);
    stage.refresh();
    const auto onKeys = stage.entryBounds (stage.getEntries()[(size_t) indexOf (keys)]).getCentre();
    const auto onGuitar = stage.entryBounds (stage.getEntries()[(size_t) indexOf (guitar)]).getCentre();
    stage.mouseDown (mouseEvent (stage, onKeys, onKeys));
    stage.mouseMove (mouseEvent (stage, onGuitar, onGuitar, {}));
    ASSERT_EQ (stage.getDragIndex(), indexOf (keys));
    ASSERT_EQ (stage.getHoverIndex(), indexOf (guitar));

    EXPECT_TRUE (screenshots::matchesReference (screenshots::render (stage), "mix_stage_sides"));
    stage.mouseUp (mouseEvent (stage, onKeys, onKeys, {}, 1, false));
}
