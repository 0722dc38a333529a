#pragma once

#include <juce_core/juce_core.h>

// A number with a fixed count of decimals (at least one) as juce::String writes it, except that a
// value that shows as zero carries no minus sign: a reading of -0.01 is "0.0", never "-0.0".
inline juce::String decimalText (double value, int decimals)
{
    auto text = juce::String (value, decimals);
    return text.startsWithChar ('-') && text.containsOnly ("-0.") ? text.substring (1) : text;
}
