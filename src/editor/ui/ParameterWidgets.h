#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

namespace ui
{
    // A captioned rotary knob. It reaches its parameter only through a JUCE slider attachment, so
    // a drag, a wheel step, a double-click or a typed value each reach the host as one gesture.
    class Knob : public juce::Component
    {
    public:
        Knob (const juce::String& caption, const juce::String& tooltip);
        ~Knob() override;

        // Binds to the parameter, replacing any earlier binding; an unknown ID leaves it unbound.
        void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

        // Drops the binding; the value text shows "–" until the next attach.
        void detach();

        bool isAttached() const noexcept { return attachment != nullptr; }

        void resized() override;

        juce::Slider slider;
        juce::Label label;

    private:
        // Drops the attachment. JUCE 7's slider attachment leaves a running drag's gesture open
        // when it goes, so a drag cut short (editor closed, knob rebound) is ended here.
        void releaseAttachment();

        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::RangedAudioParameter* attachedParameter = nullptr;
        bool dragging = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
    };

    // A combo box with a caption at its left, bound through a JUCE combo-box attachment.
    class Choice : public juce::Component
    {
    public:
        Choice (const juce::String& caption, const juce::String& tooltip);

        // Fills an empty box with the parameter's value texts (ids 1, 2, …) and binds it.
        void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

        bool isAttached() const noexcept { return attachment != nullptr; }

        void resized() override;

        juce::Label label;
        juce::ComboBox combo;
        int labelWidth = 70; // 0 or less: the box takes the whole width

    private:
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Choice)
    };

    // A row of joined buttons, one per value of a parameter. A click sends its value as one
    // complete gesture; the parameter's value lights the matching button, whoever set it.
    class Segmented : public juce::Component
    {
    public:
        // labels: one per segment; empty takes the parameter's own value texts.
        Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& labels);

        void resized() override;

        std::vector<std::unique_ptr<juce::TextButton>> buttons;

    private:
        std::unique_ptr<juce::ParameterAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
    };

    // A segmented control labelled with its parameter's value texts.
    std::unique_ptr<Segmented> makeSegmented (juce::RangedAudioParameter& parameter);
}
