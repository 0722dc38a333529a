/*
 * Builds the saturation panel on KnobPanel: drive and mix knobs, plus a segmented selector for
 * "sat_mode" that layoutExtra places under its caption. The graph is a cached layer keyed on the
 * drive, mix and mode values, the same three that graphInputs reports. On a new key, paintGraph
 * draws the current mode's transfer curve beside the mode's name and a help text. currentMode
 * clamps the mode, so the curve and the description lookup both stay in range.
 */
#include "editor/panels/SaturationPanel.h"
#include "dsp/Saturator.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "editor/panels/ExtraCaption.h"
#include "processor/MorvProcessor.h"

#include <cmath>

namespace
{
    // Indexed by currentMode, so each entry's position must match its mode's value.
    const char* const modeDescriptions[satNumModes] {
        "Röhre: asymmetrisch, vor allem gerade Obertöne. Macht Gesang und Bass dichter und wärmer.",
        "Band: weiche Rundung der Spitzen wie bei einer Bandmaschine. Klebt Drums und Gitarren zusammen.",
        "Warm: symmetrische, sanfte Sättigung mit ungeraden Obertönen. Unauffällig, gut für Keys und Flächen.",
        "Kristall: hartes Knie, deutliche ungerade Obertöne. Für Biss bei Synths, Snare oder verzerrtem Gesang.",
    };

    const char* const levelNote =
        "Der Pegel wird nach der Sättigung automatisch ausgeglichen, damit lauter nicht mit besser verwechselt wird.";
}

SaturationPanel::SaturationPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
    : KnobPanel (processorToUse, analyzerDataToUse, textFromUtf8 ("Sättigung"),
                 { { "sat_drive", "Drive", "Stärke der Sättigung. Der Pegel wird automatisch ausgeglichen" },
                   { "sat_mix", "Mix", "Anteil des gesättigten Signals" } })
{
    extraWidth = 380;

    setUpExtraCaption (modeLabel, "ART");

    modeSelector = ui::makeSegmented (*processor.parameters.getParameter ("sat_mode"));
    addAndMakeVisible (*modeSelector);
    addAndMakeVisible (modeLabel);

    // The whole picture follows the settings: nothing in it moves with the audio.
    graph.layerKey = [this]
    {
        return exactKey ({ driveRaw.load(), mixRaw.load(), modeRaw.load() });
    };
    graph.layerPainter = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintGraph (g, area); };
}

bool SaturationPanel::graphInputs (GraphInputs& inputs) const
{
    // Returns true in every case, with the same three values the layer key uses.
    inputs = { driveRaw.load(), mixRaw.load(), modeRaw.load() };
    return true;
}

void SaturationPanel::layoutExtra (juce::Rectangle<int> area)
{
    placeCaptionAndControl (modeLabel, *modeSelector, area);
}

int SaturationPanel::currentMode() const
{
    const float value = processor.rawValue ("sat_mode");
    // A non-finite value shows the first mode; other values are truncated and clamped, e.g. 2.7
    // gives 2 and -1 gives 0.
    return std::isfinite (value) ? juce::jlimit (0, satNumModes - 1, (int) value) : 0;
}

juce::String SaturationPanel::modeCaption() const
{
    // The caption is the parameter's own text for its current value.
    return processor.parameters.getParameter ("sat_mode")->getCurrentValueAsText();
}

juce::String SaturationPanel::modeHelp() const
{
    return textFromUtf8 (modeDescriptions[currentMode()]) + "\n\n" + textFromUtf8 (levelNote);
}

juce::Path SaturationPanel::makeCurvePath (juce::Rectangle<float> plot, int mode, float driveGain, float mix)
{
    // Normalised by the larger end, so an asymmetric curve still fills the height on one side.
    const double norm = juce::jmax (1.0e-6, std::abs (saturationCurve (mode, -(double) driveGain)),
                                    std::abs (saturationCurve (mode, (double) driveGain)));
    // The 1e-6 floor keeps the division finite when the curve is 0 at both ends.
    const double centreY = plot.getCentreY();

    juce::Path path;

    // 201 points, with in running from -1 to 1 in steps of 0.01. shown moves from in toward the
    // normalised curve by mix, so mix 0 draws the straight diagonal and mix 1 the full curve.
    // Example: i = 150 gives in = 0.5, shaped as saturationCurve (mode, 0.5 × driveGain).
    for (int i = 0; i <= 200; ++i)
    {
        const double in = i * 2.0 / 200.0 - 1.0;
        const double out = saturationCurve (mode, in * driveGain);
        const double shown = (out / norm - in) * mix + in;
        // x maps in from -1..1 across the plot's width; y maps shown so that ±1 reaches the plot's
        // top and bottom edges.
        const juce::Point<float> point ((float) (plot.getX() + (in + 1.0) * 0.5 * plot.getWidth()),
                                        (float) (centreY - shown * 0.5 * plot.getHeight()));

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    return path;
}

void SaturationPanel::paintGraph (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Drive in dB becomes a linear gain, e.g. 6 dB gives about 2.0 and 20 dB gives 10; mix goes
    // from percent to 0..1.
    const float driveGain = std::pow (10.0f, 0.05f * processor.rawValue ("sat_drive"));
    const float mix = processor.rawValue ("sat_mix") * 0.01f;

    // side is the area's width or its height minus 10, whichever is smaller. The plot is side − 20
    // px wide and the area's height − 20 px high; the text column starts after a gap of up to 30
    // px beyond side.
    const float side = juce::jmin (area.getWidth(), area.getHeight() - 10.0f);
    const juce::Rectangle<float> plot (area.getX() + 10.0f, area.getY() + 10.0f, juce::jmax (side - 20.0f, 0.0f),
                                       juce::jmax (area.getHeight() - 20.0f, 0.0f));

    g.setColour (palette::grid.withAlpha ((juce::uint8) 0xb2));
    g.fillRect (plot.getCentreX(), plot.getY(), 1.0f, plot.getHeight());
    g.fillRect (plot.getX(), plot.getCentreY(), plot.getWidth(), 1.0f);

    // The faint diagonal is the unchanged signal, the line the curve lies on at mix 0.
    g.setColour (palette::muted.withAlpha ((juce::uint8) 0x59));
    g.drawLine ({ plot.getBottomLeft(), plot.getTopRight() }, 1.0f);

    g.setColour (palette::gold);
    g.strokePath (makeCurvePath (plot, currentMode(), driveGain, mix),
                  juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float gap = juce::jmin (area.getWidth() - side, 30.0f);
    drawCaptionAndHelp (g,
                        { area.getX() + side + gap, area.getY(), juce::jmax (area.getWidth() - side - gap - 20.0f, 0.0f),
                          area.getHeight() },
                        modeCaption(), modeHelp());
}
