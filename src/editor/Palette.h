#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's named colours (ARGB). Every view uses these names, so one change here recolours
// the whole window.
namespace palette
{
    inline const juce::Colour navy    { 0xff12386e };
    inline const juce::Colour accent  { 0xff2aa7ff };
    inline const juce::Colour grid    { 0xff1d3b66 };
    inline const juce::Colour dark    { 0xff061430 };
    inline const juce::Colour pale    { 0xffcfe3ff };
    inline const juce::Colour gold    { 0xffffcf3f };
    inline const juce::Colour sky     { 0xff8fd0ff };
    inline const juce::Colour orange  { 0xffff7a2a };
    inline const juce::Colour muted   { 0xffa9bbd6 };
    inline const juce::Colour outline { 0xff2f5f9e };
    inline const juce::Colour rule    { 0xff2f7fc4 };
    inline const juce::Colour deep    { 0xff0a2147 };
    inline const juce::Colour white   { 0xffffffff };
    inline const juce::Colour black   { 0xff000000 };
}
