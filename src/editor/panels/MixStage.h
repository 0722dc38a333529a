#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <utility>
#include <vector>

class MorvProcessor;

// One instance as the stage shows it, copied out of the registry by MixStage::refresh.
struct StageEntry
{
    const MorvProcessor* instance = nullptr;
    juce::String name;
    juce::Colour colour;        // the track colour, opaque
    float pan = 0.0f;           // "pan", -100..100
    float outGain = 0.0f;       // "out_gain", dB
    float width = 100.0f;       // "width", 0..200 %
    float loudness = -120.0f;   // short-term LUFS, -120 when none
    float proposedGain = 0.0f;  // the mix assistant's proposed "out_gain" while a marker is shown
    bool stereo = true;
    bool own = false;           // the instance whose editor shows the stage
    bool focus = false;         // the mix assistant's focus track
    bool showProposal = false;  // a proposal marker is drawn for this entry
};

// The mix panel's graphic view: every registered instance as a bubble on a stage of pan (across)
// and output level (up). Dragging a bubble edits that instance's pan and level, Ctrl/Alt-drag and
// the wheel its width, a double-click centres it. Message thread only.
class MixStage : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit MixStage (MorvProcessor& ownInstance);
    ~MixStage() override;

    // Copies every registered instance's values out of the registry (own instance last, so it is
    // drawn on top), keeps a running drag on its instance and repaints.
    void refresh();

    const std::vector<StageEntry>& getEntries() const noexcept { return entries; }
    int getDragIndex() const noexcept { return dragIndex; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    bool isWidthDrag() const noexcept { return widthDrag; }

    // Geometry from the current size. The stage leaves 44 px on the left and right and 26 px
    // above for captions and labels; its area is empty on a component of 88 × 66 px or less.
    juce::Rectangle<float> stageArea() const;
    float panToX (float pan) const;
    float xToPan (float x) const;       // clamped to -100..100
    float levelToY (float gainDb) const; // +12 dB at the top edge, -30 dB at the bottom
    float yToLevel (float y) const;     // not clamped
    // The bubble on the stage: centred on its pan and level, but resting against the stage's edge
    // where a level beyond the drawn range, or a pan near the sides, would put it (or the focus ring
    // around it) over the captions and level labels beside the stage.
    juce::Rectangle<float> entryBounds (const StageEntry& entry) const;
    // Where the bubble's name and its highlight line go: under the bubble (above it near the
    // stage's bottom), as wide as their text (the name at most 160 px, then shortened) and centred
    // on the bubble, but shifted sideways to stay over the stage, clear of the captions and labels.
    juce::Rectangle<float> nameBox (const StageEntry& entry) const;
    juce::Rectangle<float> highlightBox (const StageEntry& entry) const;
    // The axis captions and the level labels around the stage, as painted.
    std::vector<juce::Rectangle<float>> labelBoxes() const;
    // Index of the bubble under the point (the own instance wins wherever its bubble is), or -1;
    // always -1 while the stage area is empty.
    int entryAt (juce::Point<float> position) const;

    // The line under a highlighted bubble: level, pan and (stereo only) width.
    static juce::String highlightText (const StageEntry& entry);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    float stageWidth() const;
    float stageHeight() const;
    bool hasStageArea() const;
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < (int) entries.size(); }
    // A y position for the centre of a shape of that radius, kept inside the stage area.
    float insideStage (float y, float radius) const;
    // A box of that width (at most maxWidth) and height centred on centreX at y, shifted sideways
    // to stay between the stage area's left and right edges.
    juce::Rectangle<float> textBoxOverStage (float centreX, float y, float width, float maxWidth, float height) const;
    // Tops of the name and the highlight line for a bubble.
    std::pair<float, float> textRows (juce::Rectangle<float> bubble) const;

    struct Caption
    {
        const char* text;
        juce::Rectangle<float> box;
        juce::Justification justification;
    };
    std::array<Caption, 5> captions() const;
    juce::Rectangle<float> levelLabelBox (float level) const;

    // Writes one parameter of an instance under the registry lock, only while the instance is
    // registered; optionally opens and/or closes a change gesture around the write.
    static void setParameter (const MorvProcessor* instance, const char* parameterId, float value,
                              bool beginGesture, bool endGesture);

    // Writes the dragged entry's final values with its gestures closed and ends the drag.
    void endDrag();

    void paintStage (juce::Graphics&) const;
    void paintProposal (juce::Graphics&, const StageEntry&) const;
    void paintBubble (juce::Graphics&, const StageEntry&, bool highlighted) const;

    const MorvProcessor* processor;
    std::vector<StageEntry> entries;
    int dragIndex = -1;
    int hoverIndex = -1;
    bool widthDrag = false;
    juce::Point<float> pressPosition;
    float pressPan = 0.0f;
    float pressGain = 0.0f;
    float pressWidth = 100.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixStage)
};
