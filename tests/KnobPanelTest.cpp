/*
 * Tests the KnobPanel base layout, in which a graph sits across the top, a box area lies below it,
 * and a row of knobs is followed by an optional extra area handed to the subclass through
 * layoutExtra. ProbePanel exposes the protected members and records each area it receives. Further
 * tests check that knob captions, tooltips and parameter bindings follow the KnobSpec list. They
 * also check that GraphDisplay passes its painter an area inset by 14 px.
 */
#include <gtest/gtest.h>

#include "editor/panels/KnobPanel.h"
#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"

namespace
{
    const KnobSpec allSpecs[] = {
        { "comp_thresh", "Schwelle", "" }, { "comp_ratio", "Ratio", "" },   { "comp_attack", "Attack", "" },
        { "comp_release", "Release", "" }, { "comp_knee", "Knie", "" },     { "comp_makeup", "Aufholen", "" },
        { "comp_mix", "Mix", "" },         { "comp_sc", "Seitenkette", "" },
    };

    // n must not exceed the eight entries of allSpecs.
    std::vector<KnobSpec> firstSpecs (int n) { return { std::begin (allSpecs), std::begin (allSpecs) + n }; }

    // Exposes the base's layout and records what it hands to the concrete panel.
    struct ProbePanel : KnobPanel
    {
        ProbePanel (MorvProcessor& p, ui::AnalyzerData& a, std::vector<KnobSpec> specs, int extra)
            : KnobPanel (p, a, "Probe", std::move (specs))
        {
            // The value is set before any setSize, and the layout only runs from setSize.
            extraWidth = extra;
        }

        void layoutExtra (juce::Rectangle<int> area) override { extraAreas.push_back (area); }

        using KnobPanel::boxArea;
        using KnobPanel::graph;
        using KnobPanel::knobs;

        std::vector<juce::Rectangle<int>> extraAreas;
    };

    struct PanelFixture : ::testing::Test
    {
        MorvProcessor processor;
        ui::AnalyzerData analyzer { processor };
    };
}

TEST_F (PanelFixture, KnobRowLayouts)
{
    struct Case
    {
        const char* what;
        int width, height, numKnobs, extraWidth;
        int knobWidth, knobHeight;
        juce::Rectangle<int> extra; // empty width and height with x 0 = no extra area expected
    };

    // The rows imply knobWidth = min (110, (width - 16 - extraWidth) / numKnobs). For unmask, (856
    // - 16 - 300) / 5 = 108. The extra area is extraWidth - 12 wide and ends 14 px from the right,
    // so 300 - 12 = 288 at x 856 - 14 - 288 = 554. Its height is height - 410 = 164. Widths and
    // heights that would go negative clamp to 0.
    const Case cases[] = {
        { "gate", 856, 574, 5, 0, 110, 130, {} },
        { "compressor", 856, 574, 8, 0, 105, 130, {} },
        { "saturation", 856, 574, 2, 380, 110, 130, { 474, 400, 368, 164 } },
        { "unmask", 856, 574, 5, 300, 108, 130, { 554, 400, 288, 164 } },
        { "output", 856, 574, 3, 470, 110, 130, { 384, 400, 458, 164 } },
        { "narrower than 16 px", 10, 574, 5, 300, 0, 130, { 14, 400, 0, 164 } },
        { "lower than 410 px", 856, 400, 5, 300, 108, 0, { 554, 400, 288, 0 } },
        { "extra wider than the row", 856, 574, 5, 2000, 0, 130, { 14, 400, 828, 164 } },
        { "no knobs", 856, 574, 0, 300, 0, 0, { 554, 400, 288, 164 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProbePanel panel (processor, analyzer, firstSpecs (c.numKnobs), c.extraWidth);
        panel.setSize (c.width, c.height);

        // The graph is always 360 high, and the box starts 10 px below it.
        EXPECT_EQ (panel.graph.getBounds(), juce::Rectangle<int> (0, 0, c.width, 360));
        EXPECT_EQ (panel.boxArea, juce::Rectangle<int> (0, 370, c.width, c.height - 370));
        ASSERT_EQ ((int) panel.knobs.size(), c.numKnobs);

        for (int i = 0; i < c.numKnobs; ++i)
            EXPECT_EQ (panel.knobs[(size_t) i]->getBounds(), juce::Rectangle<int> (8 + i * c.knobWidth, 400, c.knobWidth, c.knobHeight)) << i;

        // When extraWidth is 0, layoutExtra is expected never to be called.
        if (c.extraWidth > 0)
        {
            ASSERT_EQ (panel.extraAreas.size(), 1u);
            EXPECT_EQ (panel.extraAreas[0], c.extra);
        }
        else
        {
            EXPECT_TRUE (panel.extraAreas.empty());
        }
    }
}

TEST_F (PanelFixture, KnobsAreCaptionedAndBoundInListedOrder)
{
    // The third ID matches no parameter, which tests the unbound path.
    const std::vector<KnobSpec> specs = { { "sat_drive", "Sättigung", "Wie stark – in dB" }, { "sat_mix", "Mix", "" },
                                          { "no_such_parameter", "Fehlt", "" } };
    ProbePanel panel (processor, analyzer, specs, 0);

    ASSERT_EQ (panel.knobs.size(), 3u);
    EXPECT_EQ (panel.knobs[0]->label.getText(), juce::String::fromUTF8 ("Sättigung"));
    EXPECT_EQ (panel.knobs[0]->slider.getTooltip(), juce::String::fromUTF8 ("Wie stark – in dB"));
    EXPECT_TRUE (panel.knobs[0]->isAttached());
    // The maxima come from the bound parameters' ranges, which shows the binding reached the right
    // parameter.
    EXPECT_EQ (panel.knobs[0]->slider.getMaximum(), 30.0);
    EXPECT_EQ (panel.knobs[1]->slider.getMaximum(), 100.0);
    EXPECT_FALSE (panel.knobs[2]->isAttached()) << "an unknown ID leaves the knob unbound";
    EXPECT_TRUE (panel.knobs[2]->isVisible());
}

TEST (GraphDisplay, PainterGetsTheInnerArea)
{
    GraphDisplay graph;
    std::vector<juce::Rectangle<float>> areas;
    graph.painter = [&areas] (juce::Graphics&, juce::Rectangle<float> area) { areas.push_back (area); };

    for (auto size : { juce::Point<int> (856, 360), juce::Point<int> (20, 20), juce::Point<int> (100, 27) })
    {
        graph.setSize (size.x, size.y);
        // Taking a snapshot forces a paint, which is what calls the painter.
        graph.createComponentSnapshot (graph.getLocalBounds());
    }

    ASSERT_EQ (areas.size(), 3u);
    // The area is the bounds minus 14 px on each side, so 856 × 360 gives 828 × 332. In 20 × 20
    // and 100 × 27 the sizes that would be negative clamp to 0.
    EXPECT_EQ (areas[0], juce::Rectangle<float> (14, 14, 828, 332));
    EXPECT_EQ (areas[1], juce::Rectangle<float> (14, 14, 0, 0));
    EXPECT_EQ (areas[2], juce::Rectangle<float> (14, 14, 72, 0));

    // Without a painter only the background is drawn.
    graph.painter = nullptr;
    graph.createComponentSnapshot (graph.getLocalBounds());
    EXPECT_EQ (areas.size(), 3u);
}
