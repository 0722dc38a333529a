/*
 * Tests the output module's panel on instances made through RegistryInstancesTest: the texts,
 * tooltips, ranges and design positions of its controls, and how its extra row shares whatever
 * area it is given. Further tests cover the switches and role choice, which write one gesture and
 * follow host changes, and the focus button, which moves or clears a focus shared by all instances
 * through the registry. Others cover the stereo picture's geometry and colours, a help text that
 * gains an assistant suggestion, painting at tiny sizes, and a screenshot. Each panel gets its own
 * AnalyzerData, is opened at the editor's panel size with one tick, and is destroyed in TearDown
 * before its instance.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "GestureLog.h"
#include "RegistryTestSupport.h"
#include "ScreenshotHarness.h"
#include "editor/MorvEditor.h"
#include "editor/Palette.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/panels/OutputPanel.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <functional>
#include <memory>

namespace
{
// The registry singleton shared by all instances in the process; focus and mix results live there.
InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The atomic plain value as the audio side reads it, e.g. 9.0 for role 9.
float raw (const MorvProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

juce::RangedAudioParameter& parameter (MorvProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

// What a host does: a plain value sent as one normalised value, outside any editor gesture.
void hostSets (MorvProcessor& p, const char* id, float plainValue)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
}

// Runs the message loop for 10 ms, so asynchronous button clicks, combo changes and
// parameter-to-control updates arrive before the checks.
void dispatchMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); }

// A click as the user makes it: delivered as a message, toggling a toggle button before onClick.
void click (juce::Button& button)
{
    button.triggerClick();
    dispatchMessages();
}

// The panel's base help text; a suggestion, when present, is put in front of it, followed by a
// blank line.
const juce::String graphHelp = utf8 (
    "Der Ausgangspegel ist der Regler, den der Mix-Assistent stellt. Die Cubase-Fader bleiben dabei auf 0 dB, damit "
    "die Balance stimmt.\n\nDie Rolle der Spur bestimmt, wie laut sie im Verhältnis zu den anderen werden soll. "
    "Automatisch: erkannt aus dem Spurnamen (Kick, Vox, Gtr …), sonst aus dem Klang.");

// One instance's open output panel at the size the editor gives it.
struct OpenPanel
{
    // analyzer is declared before panel, so it is constructed first and exists when the panel
    // takes its reference.
    explicit OpenPanel (MorvProcessor& p) : analyzer (p), panel (p, analyzer)
    {
        // 856×574 is the body area the editor gives every module panel; the tick pulls the initial
        // parameter and registry state.
        panel.setSize (856, 574);
        panel.setVisible (true);
        panel.timerTick();
    }

    ui::AnalyzerData analyzer;
    OutputPanel panel;
};

// Panels close before their instances go.
class OutputPanelTest : public RegistryInstancesTest
{
protected:
    void TearDown() override
    {
        // Panels go first, so no panel outlives the instances that the base class's TearDown
        // removes.
        panels.clear();
        RegistryInstancesTest::TearDown();
    }

    OutputPanel& open (MorvProcessor& p)
    {
        // Each OpenPanel is held by unique_ptr, so the returned reference stays valid as the
        // vector grows.
        panels.push_back (std::make_unique<OpenPanel> (p));
        return panels.back()->panel;
    }

    std::vector<std::unique_ptr<OpenPanel>> panels;
};
} // namespace

//==============================================================================
TEST_F (OutputPanelTest, ControlsCarryTheirTextsTooltipsAndDesignPlaces)
{
    auto& panel = open (makeInstance ("Bass"));

    struct KnobCase
    {
        const char* label;
        const char* tooltip;
        double minimum, maximum;
    };
    const KnobCase knobCases[] = {
        { "Pegel", "Ausgangspegel. Den stellt auch der Mix-Assistent ein", -48.0, 24.0 },
        { "Panorama", "Links/rechts (bei Stereospuren als Balance)", -100.0, 100.0 },
        { "Breite", "Stereobreite: 0 % mono, 100 % unverändert, 200 % doppelt so breit", 0.0, 200.0 },
    };

    int knobIndex = 0;
    for (const auto& c : knobCases)
    {
        // The three knobs are child components 1 to 3, in the order level, pan, width.
        auto* knob = dynamic_cast<ui::Knob*> (panel.getChildComponent (1 + knobIndex++));
        ASSERT_NE (knob, nullptr) << c.label;
        EXPECT_EQ (knob->label.getText(), utf8 (c.label));
        EXPECT_EQ (knob->slider.getTooltip(), utf8 (c.tooltip));
        EXPECT_EQ (knob->slider.getMinimum(), c.minimum) << c.label;
        EXPECT_EQ (knob->slider.getMaximum(), c.maximum) << c.label;
    }

    struct ButtonCase
    {
        juce::TextButton* button;
        const char* text;
        const char* tooltip;
        bool togglesOnClick;
        juce::Rectangle<int> bounds;
    };
    // The focus button does not toggle on a click; its state comes only from the registry.
    const ButtonCase buttonCases[] = {
        { &panel.phaseButton, "Phase drehen", "Polarität umkehren, etwa für Snare unten oder Bass DI gegen Amp", true,
          { 384, 440, 147, 28 } },
        { &panel.includeButton, "Im Mix-Assistenten",
          "Ausschalten, wenn der Assistent den Pegel dieser Spur nicht anfassen soll", true, { 539, 440, 147, 28 } },
        { &panel.focusButton, "Fokus-Spur",
          "Diese Spur ist der Mittelpunkt des Mixes. Der Assistent richtet alle anderen nach ihr aus", false,
          { 694, 440, 148, 28 } },
    };

    for (const auto& c : buttonCases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.button->getButtonText(), utf8 (c.text));
        EXPECT_EQ (c.button->getTooltip(), utf8 (c.tooltip));
        EXPECT_EQ (c.button->getClickingTogglesState(), c.togglesOnClick);
        EXPECT_EQ (c.button->getBounds(), c.bounds);
        EXPECT_TRUE (c.button->isVisible());
    }

    auto& role = panel.roleChoice;
    EXPECT_EQ (role.getBounds(), juce::Rectangle<int> (384, 400, 458, 30));
    EXPECT_EQ (role.label.getText(), "Instrument");
    EXPECT_EQ (role.label.getWidth(), 90);
    EXPECT_EQ (role.combo.getTooltip(),
               utf8 ("Rolle der Spur für den Mix-Assistenten. Automatisch: aus Spurname und Klang erkannt"));
    ASSERT_EQ (role.combo.getNumItems(), 20);
    EXPECT_EQ (role.combo.getItemText (0), "Automatisch");
    EXPECT_EQ (role.combo.getItemText (13), utf8 ("Pad/Fläche"));
    EXPECT_EQ (role.combo.getItemText (19), "Sonstiges");

    // Tab order follows the order the controls were added: phase, include, focus, choice.
    const int first = panel.getIndexOfChildComponent (&panel.phaseButton);
    EXPECT_EQ (panel.getIndexOfChildComponent (&panel.includeButton), first + 1);
    EXPECT_EQ (panel.getIndexOfChildComponent (&panel.focusButton), first + 2);
    EXPECT_EQ (panel.getIndexOfChildComponent (&panel.roleChoice), first + 3);
}

TEST_F (OutputPanelTest, ExtraControlsShareWhatTheRowLeaves)
{
    auto& panel = open (makeInstance ("A"));

    struct Case
    {
        const char* what;
        juce::Rectangle<int> area, choice, phase, include, focus;
    };
    // The choice takes the top 30 px, a gap of up to 10 px follows, then a row of up to 28 px that
    // splits the width minus two 8 px gaps. At design size, 458 - 16 = 442 gives 147, 147 and 148,
    // the last button taking the remainder, so the row ends at 842. A 36 px high area cuts the gap
    // to 6 px and leaves the row 0 high. A width of 22 leaves 2 px per button. A width of 10
    // leaves none, and the gaps are clipped at the right edge, giving x = 5, 13 and 15.
    const Case cases[] = {
        { "design size", { 384, 400, 458, 164 }, { 384, 400, 458, 30 }, { 384, 440, 147, 28 }, { 539, 440, 147, 28 },
          { 694, 440, 148, 28 } },
        { "low: no gap, no row", { 10, 20, 100, 30 }, { 10, 20, 100, 30 }, { 10, 50, 28, 0 }, { 46, 50, 28, 0 },
          { 82, 50, 28, 0 } },
        { "between choice and row", { 0, 0, 100, 36 }, { 0, 0, 100, 30 }, { 0, 36, 28, 0 }, { 36, 36, 28, 0 },
          { 72, 36, 28, 0 } },
        { "narrow", { 0, 0, 22, 80 }, { 0, 0, 22, 30 }, { 0, 40, 2, 28 }, { 10, 40, 2, 28 }, { 20, 40, 2, 28 } },
        { "narrower than the gaps", { 5, 0, 10, 80 }, { 5, 0, 10, 30 }, { 5, 40, 0, 28 }, { 13, 40, 0, 28 },
          { 15, 40, 0, 28 } },
        { "empty", { 14, 400, 0, 164 }, { 14, 400, 0, 30 }, { 14, 440, 0, 28 }, { 14, 440, 0, 28 },
          { 14, 440, 0, 28 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.layoutExtra (c.area);
        EXPECT_EQ (panel.roleChoice.getBounds(), c.choice);
        EXPECT_EQ (panel.phaseButton.getBounds(), c.phase);
        EXPECT_EQ (panel.includeButton.getBounds(), c.include);
        EXPECT_EQ (panel.focusButton.getBounds(), c.focus);
    }
}

TEST_F (OutputPanelTest, EditorShowsItForTheOutputModule)
{
    auto& p = makeInstance ("Kick");
    MorvEditor editor (p);
    // The output module's panel is shown in the body area shared by all panels.
    editor.selectModule (moduleOutput);

    auto* panel = dynamic_cast<OutputPanel*> (&editor.getPanel (moduleOutput));
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (16, 170, 856, 574));

    // Clicks at the design canvas positions land on the controls (or, in the combo box, on its text).
    for (juce::Component* c : { (juce::Component*) &panel->phaseButton, (juce::Component*) &panel->includeButton,
                                (juce::Component*) &panel->focusButton, (juce::Component*) &panel->roleChoice.combo })
    {
        // The centre is taken relative to the content, so getComponentAt tests the same point a
        // click at design coordinates would hit.
        const auto centre = c->getScreenBounds().getCentre() - editor.getContent().getScreenPosition();
        auto* hit = editor.getContent().getComponentAt (centre);
        EXPECT_TRUE (hit == c || c->isParentOf (hit)) << c->getName();
    }

    // The editor's tick shows a focus set elsewhere.
    registry().setFocus (&p);
    EXPECT_FALSE (panel->focusButton.getToggleState());
    editor.timerCallback();
    EXPECT_TRUE (panel->focusButton.getToggleState());
}

TEST_F (OutputPanelTest, SwitchesWriteOneGestureAndFollowTheHost)
{
    auto& p = makeInstance ("Snare Bottom");
    auto& panel = open (p);

    struct Case
    {
        juce::TextButton& button;
        const char* parameterId;
        bool initiallyOn;
    };
    // Phase starts off and mix_include starts on, so each click flips them to the opposite value.
    const Case cases[] = { { panel.phaseButton, "phase", false }, { panel.includeButton, "mix_include", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        EXPECT_EQ (c.button.getToggleState(), c.initiallyOn);

        GestureLog log (parameter (p, c.parameterId));
        click (c.button);
        EXPECT_EQ (raw (p, c.parameterId), c.initiallyOn ? 0.0f : 1.0f);
        EXPECT_EQ (c.button.getToggleState(), ! c.initiallyOn);
        // One click writes exactly one complete gesture with the new plain value.
        EXPECT_EQ (log.events, (GestureEvents { "begin", c.initiallyOn ? "value 0.00" : "value 1.00", "end" }));

        // A host change outside any gesture reaches the button once messages are dispatched.
        hostSets (p, c.parameterId, c.initiallyOn ? 1.0f : 0.0f);
        dispatchMessages();
        EXPECT_EQ (c.button.getToggleState(), c.initiallyOn) << "the host's change shows";
    }
}

TEST_F (OutputPanelTest, RoleChoiceSetsAndFollowsTheRole)
{
    auto& p = makeInstance ("Bass DI");
    auto& panel = open (p);
    auto& combo = panel.roleChoice.combo;
    EXPECT_EQ (combo.getText(), "Automatisch");

    GestureLog log (parameter (p, "role"));
    // Item index 9 is role 9, because "Automatisch" at index 0 is role 0; the asynchronous change
    // arrives through dispatchMessages.
    combo.setSelectedItemIndex (9, juce::sendNotificationAsync);
    dispatchMessages();
    EXPECT_EQ (raw (p, "role"), 9.0f);
    EXPECT_EQ (log.events, (GestureEvents { "begin", "value 9.00", "end" }));

    // The host sets role 16, and the combo shows item 16's text.
    hostSets (p, "role", 16.0f);
    dispatchMessages();
    EXPECT_EQ (combo.getText(), "Lead-Gesang");
}

TEST_F (OutputPanelTest, FocusButtonMovesAndClearsTheFocusAcrossInstances)
{
    auto& a = makeInstance ("Lead Vox");
    auto& b = makeInstance ("Kick");
    auto& c = makeInstance ("Bass"); // has no panel open: it is cleared all the same
    auto& panelA = open (a);
    auto& panelB = open (b);
    // C holds the focus first, so A's first click moves it away from an instance that has no panel
    // open.
    registry().setFocus (&c);
    GestureLog logA (parameter (a, "mix_focus"));

    struct Step
    {
        const char* what;
        OutputPanel& clicked;
        bool focusA, focusB, focusC;
    };
    const Step steps[] = {
        { "take it on A", panelA, true, false, false },
        { "move it to B", panelB, false, true, false },
        { "clear it from B", panelB, false, false, false },
        { "take it again on A", panelA, true, false, false },
        { "clear it from A", panelA, false, false, false },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        const bool shownBefore = s.clicked.focusButton.getToggleState();
        click (s.clicked.focusButton);
        EXPECT_EQ (isMixFocus (a), s.focusA);
        EXPECT_EQ (isMixFocus (b), s.focusB);
        EXPECT_EQ (isMixFocus (c), s.focusC);
        // The click only asks the registry; the toggle state changes on the next timerTick.
        EXPECT_EQ (s.clicked.focusButton.getToggleState(), shownBefore) << "the click itself does not toggle";

        panelA.timerTick();
        panelB.timerTick();
        EXPECT_EQ (panelA.focusButton.getToggleState(), s.focusA);
        EXPECT_EQ (panelB.focusButton.getToggleState(), s.focusB);
    }

    // A's log holds four gestures: take (1), cleared by the move to B (0), take again (1), clear
    // (0). Clearing from B leaves A untouched.
    EXPECT_TRUE (logA.followsGestureRule());
    EXPECT_EQ (logA.events, (GestureEvents { "begin", "value 1.00", "end", "begin", "value 0.00", "end", "begin",
                                             "value 1.00", "end", "begin", "value 0.00", "end" }));

    // Only the focus button lights orange; the switches keep the look and feel's on-colour.
    const auto onColour = juce::TextButton::buttonOnColourId;
    EXPECT_EQ (panelA.focusButton.findColour (onColour), palette::orange);
    EXPECT_NE (panelA.phaseButton.findColour (onColour), palette::orange);
    EXPECT_NE (panelA.includeButton.findColour (onColour), palette::orange);
}

TEST_F (OutputPanelTest, StereoPictureFollowsPanWidthAndChannels)
{
    // For this area the box always sits at (24, 44), 435.4 × 272, with the text column to its
    // right filling the area's height.
    const juce::Rectangle<float> area (14, 14, 828, 332);

    struct Case
    {
        const char* what;
        bool mono;
        float pan, width;
        float ellipseShare, dotShare; // of the box width; the dot's offset from the centre line
    };
    // The ellipse width is 0.9 box widths at 100 % width and scales linearly, so 50 % gives 0.45
    // and 200 % gives 1.8. It never drops below 0.08, which is why 5 % (0.045) shows 0.08. A mono
    // track always shows 0.08. The dot moves 0.45 box widths per 100 of pan, so a pan of 40 gives
    // 0.18.
    const Case cases[] = {
        { "unchanged stereo", false, 0, 100, 0.9f, 0 },
        { "doubled width reaches past the box", false, 0, 200, 1.8f, 0 },
        { "half width", false, 0, 50, 0.45f, 0 },
        { "mono sum", false, 0, 0, 0.08f, 0 },
        { "almost mono keeps the least width", false, 0, 5, 0.08f, 0 },
        { "mono track, any width", true, 0, 200, 0.08f, 0 },
        { "hard left", false, -100, 100, 0.9f, -0.45f },
        { "hard right", false, 100, 100, 0.9f, 0.45f },
        { "mono track panned", true, 40, 150, 0.08f, 0.18f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& p = makeInstance ("Gitarre", {}, c.mono);
        // pan and width are set before the panel opens, so its first tick already sees them.
        hostSets (p, "pan", c.pan);
        hostSets (p, "width", c.width);
        auto& panel = open (p);

        const auto picture = panel.stereoPicture (area);
        const auto box = picture.box;
        EXPECT_EQ (box.getPosition(), juce::Point<float> (24, 44));
        EXPECT_NEAR (box.getWidth(), 435.4f, 1e-3f);
        EXPECT_EQ (box.getHeight(), 272.0f);

        EXPECT_NEAR (picture.ellipse.getWidth(), c.ellipseShare * box.getWidth(), 1e-3f);
        EXPECT_NEAR (picture.ellipse.getHeight(), 136.0f, 1e-3f);
        EXPECT_NEAR (picture.dot.x - box.getCentreX(), c.dotShare * box.getWidth(), 1e-3f);
        EXPECT_EQ (picture.dot.y, box.getCentreY());
        EXPECT_EQ (picture.ellipse.getCentre(), picture.dot);

        EXPECT_NEAR (picture.text.getX(), 499.4f, 1e-3f);
        EXPECT_NEAR (picture.text.getWidth(), 322.6f, 1e-3f);
        EXPECT_EQ (picture.text.getY(), 14.0f);
        EXPECT_EQ (picture.text.getHeight(), 332.0f);
    }
}

TEST_F (OutputPanelTest, PaintsTheDotWherePanPutsItInTheTrackColour)
{
    struct Case
    {
        const char* what;
        juce::Colour hostColour;
        float pan;
        bool redTint; // else the accent's blue
    };
    const Case cases[] = {
        { "red track, hard left", juce::Colour (0xffff0000), -100, true },
        { "no host colour, hard right", {}, 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& p = makeInstance ("Tom", c.hostColour);
        hostSets (p, "pan", c.pan);
        auto& panel = open (p);
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());

        const auto picture = panel.stereoPicture ({ 14, 14, 828, 332 });
        const auto dot = picture.dot.toInt();
        // The dot mirrored across the box's vertical centre line; it must not be white, which
        // proves the dot is drawn on the pan side.
        const auto mirrored = juce::Point<int> (juce::roundToInt (2.0f * picture.box.getCentreX() - picture.dot.x), dot.y);
        EXPECT_EQ (image.getPixelAt (dot.x, dot.y), palette::white);
        EXPECT_NE (image.getPixelAt (mirrored.x, mirrored.y), palette::white);

        // A point 30 px from the dot towards the centre lies in the tint: red outweighs blue for a
        // red host colour, while without a host colour the accent's blue wins.
        const auto tint = image.getPixelAt (dot.x + (c.pan < 0 ? 30 : -30), dot.y);
        EXPECT_EQ (tint.getRed() > tint.getBlue(), c.redTint) << tint.toString();
    }
}

TEST_F (OutputPanelTest, HelpShowsTheSuggestionOnlyForAChangedLevel)
{
    auto& p = makeInstance ("Keys");
    auto& other = makeInstance ("Pad");
    auto& panel = open (p);

    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        const char* prefix; // null: the help alone
    };
    // Only a result for this track that marks a change adds the prefix; results for other tracks
    // or marked unchanged are ignored, whatever their level. The level is shown with a sign and
    // one decimal, so 2.04 becomes +2.0, and mixApplied does not remove it.
    const Case cases[] = {
        { "no analysis yet", [] {}, nullptr },
        { "a result for another track only", [&] { addMixResult (other, true, -6.0f); }, nullptr },
        { "a cut", [&] { addMixResult (p, true, -3.5f, -20.0f, "leiser"); }, "Vorschlag des Assistenten: -3.5 dB" },
        { "a boost", [&] { addMixResult (p, true, 2.04f); }, "Vorschlag des Assistenten: +2.0 dB" },
        { "no change", [&] { addMixResult (p, false, 0.0f); }, nullptr },
        { "unchanged at another level", [&] { addMixResult (p, false, -4.0f); }, nullptr },
        { "still there once applied", [&]
          {
              addMixResult (p, true, -1.0f);
              registry().mixApplied = true;
          },
          "Vorschlag des Assistenten: -1.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Mix results are cleared before each case, so cases do not carry results into one
        // another.
        clearMixState();
        c.setUp();
        EXPECT_EQ (panel.helpText(), c.prefix == nullptr ? graphHelp : utf8 (c.prefix) + "\n\n" + graphHelp);
    }
}

TEST_F (OutputPanelTest, PaintsCleanlyAtAnySize)
{
    auto& p = makeInstance ("Overheads");
    // Full pan and 200 % width push the ellipse past the box, which the small sizes below also
    // have to handle.
    hostSets (p, "pan", 100.0f);
    hostSets (p, "width", 200.0f);
    addMixResult (p, true, -3.0f);
    auto& panel = open (p);

    // The sizes include 0×0, very narrow and very low panels; painting at each must produce no
    // non-finite coordinate.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 574), juce::Point<int> (856, 40),
                       juce::Point<int> (40, 400), juce::Point<int> (90, 380), juce::Point<int> (856, 574) })
    {
        panel.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (panel), 0) << size.toString();
    }
}

TEST_F (OutputPanelTest, Screenshot)
{
    auto& p = makeInstance ("Lead-Gesang", juce::Colour (0xffe8c23a));
    hostSets (p, "pan", -30.0f);
    hostSets (p, "width", 140.0f);
    hostSets (p, "out_gain", -2.0f);
    hostSets (p, "role", 16.0f);
    hostSets (p, "phase", 1.0f);
    registry().setFocus (&p);
    addMixResult (p, true, -3.5f);

    TalvikLookAndFeel laf;
    auto& panel = open (p);
    // The panel lives in the fixture's vector and outlives laf, so the look and feel is removed
    // right after rendering, before laf is destroyed.
    panel.setLookAndFeel (&laf);
    panel.timerTick();
    const auto picture = screenshots::render (panel);
    panel.setLookAndFeel (nullptr);
    EXPECT_TRUE (screenshots::matchesReference (picture, "output_panel"));
}
