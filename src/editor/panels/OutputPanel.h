#pragma once

#include "editor/panels/KnobPanel.h"

#include <memory>

// The output stage's panel, where the strip meets the mix assistant: gain, pan and width knobs,
// the track's role, the polarity and mix-assistant switches, the focus button, and a graph with a
// stereo picture of pan and width next to the track's name and the assistant's last suggestion.
// Message thread only; it keeps no state of its own and reads everything it shows when it paints.
class OutputPanel : public KnobPanel
{
public:
    OutputPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData);

    void layoutExtra (juce::Rectangle<int> area) override;

    // Shows the focus as the button's toggle state and repaints the graph when its picture changed.
    void timerTick() override;

    // Where the stereo picture goes inside the graph's inner area.
    struct StereoPicture
    {
        juce::Rectangle<float> box;     // framed stage of the picture
        juce::Rectangle<float> ellipse; // the track: pan moves it, width stretches it
        juce::Point<float> dot;         // its centre, marked by a white dot
        juce::Rectangle<float> text;    // track name and help text to the right
    };

    // The picture for the current "pan", "width" and output channel count.
    StereoPicture stereoPicture (juce::Rectangle<float> area) const;

    // The graph's help text, led by the mix assistant's suggested level for this track when its
    // last analysis wants to change it.
    juce::String helpText() const;

    juce::TextButton phaseButton, includeButton, focusButton;
    ui::Choice roleChoice;

private:
    void toggleFocus();
    void paintStereoPicture (juce::Graphics& g, juce::Rectangle<float> area) const;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> phaseAttachment, includeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPanel)
};
