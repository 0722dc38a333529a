#pragma once

#include "editor/CachedLayer.h"
#include "editor/ui/ParameterWidgets.h"
#include "editor/RoleInputsWatch.h"

#include <array>

class MorvProcessor;

namespace ui
{
    // The column right of the module panels: input and output gain, the track's name, colour and
    // role, input and output level bars with peak hold on a -48 … +3 dB scale and the short-term
    // loudness of the output. The audio thread only publishes peaks; falling and holding happen
    // here, one step per editor tick.
    class MeterPanel : public juce::Component
    {
    public:
        explicit MeterPanel (MorvProcessor& processorToShow);

        // One editor tick: takes the peaks published since the last tick, moves the bars and the
        // held peaks, copies the loudness and repaints the bars and the loudness figure whose
        // picture moved (the whole column when the track's name, colour or role line changed).
        // True when anything was marked for repainting.
        bool updateLevels();

        // y of a linear gain on the level scale inside the meters area.
        float yForGain (float gain) const;

        // The role line: the effective role, marked as recognised while the role is automatic.
        juce::String roleText() const;
        // The loudness figure: one decimal, or "–" at or below -69.9 LUFS.
        static juce::String loudnessText (float lufs);

        static constexpr int input = 0, output = 1;
        static constexpr int peakHoldTicks = 50;

        float getBarLevel (int bar) const noexcept { return barLevels[(size_t) bar]; }
        float getBarPeak (int bar) const noexcept { return barPeaks[(size_t) bar]; }
        int getHoldTicks (int bar) const noexcept { return holdTicks[(size_t) bar]; }
        float getLoudness() const noexcept { return loudness; }
        juce::Rectangle<float> getMetersArea() const noexcept { return metersArea; }
        juce::Rectangle<float> getLoudnessArea() const noexcept { return loudnessArea; }
        // One level bar's column, and the box of the loudness figure.
        juce::Rectangle<float> barArea (int bar) const;
        juce::Rectangle<float> loudnessFigureArea() const;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        MorvProcessor& processor;

    public:
        Knob inKnob, outKnob;

    private:
        std::array<float, 2> barLevels { 0.0f, 0.0f };
        std::array<float, 2> barPeaks { 0.0f, 0.0f };
        std::array<int, 2> holdTicks { 0, 0 };
        float loudness = -120.0f;
        juce::String shownName, shownRole;
        juce::Colour shownColour;
        // The role line is worked out again only when what it comes from moved.
        RoleInputsWatch roleInputs { processor };
        bool refreshRoleText();
        juce::Rectangle<float> metersArea;
        juce::Rectangle<float> loudnessArea;

        // What the bars and the figure showed at the last repaint, and the rest of the column,
        // which changes only with the track.
        std::array<std::array<float, 3>, 2> shownBars {};
        float shownLoudness = 0.0f;
        juce::String shownFigure;
        CachedLayer layer;

        void paintSettled (juce::Graphics& g) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPanel)
    };
}
