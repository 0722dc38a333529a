/*
 * Checks the track assistant overlay against a real processor: its layout and texts, the gestures
 * its controls send, the listen, apply and undo cycle, the equaliser curve it works out, what it
 * draws, and how the editor drives it. The fixture prepares one processor at 48 kHz with a track
 * named "Bass DI" and hangs an overlay, drawn in the editor's look, on it. Tests play synthetic
 * audio through chain_test::run between two clicks on the listen button, so one run covers exactly
 * what was played in between. Some tests set overlay members such as proposal directly and then
 * call updateButtons or refreshProposal themselves.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "ChainTestSupport.h"
#include "DisplayTestSupport.h"
#include "GestureLog.h"
#include "ScreenshotHarness.h"
#include "WidgetClicks.h"
#include "assistants/TrackRoles.h"
#include "dsp/ThirdOctaveGrid.h"
#include "editor/MorvEditor.h"
#include "editor/Palette.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/panels/TrackAssistantOverlay.h"
#include "processor/MorvProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <map>
#include <utility>

namespace
{
// The one rate for every generated signal and for the fixture's prepareToPlay; the bass loop's hz
// / fs phase step and its sample counts depend on it.
constexpr double fs = 48000.0;

// The expected texts hold umlauts, guillemets and dashes, so they are read as UTF-8 and compare
// character for character with the overlay's Strings.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The raw (not normalised) value from the parameter tree, so a choice parameter such as "role"
// reads as its index, e.g. 16.0 below.
float raw (const MorvProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

using namespace widget_clicks;

// Silence: enough blocks for a fresh run to start its capture over.
void playSilence (MorvProcessor& p)
{
    // A 0.4 s tone at a level of -200, low enough to count as silence while real blocks still pass
    // through the processor.
    auto silence = chain_test::sine (440.0, -200.0, 0.4, fs);
    chain_test::run (p, silence);
}

// A bass line: a saw-like tone moving between 55 and 82 Hz with a little noise on top, then
// silence long enough for the capture to publish what it heard.
void playBass (MorvProcessor& p, double seconds)
{
    // The sound's length in samples, rounded: 6.0 s gives 288000.
    const int n = (int) std::lround (seconds * fs);
    // Each channel gets 19200 samples more than the sound needs. The vectors start as zeros, so
    // these make the trailing 0.4 s of silence at 48 kHz.
    chain_test::Stereo s { std::vector<float> ((size_t) n + 19200), std::vector<float> ((size_t) n + 19200) };
    juce::Random rng (11);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // The pitch flips every half second, judged from the sample's time modulo one second: 0.0
        // to 0.5 s plays 55 Hz, 0.5 to 1.0 s plays 82.4 Hz.
        const double hz = std::fmod (i / fs, 1.0) < 0.5 ? 55.0 : 82.4;
        // The phase is kept as a running fraction of a cycle rather than computed from i, so the
        // waveform stays continuous where the pitch flips.
        phase = std::fmod (phase + hz / fs, 1.0);
        double v = 0.0;
        // Six harmonics at amplitude 1/h give the saw-like shape.
        for (int h = 1; h <= 6; ++h)
            v += std::sin (chain_test::twoPi * h * phase) / h;
        // Scaled by 0.2, plus uniform noise within ±0.01; the fixed seed 11 makes every run hear
        // the same samples.
        const float x = (float) (0.2 * v) + 0.01f * (rng.nextFloat() * 2.0f - 1.0f);
        // Both channels are equal, so the track is effectively mono.
        s.left[(size_t) i] = s.right[(size_t) i] = x;
    }
    chain_test::run (p, s);
}

// A plain tone of the given length, then the silence that lets the capture publish.
void playTone (MorvProcessor& p, double seconds)
{
    // A 440 Hz tone at -12 for the requested time, followed by playSilence so that the capture can
    // publish.
    auto tone = chain_test::sine (440.0, -12.0, seconds, fs);
    chain_test::run (p, tone);
    playSilence (p);
}

// The idle status text. It is expected whenever no proposal is shown: at the start and after a run
// that heard too little or nothing.
const juce::String instructions = utf8 ("Spur abspielen und »Zuhören« klicken. Nach 10–20 Sekunden »Fertig« – dann "
                                        "erscheint der Vorschlag. Ein gemeinsames Zuhören im Mix-Assistenten zählt auch.");

// Pixels of an image in an area that are (nearly) the given colour.
int pixelsOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Clipping to the image first means an area that reaches past the picture is cut to it, and an
    // area wholly outside counts 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // A pixel counts when red, green and blue each lie within 23 of the target colour;
            // alpha is ignored, so blended edges far from the colour drop out.
            if (std::abs (c.getRed() - colour.getRed()) < 24 && std::abs (c.getGreen() - colour.getGreen()) < 24
                && std::abs (c.getBlue() - colour.getBlue()) < 24)
                ++count;
        }
    return count;
}

// One instance with its overlay at the size the editor gives it, drawn in the editor's look.
struct OverlayTest : ::testing::Test
{
    OverlayTest()
    {
        // Prepared at 48 kHz with 480-sample blocks before the overlay exists; a later test
        // prepares again at 96 kHz.
        processor.prepareToPlay (fs, 480);
        // The track name is what an automatic role is worked out from.
        processor.updateTrackProperties ({ "Bass DI", juce::Colour (0xff3fb950) });
        overlay.setLookAndFeel (&lookAndFeel);
        // 856 x 574 is the size the editor gives the overlay, as checked in the editor test below.
        overlay.setSize (856, 574);
    }

    // Clears the overlay's pointer to lookAndFeel before any member is destroyed, so no component
    // is left referring to it.
    ~OverlayTest() override { overlay.setLookAndFeel (nullptr); }

    // "Zuhören", the signal, "Fertig – Vorschlag".
    void listenTo (const std::function<void()>& play)
    {
        // The first click starts a run and the second ends it and builds the proposal; play runs
        // in between.
        click (overlay.listenButton);
        play();
        click (overlay.listenButton);
    }

    // Members are built in declaration order, so the processor exists before the overlay that
    // takes a reference to it.
    MorvProcessor processor;
    TalvikLookAndFeel lookAndFeel;
    TrackAssistantOverlay overlay { processor };
};
} // namespace

//==============================================================================
TEST_F (OverlayTest, LayoutTextsAndBoundControls)
{
    // The expected bounds of each control at 856 x 574.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] {
        { &overlay.roleChoice, { 16, 34, 330, 28 } },     { &overlay.intensityLabel, { 370, 34, 76, 28 } },
        { overlay.intensitySelector.get(), { 446, 34, 270, 28 } }, { &overlay.closeButton, { 750, 34, 90, 28 } },
        { &overlay.listenButton, { 16, 78, 190, 32 } },   { &overlay.applyButton, { 16, 532, 150, 30 } },
        { &overlay.undoButton, { 176, 532, 130, 30 } },
    };
    for (const auto& [component, bounds] : layout)
    {
        EXPECT_EQ (component->getBounds(), bounds);
        EXPECT_TRUE (component->isVisible());
    }
    EXPECT_EQ (overlay.spectrumArea, juce::Rectangle<int> (16, 122, 824, 220));
    // The plot sits 14 px inside spectrumArea at the left and top: 16 + 14 = 30 and 122 + 14 =
    // 136. It leaves 44 px at the right (824 - 14 - 766) and 30 px at the bottom (220 - 14 - 176).
    EXPECT_EQ (overlay.plotArea(), juce::Rectangle<float> (30.0f, 136.0f, 766.0f, 176.0f));
    // The legend ends at the plot's right edge (466 + 330 = 796) and lies 4 px below its top.
    EXPECT_EQ (overlay.legendArea(), juce::Rectangle<float> (466.0f, 140.0f, 330.0f, 14.0f));
    EXPECT_EQ (overlay.textArea, juce::Rectangle<int> (20, 354, 816, 170));

    EXPECT_EQ (overlay.roleChoice.label.getText(), "Instrument");
    EXPECT_EQ (overlay.roleChoice.label.getWidth(), 86);
    EXPECT_EQ (overlay.roleChoice.combo.getTooltip(), "Rolle der Spur. Automatisch: aus Spurname und Klang erkannt");
    EXPECT_EQ (overlay.roleChoice.combo.getNumItems(), 20);
    EXPECT_EQ (overlay.intensityLabel.getText(), utf8 ("Intensität"));
    EXPECT_EQ (overlay.applyButton.getButtonText(), utf8 ("Übernehmen"));
    EXPECT_EQ (overlay.applyButton.getTooltip(), utf8 ("Vorschlag in Gate, Equalizer, Kompressor, Transienten und Sättigung setzen"));
    EXPECT_EQ (overlay.applyButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0x992aa7ff));
    EXPECT_EQ (overlay.undoButton.getButtonText(), utf8 ("Rückgängig"));
    EXPECT_EQ (overlay.undoButton.getTooltip(), utf8 ("Einstellungen von vor dem Übernehmen wiederherstellen"));
    EXPECT_EQ (overlay.closeButton.getButtonText(), utf8 ("Schließen"));
    EXPECT_EQ (overlay.listenButton.findColour (juce::TextButton::buttonColourId), palette::orange);

    // The role and intensity controls write their parameters as single gestures.
    GestureLog role (*processor.parameters.getParameter ("role"));
    // Picking entry 16 sets the raw role to 16 and shows that role's name in the combo box.
    pick (overlay.roleChoice.combo, 16);
    EXPECT_EQ (raw (processor, "role"), 16.0f);
    EXPECT_EQ (overlay.roleChoice.combo.getText(), "Lead-Gesang");
    EXPECT_TRUE (role.followsGestureRule());

    auto& intensity = *overlay.intensitySelector;
    ASSERT_EQ (intensity.buttons.size(), 3u);
    EXPECT_EQ (intensity.buttons[2]->getButtonText(), utf8 ("Kräftig"));
    // Index 1 is "Normal", the default choice of the three.
    EXPECT_TRUE (intensity.buttons[1]->getToggleState()) << "Normal by default";
    GestureLog strength (*processor.parameters.getParameter ("ta_intensity"));
    click (*intensity.buttons[0]);
    // One click on the first button sends exactly one begin, one value of 0.00 and one end.
    EXPECT_EQ (strength.events, (GestureEvents { "begin", "value 0.00", "end" }));
    EXPECT_TRUE (intensity.buttons[0]->getToggleState());
}

TEST_F (OverlayTest, ListenApplyAndUndoThroughTheButtons)
{
    struct Expected
    {
        const char* listenText;
        bool hasProposal, apply, undo;
    };
    // In each stage the overlay is checked the same way. A disabled apply button is drawn at alpha
    // 0.35 and an enabled one at 1.0, and the listen button stays enabled throughout.
    const auto check = [this] (const Expected& e, const char* stage)
    {
        EXPECT_EQ (overlay.listenButton.getButtonText(), utf8 (e.listenText)) << stage;
        EXPECT_EQ (overlay.hasProposal, e.hasProposal) << stage;
        EXPECT_EQ (overlay.applyButton.isEnabled(), e.apply) << stage;
        EXPECT_NEAR (overlay.applyButton.getAlpha(), e.apply ? 1.0f : 0.35f, 0.01f) << stage;
        EXPECT_EQ (overlay.undoButton.isEnabled(), e.undo) << stage;
        EXPECT_TRUE (overlay.listenButton.isEnabled()) << stage;
    };

    check ({ "Zuhören", false, false, false }, "idle");
    EXPECT_EQ (overlay.statusText, instructions);

    // The role is chosen before the run, so the proposal and its status text name Bass.
    pick (overlay.roleChoice.combo, roleBass);
    click (overlay.listenButton);
    EXPECT_TRUE (processor.trackListening.load());
    check ({ "Fertig – Vorschlag", false, false, false }, "listening");

    // Six seconds of bass; the status below reports "aus 6 s" for it.
    playBass (processor, 6.0);
    click (overlay.listenButton);
    EXPECT_FALSE (processor.trackListening.load());
    check ({ "Zuhören", true, true, false }, "proposal");
    EXPECT_EQ (overlay.proposal.role, roleBass);
    EXPECT_EQ (overlay.statusText, utf8 ("Vorschlag für Bass aus 6 s Signal. Rolle oder Intensität ändern rechnet sofort neu."));
    ASSERT_FALSE (overlay.proposal.values.empty());

    // Every proposed value reaches its parameter, each as one gesture, and the old values come back.
    std::map<juce::String, float> before;
    for (const auto& v : overlay.proposal.values)
        before[v.parameterId] = raw (processor, v.parameterId);
    GestureLog firstValue (*processor.parameters.getParameter (overlay.proposal.values.front().parameterId));

    click (overlay.applyButton);
    for (const auto& v : overlay.proposal.values)
        EXPECT_NEAR (raw (processor, v.parameterId), v.value, 1e-3f * std::max (1.0f, std::abs (v.value))) << v.parameterId;
    EXPECT_FALSE (firstValue.events.empty());
    EXPECT_TRUE (firstValue.followsGestureRule());
    EXPECT_EQ (overlay.statusText,
               utf8 ("Übernommen. Die Module zeigen jetzt die neuen Einstellungen – mit den Ohren nachregeln."));
    check ({ "Zuhören", true, true, true }, "applied");

    // A new run hides the shown proposal at once but keeps it, and undo stays possible meanwhile.
    const auto kept = overlay.proposal.values.size();
    // A new run hides the proposal (hasProposal false, apply disabled) but keeps the values, and
    // undo stays enabled.
    click (overlay.listenButton);
    check ({ "Fertig – Vorschlag", false, false, true }, "listening again");
    EXPECT_EQ (overlay.proposal.values.size(), kept);

    click (overlay.undoButton);
    for (const auto& [id, value] : before)
        EXPECT_NEAR (raw (processor, id), value, 1e-3f * std::max (1.0f, std::abs (value))) << id;
    EXPECT_EQ (overlay.statusText, "Alte Einstellungen wiederhergestellt.");
    // The undo leaves the run going, so the listen button still reads "Fertig – Vorschlag", and
    // the undo button is disabled again.
    check ({ "Fertig – Vorschlag", false, false, false }, "undone");
    EXPECT_TRUE (firstValue.followsGestureRule());

    // Ending a run that heard nothing leaves no proposal.
    playSilence (processor);
    // Only silence was heard since the last start, so ending the run clears the values and brings
    // back the instructions.
    click (overlay.listenButton);
    check ({ "Zuhören", false, false, false }, "nothing heard");
    EXPECT_EQ (overlay.statusText, instructions);
    EXPECT_TRUE (overlay.proposal.values.empty());
}

TEST_F (OverlayTest, ProposalNeedsThreeSecondsAndCountsWholeSeconds)
{
    struct Case
    {
        double seconds;
        const char* shown; // null: no proposal
    };
    // These cases pin the thresholds: 2.9 s gives no proposal and 3.0 s does. 12.5 s must show 12
    // and 13.5 s must show 14, which neither plain truncation nor rounding half up gives for both.
    const Case cases[] { { 2.9, nullptr }, { 3.0, "3" }, { 12.5, "12" }, { 13.5, "14" } };

    for (const auto& c : cases)
    {
        // Each case is a fresh run on the same overlay; the silence after the tone ends it.
        listenTo ([&] { playTone (processor, c.seconds); });
        EXPECT_EQ (overlay.hasProposal, c.shown != nullptr) << c.seconds;
        // Apply is offered only when a proposal is shown and also has values.
        EXPECT_EQ (overlay.applyButton.isEnabled(), c.shown != nullptr && ! overlay.proposal.values.empty()) << c.seconds;

        if (c.shown == nullptr)
            EXPECT_EQ (overlay.statusText, instructions) << c.seconds;
        else
            EXPECT_TRUE (overlay.statusText.contains (utf8 (" aus ") + c.shown + " s Signal.")) << overlay.statusText;
    }
}

TEST_F (OverlayTest, ProposedEqualiserCurve)
{
    // Known answers of the band shapes at their corner: a bell reaches its gain, a second-order
    // Butterworth low cut is 3 dB down, and bands add in dB.
    const auto eqBand = [] (int band, float type, float freq, float gain, float q, float slope = 1.0f, float used = 1.0f)
    {
        // Six values describe one band; by default it is used (1) with slope 1.
        return std::vector<ProposalValue> {
            { eqBandParamId (band, "used"), used }, { eqBandParamId (band, "type"), type },
            { eqBandParamId (band, "freq"), freq }, { eqBandParamId (band, "gain"), gain },
            { eqBandParamId (band, "q"), q },       { eqBandParamId (band, "slope"), slope },
        };
    };
    const auto join = [] (std::vector<ProposalValue> a, const std::vector<ProposalValue>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    // A second-order Butterworth response has half its power at the corner: 10·log10(0.5) ≈ -3.01
    // dB.
    const float lowCutAt1k = (float) (10.0 * std::log10 (0.5));

    struct Case
    {
        const char* name;
        std::vector<ProposalValue> values;
        double hz;
        float expectedDb;
    };
    const Case cases[] {
        { "only non-EQ values", { { "comp_on", 1.0f }, { "gate_thresh", -40.0f } }, 1000.0, 0.0f },
        { "bell +6 dB at its centre", eqBand (2, 0.0f, 1000.0f, 6.0f, 1.0f), 1000.0, 6.0f },
        { "bell far from its centre", eqBand (2, 0.0f, 1000.0f, 6.0f, 4.0f), 30.0, 0.0f },
        { "12 dB/oct low cut at its corner", eqBand (0, 3.0f, 1000.0f, 0.0f, 0.7071f, 1.0f), 1000.0, lowCutAt1k },
        { "an unused band adds nothing", eqBand (5, 0.0f, 1000.0f, 9.0f, 1.0f, 1.0f, 0.0f), 1000.0, 0.0f },
        { "two bells add", join (eqBand (1, 0.0f, 1000.0f, -4.0f, 1.0f), eqBand (7, 0.0f, 1000.0f, 2.5f, 1.0f)), 1000.0, -1.5f },
        { "a later duplicate wins", join (eqBand (3, 0.0f, 1000.0f, 6.0f, 1.0f), { { eqBandParamId (3, "gain"), -3.0f } }), 1000.0, -3.0f },
    };

    for (const auto& c : cases)
    {
        // The values are set directly; proposedEqGainDb needs no run and no listening.
        overlay.proposal.values = c.values;
        EXPECT_NEAR (overlay.proposedEqGainDb (c.hz), c.expectedDb, 0.02f) << c.name;
    }

    // The curve is the 48 kHz design whatever rate the processor runs at.
    overlay.proposal.values = eqBand (0, 2.0f, 12000.0f, 6.0f, 0.7071f);
    const float at48k = overlay.proposedEqGainDb (16000.0);
    // Preparing again at 96 kHz must not move the curve, so it is always worked out for a 48 kHz
    // design.
    processor.prepareToPlay (96000.0, 480);
    EXPECT_FLOAT_EQ (overlay.proposedEqGainDb (16000.0), at48k);
}

TEST_F (OverlayTest, CurvesLegendAndPlaceholderAsDrawn)
{
    const auto plot = overlay.plotArea().toNearestInt();
    const auto legend = overlay.legendArea().toNearestInt();
    // The third legend entry starts 220 px into the legend.
    const auto thirdLegendItem = legend.withTrimmedLeft (220);
    const auto render = [this] { return screenshots::render (overlay); };

    // Idle: no curves, only the placeholder.
    auto idle = render();
    // With no proposal, no pixel in the plot has the curve or target colour.
    EXPECT_EQ (pixelsOf (idle, plot, palette::sky), 0);
    EXPECT_EQ (pixelsOf (idle, plot, palette::gold), 0);

    listenTo ([this] { playBass (processor, 4.0); });
    ASSERT_TRUE (overlay.hasProposal);
    ASSERT_TRUE (overlay.proposal.hasTarget);
    auto withTarget = render();
    EXPECT_GT (pixelsOf (withTarget, plot, palette::sky), 100) << "the EQ curve";
    // Trimming 20 px from the top starts the area at y 156, just below the legend row (140 to
    // 154), so the legend's gold swatch cannot count as target line.
    EXPECT_GT (pixelsOf (withTarget, plot.withTrimmedTop (20), palette::gold), 50) << "the dashed target";
    EXPECT_GT (pixelsOf (withTarget, thirdLegendItem, palette::gold), 10) << "the target's legend swatch";

    // Without a target: no dashed curve, two legend items.
    overlay.proposal.hasTarget = false;
    auto noTarget = render();
    // The whole spectrum area is searched, legend included, so the target's swatch must be gone as
    // well as its line.
    EXPECT_EQ (pixelsOf (noTarget, overlay.spectrumArea, palette::gold), 0);
    EXPECT_GT (pixelsOf (noTarget, plot, palette::sky), 100);

    // A proposal without values still shows its curves and rows, but offers nothing to apply.
    overlay.proposal.values.clear();
    // Changing the values directly does not update the buttons, so updateButtons is called before
    // the apply state is checked.
    overlay.updateButtons();
    EXPECT_FALSE (overlay.applyButton.isEnabled());
    auto noValues = render();
    EXPECT_GT (pixelsOf (noValues, plot, palette::sky), 100);
    EXPECT_GT (pixelsOf (noValues, overlay.textArea, palette::white), 50) << "module titles";
}

TEST_F (OverlayTest, PaintsCleanlyAtAnySize)
{
    listenTo ([this] { playBass (processor, 4.0); });
    ASSERT_TRUE (overlay.hasProposal);
    // A warning and a track name too long for its space make the painting take its harder text
    // paths.
    overlay.proposal.warnings.add ("Warnung");
    processor.updateTrackProperties ({ "Ein sehr langer Spurname, der nicht in zweihundert Pixel passt", {} });

    for (auto size : { juce::Point<int> (856, 574), juce::Point<int> (856, 430), juce::Point<int> (300, 200),
                       juce::Point<int> (40, 30), juce::Point<int> (0, 0) })
    {
        // Sizes shrink down to 0 x 0; at each one, painting must produce a result of zero from
        // nonFiniteWhenPainted.
        overlay.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (overlay), 0) << size.toString();
    }
}

TEST_F (OverlayTest, EditorRecomputesOnRoleAndIntensityAndPlacesTheOverlay)
{
    MorvEditor editor (processor);
    auto& shown = editor.getOverlay();
    click (editor.getTrackButton());
    ASSERT_TRUE (shown.isVisible());
    // The editor places the overlay at (16, 170).
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (16, 170, 856, 574));
    for (auto* button : { &shown.listenButton, &shown.applyButton, &shown.undoButton, &shown.closeButton })
        EXPECT_EQ (editor.getContent().getComponentAt (button->getBounds().getCentre() + juce::Point<int> (16, 170)), button);

    click (shown.listenButton);
    playBass (processor, 4.0);
    // The timer is called by hand instead of waited for, so each step takes exactly one tick.
    editor.timerCallback();
    EXPECT_TRUE (shown.statusText.startsWith (utf8 ("Hört zu … "))) << shown.statusText;

    // While listening a changed role waits for the end of the run.
    pick (shown.roleChoice.combo, roleKick);
    editor.timerCallback();
    EXPECT_FALSE (shown.hasProposal);
    EXPECT_TRUE (shown.statusText.startsWith (utf8 ("Hört zu … ")));

    // Ending the run applies the role that was picked while it was still going.
    click (shown.listenButton);
    EXPECT_EQ (shown.proposal.role, roleKick);

    // Settled: the next tick recomputes from the same capture for the new role or intensity.
    struct Step
    {
        int role, intensity;
    };
    for (const auto& step : { Step { roleBass, 1 }, Step { roleBass, 2 }, Step { roleLeadVocal, 0 } })
    {
        pick (shown.roleChoice.combo, step.role);
        click (*shown.intensitySelector->buttons[(size_t) step.intensity]);
        editor.timerCallback();
        EXPECT_EQ (shown.lastRole, step.role);
        EXPECT_EQ (shown.lastIntensity, step.intensity);
        EXPECT_EQ (shown.proposal.role, step.role);
        EXPECT_TRUE (shown.statusText.startsWith (utf8 ("Vorschlag für ") + roleName (step.role) + " aus 4 s"))
            << shown.statusText;

        // A proposal built fresh from the processor must equal the shown one value for value, so
        // the tick has recomputed from the same capture.
        const auto fresh = processor.buildTrackProposal();
        ASSERT_EQ (shown.proposal.values.size(), fresh.values.size());
        for (size_t i = 0; i < fresh.values.size(); ++i)
            EXPECT_EQ (shown.proposal.values[i].value, fresh.values[i].value) << fresh.values[i].parameterId;
    }

    // With the role automatic, renaming the track alone is worked out anew as well.
    pick (shown.roleChoice.combo, roleAutomatic);
    for (const auto& [name, role] : { std::pair { "Kick In", (int) roleKick }, std::pair { "Bass DI", (int) roleBass } })
    {
        processor.updateTrackProperties ({ name, {} });
        editor.timerCallback();
        EXPECT_EQ (shown.lastRole, role) << name;
        EXPECT_EQ (shown.proposal.role, role) << name;
    }

    // Hiding keeps the page's state.
    click (shown.closeButton);
    EXPECT_FALSE (shown.isVisible());
    EXPECT_TRUE (shown.hasProposal);
}

TEST_F (OverlayTest, ScreenshotWithAProposal)
{
    pick (overlay.roleChoice.combo, roleBass);
    listenTo ([this] { playBass (processor, 8.0); });
    ASSERT_TRUE (overlay.hasProposal);

    // A clicked button shows pressed until its own timer lets it go; the pictures wait for that.
    const auto picture = [this]
    {
        // Drains messages until the listen button's press timer has put it back to normal, so both
        // pictures show it unpressed.
        dispatchUntil ([this] { return overlay.listenButton.getState() == juce::Button::buttonNormal; });
        return screenshots::render (overlay);
    };
    EXPECT_TRUE (screenshots::matchesReference (picture(), "track_assistant_overlay"));

    // The longest role name in the legend ("Ziel Drums (Summe/Loop)") is shown whole.
    pick (overlay.roleChoice.combo, roleDrumBus);
    // No editor timer runs here, so the proposal is recomputed by hand for the new role.
    overlay.refreshProposal();
    ASSERT_TRUE (overlay.proposal.hasTarget);
    EXPECT_TRUE (screenshots::matchesReference (picture(), "track_assistant_overlay_drums"));
}
