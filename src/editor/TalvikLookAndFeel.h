#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of every JUCE widget in the editor window: colours from the palette, the one ui font,
// flat knobs and sliders with a gold-to-orange value gradient.
//
// Set it on the window after its children are in place (or call sendLookAndFeelChange then):
// JUCE tells only the current children about a new look and feel, and a slider's text box takes
// its colours when it is made, so a knob added later keeps the default outline and background.
class TalvikLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TalvikLookAndFeel();

    // Buttons
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isHighlighted, bool isDown) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // Labels
    juce::Font getLabelFont (juce::Label&) override;

    // Popup menus
    juce::Font getPopupMenuFont() override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float startAngle, float endAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};
