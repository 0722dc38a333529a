/*
 * Implements the graph area and the base knob panel. GraphDisplay paints a cached layer and then
 * the live painter over it, and refresh decides each tick whether to repaint everything or only
 * the live parts that changed. KnobPanel attaches one knob per spec and lays out the graph, the
 * titled box, the knob row and an optional extra area. On each timer tick it skips the refresh
 * when the panel's graph inputs are unchanged. Subclasses supply graphInputs, liveParts and
 * layoutExtra; the defaults here give no inputs and no parts, and place nothing.
 */
#include "editor/panels/KnobPanel.h"
#include "editor/Painters.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"

#include <cstring>

juce::Rectangle<float> GraphDisplay::innerArea() const
{
    // A 14 px inset on every side; a component 20 px wide gets an inner width of 0 rather than a
    // negative one.
    return { 14.0f, 14.0f, (float) juce::jmax (getWidth() - 28, 0), (float) juce::jmax (getHeight() - 28, 0) };
}

void GraphDisplay::paint (juce::Graphics& g)
{
    const auto inner = innerArea();

    // Without a layerKey the key is always the empty string.
    layer.draw (g, getLocalBounds(), layerKey ? layerKey() : std::string(), [&] (juce::Graphics& lg)
    {
        drawPanelBackground (lg, getLocalBounds().toFloat());

        if (layerPainter)
            layerPainter (lg, inner);
    });

    // The live painter draws straight onto the component on every paint, over the cached layer.
    if (painter)
        painter (g, inner);
}

void GraphDisplay::refresh (const std::vector<LivePart>& liveParts)
{
    const auto key = layerKey ? layerKey() : std::string();

    // The first call, a new key, or a different number of parts repaints everything; matching
    // parts by position needs equal counts.
    if (! shown || key != shownKey || liveParts.size() != shownParts.size())
    {
        shown = true;
        shownKey = key;
        shownParts = liveParts;
        repaint();
        return;
    }

    for (size_t i = 0; i < liveParts.size(); ++i)
    {
        auto& before = shownParts[i];
        if (liveParts[i].state == before.state)
            continue;

        // A part may move: where it was and where it is now.
        for (auto area : { before.area, liveParts[i].area })
            if (! area.isEmpty())
                repaint (area.getSmallestIntegerContainer().expanded (1));

        // The new area is stored too, so the next change also clears the part's current position.
        before = liveParts[i];
    }
}

KnobPanel::KnobPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse, const juce::String& titleText,
                      std::vector<KnobSpec> specs)
    : ModulePanel (processorToUse, analyzerDataToUse),
      title (titleText)
{
    addAndMakeVisible (graph);

    for (const auto& spec : specs)
    {
        auto knob = std::make_unique<ui::Knob> (textFromUtf8 (spec.label), textFromUtf8 (spec.tooltip));
        // Each knob is attached once here for the panel's lifetime; spec texts are converted from
        // UTF-8.
        knob->attach (processor.parameters, textFromUtf8 (spec.parameterId));
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }
}

void KnobPanel::paint (juce::Graphics& g)
{
    drawTitledBox (g, boxArea.toFloat(), toUpperCaseGerman (title));
}

void KnobPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // Fixed layout: the graph is 360 px high, the box starts at 370, and the knob row starts at
    // 400.
    graph.setBounds (0, 0, width, 360);
    boxArea = { 0, 370, width, height - 370 };

    constexpr int rowX = 8, rowY = 400;
    int rowWidth = juce::jmax (0, width - 16);
    const int rowHeight = juce::jmax (0, height - 410);

    if (extraWidth > 0)
    {
        // With width 600 and extraWidth 200, rowWidth is 584 and the extra area gets x 398 and
        // width 188, leaving 384 px for the knobs.
        const int extra = juce::jmin (extraWidth, rowWidth);
        layoutExtra ({ rowX + rowWidth - extra + 6, rowY, juce::jmax (0, extra - 12), rowHeight });
        rowWidth -= extra;
    }

    // Returning here also avoids dividing by zero below.
    if (knobs.empty())
        return;

    // Knobs share the rest of the row, at most 110 px each: 384 px and five knobs give 76.
    const int knobWidth = juce::jmin (110, rowWidth / (int) knobs.size());

    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (rowX + (int) i * knobWidth, rowY, knobWidth, juce::jmin (rowHeight, 130));
}

void KnobPanel::timerTick()
{
    GraphInputs inputs {};
    if (graphInputs (inputs))
    {
        // memcmp compares bit patterns, so an unchanged NaN still counts as unchanged, where ==
        // would call it different.
        if (inputsShown && std::memcmp (inputs.data(), shownInputs.data(), sizeof (inputs)) == 0)
            return;

        shownInputs = inputs;
        inputsShown = true;
    }

    // Reached on the first call, when the inputs changed, and on every tick for a panel whose
    // graphInputs returns false.
    graph.refresh (liveParts());
}

bool KnobPanel::graphInputs (GraphInputs&) const
{
    return false;
}

const std::atomic<float>& KnobPanel::rawParameter (const char* parameterId) const
{
    auto* raw = processor.parameters.getRawParameterValue (parameterId);
    // Flags an unknown parameter ID in debug builds.
    jassert (raw != nullptr);
    return *raw;
}

std::vector<GraphDisplay::LivePart> KnobPanel::liveParts() const
{
    return {};
}

void KnobPanel::layoutExtra (juce::Rectangle<int>)
{
}
