/*
 * Wraps the JUCE software renderer so that each overridden drawing call is counted, its geometry
 * checked and then passed on unchanged to the base class for real rendering. Transforms, gradient
 * end points, rectangle corners, path points and line ends are checked before drawing. Float
 * rectangle fills are also recorded with the colour set before them, so tests can see what was
 * painted where.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <cmath>
#include <vector>

// A software renderer that notes every drawing call and every coordinate that is not finite
// (NaN or infinity) on its way to the pixels, so painters can be checked for garbage geometry.
class CheckedRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit CheckedRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    struct FilledRect
    {
        juce::Rectangle<float> area;
        juce::Colour colour;
    };

    // One per point with a bad x or y, and one per bad transform matrix entry, so a single call
    // can add several.
    int nonFinite = 0;
    int drawCalls = 0;
    // Only float rectangle fills are recorded; integer fills are counted as draw calls but not
    // listed.
    std::vector<FilledRect> filledRects;

    void addTransform (const juce::AffineTransform& t) override
    {
        check (t);
        LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }

    void setFill (const juce::FillType& fill) override
    {
        if (fill.isGradient())
            check ({ fill.gradient->point1, fill.gradient->point2 });

        // Remembered so the next float fillRect can pair its rectangle with it; this is the
        // FillType's plain colour member, not a gradient.
        colour = fill.colour;
        LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        check ({ r.getTopLeft(), r.getBottomRight() });
        ++drawCalls;
        filledRects.push_back ({ r, colour });
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    // Integer coordinates cannot be NaN or infinite, so only the call is counted.
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        ++drawCalls;
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        check (t);

        // The path's own points are checked before t is applied, control points included, so a bad
        // point is caught whatever the transform does to it.
        for (juce::Path::Iterator it (path); it.next();)
            check ({ { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } });

        ++drawCalls;
        LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    void drawLine (const juce::Line<float>& line) override
    {
        check ({ line.getStart(), line.getEnd() });
        ++drawCalls;
        LowLevelGraphicsSoftwareRenderer::drawLine (line);
    }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        check (t);
        ++drawCalls;
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        check (t);
        ++drawCalls;
        LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
    }

private:
    juce::Colour colour;

    // A point adds one to nonFinite whether one or both of its coordinates are bad.
    void check (std::initializer_list<juce::Point<float>> points)
    {
        for (auto p : points)
            if (! std::isfinite (p.x) || ! std::isfinite (p.y))
                ++nonFinite;
    }

    void check (const juce::AffineTransform& t)
    {
        for (float v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
            if (! std::isfinite (v))
                ++nonFinite;
    }
};
