#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small caption above a knob panel's extra control (a mode selector, a target list): bold,
// letter-spaced, set without notification.
void setUpExtraCaption (juce::Label& caption, const juce::String& text);

// Puts the caption in a strip of up to 20 px at the top of area and the control below it, at most
// 30 px high.
void placeCaptionAndControl (juce::Label& caption, juce::Component& control, juce::Rectangle<int> area);
