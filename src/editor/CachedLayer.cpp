#include "editor/CachedLayer.h"

#include <cmath>
#include <typeinfo>

bool CachedLayer::coversEveryPixel (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));

        for (int x = 0; x < pixels.width; ++x)
            if (line[x].getAlpha() != 255)
                return false;
    }

    return true;
}

bool CachedLayer::isCachingContext (juce::Graphics& g)
{
    return typeid (g.getInternalContext()) == typeid (juce::LowLevelGraphicsSoftwareRenderer);
}

void CachedLayer::draw (juce::Graphics& g, juce::Rectangle<int> area, const std::string& key, const Painter& paint)
{
    if (area.isEmpty() || ! paint)
        return;

    if (! isCachingContext (g))
    {
        paint (g);
        return;
    }

    // The image's pixels sit on whole pixels of the target (counted from the component's origin),
    // so that copying it never resamples it.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixels = std::isfinite (scale) ? (area.toFloat() * scale).getSmallestIntegerContainer()
                                              : juce::Rectangle<int>();
    const int w = pixels.getWidth();
    const int h = pixels.getHeight();

    if (w <= 0 || h <= 0)
    {
        paint (g);
        return;
    }

    if (image.isNull() || image.getWidth() != w || image.getHeight() != h || imageScale != scale || imageArea != area
        || imageKey != key)
    {
        if (image.isNull() || image.getFormat() != juce::Image::ARGB || image.getWidth() != w || image.getHeight() != h)
            image = juce::Image (juce::Image::ARGB, w, h, true);
        else
            image.clear (image.getBounds());

        imageArea = area;
        imageScale = scale;
        imageKey = key;

        {
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::scale (scale).translated ((float) -pixels.getX(), (float) -pixels.getY()));
            paint (layer);
        }

        // A layer that covers every pixel is copied rather than blended.
        if (coversEveryPixel (image))
            image = image.convertedToFormat (juce::Image::RGB);
    }

    // Images are drawn at the context's current opacity: the layer is opaque wherever it was.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);

    if (scale != 1.0f)
    {
        g.drawImageTransformed (image, juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                           .scaled (1.0f / scale));
        return;
    }

    // In bands, and only where the clip is: the renderer fits an image to the clip line by line
    // over the image's whole height, which costs more than the copy itself when a few small areas
    // of a large layer are repainted.
    constexpr int band = 32;

    for (int y = 0; y < image.getHeight(); y += band)
    {
        const juce::Rectangle<int> rows (0, y, image.getWidth(), juce::jmin (band, image.getHeight() - y));

        if (g.clipRegionIntersects (rows + area.getPosition()))
            g.drawImageAt (image.getClippedImage (rows), area.getX(), area.getY() + y);
    }
}

void appendExactKey (std::string& key, std::initializer_list<double> values)
{
    for (double v : values)
        key.append (reinterpret_cast<const char*> (&v), sizeof (double));
}

std::string exactKey (std::initializer_list<double> values)
{
    std::string key;
    key.reserve (values.size() * sizeof (double));
    appendExactKey (key, values);
    return key;
}

std::string keyText (const juce::String& text)
{
    // The length first, so that texts next to each other cannot run into one another.
    const auto utf8 = text.toStdString();
    return exactKey ({ (double) utf8.size() }) + utf8;
}
