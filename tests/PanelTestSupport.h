#pragma once

#include <gtest/gtest.h>

#include "CheckedGraphics.h"
#include "editor/ui/ParameterWidgets.h"
#include "processor/MorvProcessor.h"

#include <memory>
#include <vector>

// What a module panel's knob row should hold, in row order.
struct ExpectedKnob
{
    const char* parameterId;
    const char* label;
    const char* tooltip;
};

// Captions and tooltips, and that each knob follows its own parameter (and no other): every
// parameter is moved to its own spot in its range and the knobs must show exactly that.
inline void expectKnobRow (const std::vector<std::unique_ptr<ui::Knob>>& knobs, MorvProcessor& processor,
                           const std::vector<ExpectedKnob>& expected)
{
    ASSERT_EQ (knobs.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* parameter = processor.parameters.getParameter (expected[i].parameterId);
        ASSERT_NE (parameter, nullptr) << expected[i].parameterId;
        processor.setParameterValue (expected[i].parameterId,
                                     parameter->convertFrom0to1 (0.2f + 0.1f * (float) i));
    }

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].parameterId);
        auto& knob = *knobs[i];
        EXPECT_EQ (knob.label.getText(), juce::String::fromUTF8 (expected[i].label));
        EXPECT_EQ (knob.slider.getTooltip(), juce::String::fromUTF8 (expected[i].tooltip));
        EXPECT_TRUE (knob.isAttached());
        EXPECT_FLOAT_EQ ((float) knob.slider.getValue(),
                         processor.parameters.getRawParameterValue (expected[i].parameterId)->load());
    }
}

// Paints the component and its children; the number of non-finite coordinates met on the way.
inline int nonFiniteWhenPainted (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    CheckedRenderer renderer (image);
    juce::Graphics g (renderer);
    component.paintEntireComponent (g, true);
    return renderer.nonFinite;
}
