/*
 * Tests SaturationPanel: its knob row and four-button mode selector and their bounds at the 856 by
 * 574 design size. A button click must reach the host as one gesture, and a value set elsewhere
 * must light the matching button. Further tests cover each mode's caption and help text, the
 * static curve drawing for every mode, finite geometry at degenerate sizes, the panel's place
 * inside MorvEditor, and a screenshot compared with a stored reference.
 */
#include <gtest/gtest.h>

#include "GestureLog.h"
#include "PanelTestSupport.h"
#include "ScreenshotHarness.h"
#include "editor/MorvEditor.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/panels/SaturationPanel.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"

#include <cmath>

namespace
{
// Builds JUCE strings from UTF-8 literals, since the expected texts contain umlauts.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Opens the base's graph and knob row to the tests.
struct Panel : SaturationPanel
{
    using SaturationPanel::SaturationPanel;
    using KnobPanel::graph;
    using KnobPanel::knobs;
};

// Members are built in declaration order, so processor exists before analyzer and panel are built
// from it. Setting the size in the constructor gives every test the design layout.
struct SaturationPanelTest : ::testing::Test
{
    SaturationPanelTest() { panel.setSize (856, 574); }

    MorvProcessor processor;
    ui::AnalyzerData analyzer { processor };
    Panel panel { processor, analyzer };
};

// Collects the start and line-to points of a path in order and skips any other element, so tests
// can check the polyline that makeCurvePath draws.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}
} // namespace

