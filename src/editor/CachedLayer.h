#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <initializer_list>
#include <string>

// A part of a picture that changes only with settings (a grid, a scale, captions, a curve): drawn
// once into an image at the target's pixel scale and copied from there on every later paint,
// until its area, the pixel scale or its key changes. The key names everything the part shows;
// whatever changes the part must change the key.
//
// The image is a software-rendered one, so only the plain software renderer copies it; any other
// context (another renderer, or one that records or checks drawing calls) gets the part's
// drawing calls directly on every paint.
class CachedLayer
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    // Draws the part, which paint draws in g's coordinates inside area.
    void draw (juce::Graphics& g, juce::Rectangle<int> area, const std::string& key, const Painter& paint);

    // Whether the last picture covers every pixel of its area.
    bool isOpaque() const noexcept { return image.isValid() && image.getFormat() == juce::Image::RGB; }

private:
    // Whether layers are copied into this context (the plain software renderer).
    static bool isCachingContext (juce::Graphics& g);
    static bool coversEveryPixel (const juce::Image& image);

    juce::Image image;
    juce::Rectangle<int> imageArea;
    float imageScale = 0.0f;
    std::string imageKey;
};

// A key from numbers that are compared exactly (bit for bit), for settings and readings: their
// bytes, cheap to build and compare on every tick. Texts are appended as UTF-8 (keyText).
std::string exactKey (std::initializer_list<double> values);
// The same bytes appended to a key, which keeps its storage from one tick to the next.
void appendExactKey (std::string& key, std::initializer_list<double> values);
std::string keyText (const juce::String& text);
