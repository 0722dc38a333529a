#pragma once

#include "editor/CachedLayer.h"
#include "editor/ui/FrequencyPlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class MorvProcessor;

namespace ui
{
    class AnalyzerData;
}

// Bell and shelves are the band types with a gain, and so with dynamics; the cuts have a slope.
inline bool isEqGainType (int type) noexcept { return type >= 0 && type <= 2; }
inline bool isEqCutType (int type) noexcept { return type == 3 || type == 4; }

// One colour per equaliser band, by band number; the EQ panel's band buttons use the same ones.
extern const std::array<juce::Colour, 8> bandColours;

// The interactive equaliser curve: a plot from 10 Hz to 30 kHz with a gain axis that follows
// "eq_scale", the analyser's input and output spectra, every band in use as a filled response and
// a numbered handle, and the summed response. The user creates, moves, reshapes, switches and
// deletes bands on the plot; every edit goes to the band parameters through the parameter tree.
// Each paint and each pointer event reads the parameters afresh; the grid and the curves are kept
// as pictures until the settings they show change. The display's own 33 ms timer repaints it
// whenever automation, the analyser or the dynamic gains changed what it shows. Message thread
// only.
class EqDisplay : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::Timer
{
public:
    EqDisplay (MorvProcessor& processor, ui::AnalyzerData& analyzer);
    ~EqDisplay() override;

    // Called with the new selection (0..7, or -1 for none) whenever it changes.
    std::function<void (int)> onBandSelected;

    // Makes band the selection; tells onBandSelected and repaints only when it changes.
    void selectBand (int band);

    int getSelectedBand() const noexcept { return selectedBand; }
    int getHoverBand() const noexcept { return hoverBand; }
    int getDragBand() const noexcept { return dragBand; }
    bool isDynamicDrag() const noexcept { return dragDynamic; }

    // The band whose handle is within 14 px of the point (the nearest; the higher band on a tie,
    // the selected band on every tie and at exactly 14 px), or -1. Always -1 while the plot is too
    // small to map the pointer.
    int bandAt (juce::Point<float> position) const;
    juce::Point<float> handlePosition (int band) const;
    // The radius a band's handle is drawn with: the selected one is drawn larger.
    float handleRadius (int band) const noexcept { return band == selectedBand ? 10.5f : 9.0f; }
    // Whether a handle is drawn under the point. The owner's controls that lie over the plot let
    // presses there through, so that a handle can be taken wherever it is.
    bool isOnDrawnHandle (juce::Point<float> position) const;

    // The info box's one line for a band.
    juce::String bandDescription (int band) const;

    // The band's context menu (type, slope, channel, on switch, delete) and what its result does.
    juce::PopupMenu buildBandMenu (int band) const;
    void applyMenuResult (int band, int result);

    // Geometry from the current size: the plot starts at (1, 1) and leaves 40 px at its right for
    // the gain labels and 20 px below it for the frequency labels.
    juce::Rectangle<int> plotArea() const;
    float frequencyToX (double hz) const;
    double xToFrequency (float x) const;
    float gainToY (float db) const;
    float yToGain (float y) const;
    // The gain at the top and bottom of the scale: 6, 12, 24 or 30 dB.
    float displayRangeDb() const;
    // The pointer mappings need a plot at least 1 px wide and 29 px high.
    bool hasUsablePlot() const;

    // What one paint draws its curves from: the points across the plot (about one every 2 px) with
    // their frequencies, each band's response in dB including its dynamic gain (empty for bands not
    // in use), and the sums over the active bands with and without the dynamic gains.
    struct Curves
    {
        std::vector<float> x;
        std::vector<double> hz;
        std::array<std::vector<float>, 8> bands;
        std::vector<float> sumNow, sumStatic;
        bool anyInUse = false;
        bool moving = false; // an active band's dynamic gain is away from 0 dB
    };
    // Empty while the plot is too small to map.
    Curves computeCurves() const;

    // Where the info box of a band goes for a text of that width: above the handle, below it near
    // the top edge or where the covered area would hide it, and always inside the plot.
    juce::Rectangle<float> infoBoxBounds (int band, float textWidth) const;

    // A part of the display that the owner's own controls lie over (the EQ panel's scale selector),
    // in the display's coordinates; the info box keeps clear of it.
    void setCoveredArea (juce::Rectangle<int> area) { coveredArea = area.toFloat(); }

    // Band parameters by field name ("used", "on", "type", "freq", …); unknown IDs are skipped.
    float bandValue (int band, const char* field) const;
    void setBandValue (int band, const char* field, float value);
    void beginBandGesture (int band, const char* field);
    void endBandGesture (int band, const char* field);
    // One complete gesture with one value.
    void setBandValueAsChange (int band, const char* field, float value);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    void timerCallback() override;

private:
    bool isInUse (int band) const;
    // The value texts of one of the band's choices ("type", "slope", "place").
    juce::StringArray valueTexts (int band, const char* field) const;
    bool isInsidePlot (juce::Point<float> position) const;
    void addBandAt (juce::Point<float> position);
    void showBandMenu (int band);
    // Closes the gestures a drag opened; false when no drag was running.
    bool endDrag();

    // The layers of paint, in drawing order.
    void paintGrid (juce::Graphics&) const;
    void paintCurves (juce::Graphics&, const Curves&) const;
    void paintHandle (juce::Graphics&, int band) const;
    void paintInfoBox (juce::Graphics&) const;
    void paintHelp (juce::Graphics&) const;

    // Everything the curves show (every band in use with its settings and dynamic gain, the sample
    // rate, the scale and the selection), and that with what else the picture shows.
    // The keys of the curves and of the whole picture, built into key (which keeps its storage).
    void buildCurvesKey (std::string& key) const;
    void buildPictureKey (std::string& key) const;

    // The curves for the current key (computed again only when it changed), and the area they
    // draw in.
    const Curves& currentCurves();

    // The spectra's scale, and the highest point they reach in the plot now (its bottom when none
    // shows).
    static constexpr float spectrumTopDb = 6.0f, spectrumRangeDb = 96.0f;
    FrequencyPlot spectrumPlot() const;
    float spectraTop() const;
    juce::Rectangle<int> curvesBounds (const Curves& curves) const;

    MorvProcessor& processor;
    int selectedBand = -1;
    int hoverBand = -1;
    int dragBand = -1;
    bool dragDynamic = false;
    juce::Point<float> dragStart;
    float dragStartFreq = 0.0f;
    float dragStartGain = 0.0f;
    float dragStartRange = 0.0f;
    juce::Rectangle<float> coveredArea;
    ui::AnalyzerData& analyzer;
    CachedLayer gridLayer, curvesLayer;
    std::string shownPicture, keyNow;
    juce::uint32 shownSpectra = 0;
    // The highest point of the spectra on screen or about to be there: from the last tick, and from
    // any paint since. A tick where only the spectra moved repaints the plot from there and from
    // the new top down, the part the spectra can have touched.
    float shownSpectraTop = 0.0f;
    std::string shownCurvesKey;
    Curves shownCurves;
    juce::Rectangle<int> shownCurvesArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