TEST_F (SaturationPanelTest, KnobsModeSelectorAndTheirPlaces)
{
    expectKnobRow (panel.knobs, processor,
                   { { "sat_drive", "Drive", "Stärke der Sättigung. Der Pegel wird automatisch ausgeglichen" },
                     { "sat_mix", "Mix", "Anteil des gesättigten Signals" } });

    // The mode label and selector share the 368-wide column at x 474. The label spans y 400 to
    // 420, and the selector sits directly below it, from 420 to 450.
    EXPECT_EQ (panel.modeLabel.getText(), "ART");
    EXPECT_EQ (panel.modeLabel.getBounds(), juce::Rectangle<int> (474, 400, 368, 20));
    ASSERT_NE (panel.modeSelector, nullptr);
    EXPECT_EQ (panel.modeSelector->getBounds(), juce::Rectangle<int> (474, 420, 368, 30));

    const char* names[] = { "Röhre", "Band", "Warm", "Kristall" };
    ASSERT_EQ (panel.modeSelector->buttons.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (panel.modeSelector->buttons[i]->getButtonText(), utf8 (names[i]));

    // A click is one host gesture; a value set elsewhere lights its button.
    GestureLog log (*processor.parameters.getParameter ("sat_mode"));
    panel.modeSelector->buttons[3]->triggerClick();
    // Running the message loop for 10 ms lets any work the click posted finish before the log is
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (log.events, (GestureEvents { "begin", "value 3.00", "end" }));
    EXPECT_EQ (processor.parameters.getRawParameterValue ("sat_mode")->load(), 3.0f);

    // Set from outside the panel, mode 1 must turn button 1 on and every other button off, without
    // a click.
    processor.setParameterValue ("sat_mode", 1.0f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (panel.modeSelector->buttons[i]->getToggleState(), i == 1) << i;
}

TEST_F (SaturationPanelTest, GraphNamesAndDescribesEachMode)
{
    const auto levelNote = utf8 ("\n\nDer Pegel wird nach der Sättigung automatisch ausgeglichen, damit lauter nicht mit "
                                 "besser verwechselt wird.");
    const std::pair<const char*, const char*> modes[] = {
        { "Röhre", "Röhre: asymmetrisch, vor allem gerade Obertöne. Macht Gesang und Bass dichter und wärmer." },
        { "Band", "Band: weiche Rundung der Spitzen wie bei einer Bandmaschine. Klebt Drums und Gitarren zusammen." },
        { "Warm", "Warm: symmetrische, sanfte Sättigung mit ungeraden Obertönen. Unauffällig, gut für Keys und Flächen." },
        { "Kristall", "Kristall: hartes Knie, deutliche ungerade Obertöne. Für Biss bei Synths, Snare oder verzerrtem "
                      "Gesang." },
    };

    // For every mode, the help text is that mode's own sentence followed by the same shared level
    // note.
    for (int mode = 0; mode < 4; ++mode)
    {
        processor.setParameterValue ("sat_mode", (float) mode);
        EXPECT_EQ (panel.modeCaption(), utf8 (modes[mode].first));
        EXPECT_EQ (panel.modeHelp(), utf8 (modes[mode].second) + levelNote);
    }
}

// makeCurvePath is static, so the curve is checked without a panel. At 0 dB drive and full mix,
// its 201 points run across the full plot width, with ends measured in half heights above the
// vertical centre.
TEST (SaturationCurvePath, EndsAndShapeAtFullAndNoMix)
{
    const juce::Rectangle<float> plot (24.0f, 24.0f, 302.0f, 312.0f); // the plot at design size
    const float halfHeight = plot.getHeight() / 2.0f;

    // The tube curve is tanh (x + 0.25) less its value at 0, normalised by its larger end.
    const double tubeLow = std::tanh (-0.75) - std::tanh (0.25);
    // The tube curve is asymmetric, and its low end is the larger in magnitude. Scaled so the low
    // end reaches -1, the high end only reaches (tanh 1.25 - tanh 0.25) / (tanh 0.75 + tanh 0.25),
    // about 0.686.
    const double tubeHigh = std::tanh (1.25) - std::tanh (0.25);
    const float tubeTop = (float) (tubeHigh / std::abs (tubeLow));
    EXPECT_NEAR (tubeTop, 0.686f, 0.001f);

    struct Case
    {
        int mode;
        float lowEnd, highEnd; // ends at 0 dB drive and full mix, in half heights above the centre
    };
    // Tape, warm and crystal are odd curves, so after normalising they reach exactly -1 and 1 at
    // the two ends.
    const Case cases[] = { { satTube, -1.0f, tubeTop }, { satTape, -1.0f, 1.0f }, { satWarm, -1.0f, 1.0f },
                           { satCrystal, -1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto full = pointsOf (SaturationPanel::makeCurvePath (plot, c.mode, 1.0f, 1.0f));
        ASSERT_EQ (full.size(), 201u);
        EXPECT_NEAR (full.front().x, plot.getX(), 1.0e-3f);
        EXPECT_NEAR (full.back().x, plot.getRight(), 1.0e-3f);
        EXPECT_NEAR (full.front().y, plot.getCentreY() - c.lowEnd * halfHeight, 0.01f);
        EXPECT_NEAR (full.back().y, plot.getCentreY() - c.highEnd * halfHeight, 0.05f);

        // Driven hard the curve still stays inside the plot and never falls.
        const auto driven = pointsOf (SaturationPanel::makeCurvePath (plot, c.mode, std::pow (10.0f, 1.5f), 1.0f));
        // Screen y grows downward, so a curve that never falls has each y at most the previous
        // one. The drive of 10^1.5 is 30 dB.
        for (size_t i = 1; i < driven.size(); ++i)
        {
            EXPECT_LE (driven[i].y, driven[i - 1].y + 1.0e-3f) << i;
            EXPECT_GE (driven[i].y, plot.getY() - 1.0e-3f) << i;
            EXPECT_LE (driven[i].y, plot.getBottom() + 1.0e-3f) << i;
        }

        // Without mix every point lies on the diagonal, whatever the drive.
        const auto dry = pointsOf (SaturationPanel::makeCurvePath (plot, c.mode, 5.0f, 0.0f));
        // With mix 0 the path is the diagonal from bottom left to top right. A point a given
        // fraction along the width sits that same fraction of the height above the bottom.
        for (const auto& p : dry)
        {
            const float along = (p.x - plot.getX()) / plot.getWidth();
            EXPECT_NEAR (p.y, plot.getBottom() - along * plot.getHeight(), 1.0e-3f);
        }
    }
}

// The graph alone, then the whole panel, are painted at zero, tiny, flat and narrow sizes.
// nonFiniteWhenPainted must find no NaN or infinite coordinate in any of them.
TEST_F (SaturationPanelTest, PaintsFiniteGeometryAtAnySize)
{
    processor.setParameterValue ("sat_drive", 30.0f);
    processor.setParameterValue ("sat_mix", 0.0f);

    for (auto size : { juce::Point<int> (856, 360), juce::Point<int> (0, 0), juce::Point<int> (20, 20),
                       juce::Point<int> (300, 12), juce::Point<int> (40, 360) })
    {
        panel.graph.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (panel.graph), 0) << size.toString();
    }

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (100, 380), juce::Point<int> (856, 574) })
    {
        panel.setSize (size.x, size.y);
        EXPECT_EQ (nonFiniteWhenPainted (panel), 0) << size.toString();
    }
}

// Selecting the module must make the saturation panel visible inside the editor at (16, 170), at
// its full 856 by 574 design size.
TEST_F (SaturationPanelTest, EditorShowsItForTheSaturationModule)
{
    MorvEditor editor (processor);
    editor.selectModule (moduleSat);
    auto* shown = dynamic_cast<SaturationPanel*> (&editor.getPanel (moduleSat));
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (shown->isVisible());
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (16, 170, 856, 574));
}

TEST_F (SaturationPanelTest, Screenshot)
{
    // Tube at 12 dB drive and 80 % mix fixes the state that the stored saturation_panel reference
    // shows.
    processor.setParameterValue ("sat_mode", (float) satTube);
    processor.setParameterValue ("sat_drive", 12.0f);
    processor.setParameterValue ("sat_mix", 80.0f);

    TalvikLookAndFeel laf;
    panel.setLookAndFeel (&laf);
    const auto picture = screenshots::render (panel);
    // The look and feel is detached before laf goes out of scope, so the panel never points at a
    // destroyed object.
    panel.setLookAndFeel (nullptr);
    EXPECT_TRUE (screenshots::matchesReference (picture, "saturation_panel"));
}
