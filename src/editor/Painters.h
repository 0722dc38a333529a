#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

struct FrequencyPlot;

// Stateless painters shared by the panels, the overlay and the mix views. Areas that are empty
// (or axes that cannot be scaled) draw nothing rather than garbage.

// Rounded dark-blue gradient behind graphs.
void drawPanelBackground (juce::Graphics& g, juce::Rectangle<float> area);

// Translucent box with a thin grid-coloured outline.
void drawPanelBox (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

// Small bold, letter-spaced header in sky blue.
void drawHeader (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification);

// A panel box (corner 12) with its title as a header in the top-left corner.
void drawTitledBox (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);

// Italic help text, top-left, at most 8 lines.
void drawHelpText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

// Large bold caption with a help text below it.
void drawCaptionAndHelp (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption,
                         const juce::String& help);

// Its two parts, for pictures that draw them at different times: the caption's row at the top of
// area, and the help below that row.
juce::Rectangle<float> captionArea (juce::Rectangle<float> area);
void drawCaption (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption);
void drawHelpBelowCaption (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& help);

// Decade grid lines with labels at 1, 2 and 5 of each decade below the plot.
void drawFrequencyGrid (juce::Graphics& g, const FrequencyPlot& plot);

// Strokes path as dashes (dash, gap, dash, …) of the given thickness in the current colour.
void drawDashedPath (juce::Graphics& g, const juce::Path& path, float thickness, float dashLength, float gapLength);

// Vertical level bar: bipolar around the middle for a positive range, hanging from the top for a
// zero or negative range. Title below, value text above.
void drawLevelBar (juce::Graphics& g, juce::Rectangle<float> area, float valueDb, float rangeDb,
                   const juce::String& title);

// Everything drawLevelBar may touch for a bar in area: the bar with its value text and title.
juce::Rectangle<float> levelBarBounds (juce::Rectangle<float> area);

// Output over input level from -60 to 0 dB with grid, 1:1 line, threshold line and a marker at
// the current input level.
void drawTransferCurve (juce::Graphics& g, juce::Rectangle<float> area, const std::function<float (float)>& curve,
                        float inputDb, float thresholdDb);

// The transfer plot's marker alone (drawTransferCurve draws it too), and where it lies: empty while
// the input level is at or below -60 dB or there is no curve.
void drawTransferMarker (juce::Graphics& g, juce::Rectangle<float> area, const std::function<float (float)>& curve,
                         float inputDb);
juce::Rectangle<float> transferMarkerBounds (juce::Rectangle<float> area, const std::function<float (float)>& curve,
                                             float inputDb);
