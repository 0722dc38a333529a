/*
 * Renders a component into an opaque image, measures how far two images differ pixel by pixel, and
 * turns that measure into a gtest pass or fail against a stored PNG. matchesReference drives the
 * flow: in update mode it overwrites the reference and passes; otherwise it loads the reference,
 * runs compare, judges the result with isAcceptable, and on failure writes the actual picture
 * beside the test binary and explains why. One Tolerance serves both steps: its channel limit
 * decides which pixels differ, its fraction how many may.
 */
#include "ScreenshotHarness.h"

namespace screenshots
{
    juce::Image render (juce::Component& component, juce::Colour background)
    {
        // jmax keeps a zero-sized component from producing an empty image.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        g.fillAll (background);
        // Drawn over the filled background, so transparent parts of the component come out as the
        // background colour.
        g.drawImageAt (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), 0, 0);
        return image;
    }

    Difference compare (const juce::Image& expected, const juce::Image& actual, Tolerance tolerance)
    {
        Difference result;

        // An invalid image, such as a reference that failed to load, or different bounds returns
        // the default result with sameSize false, which isAcceptable rejects.
        if (! expected.isValid() || ! actual.isValid() || expected.getBounds() != actual.getBounds())
            return result;

        result.sameSize = true;
        result.totalPixels = expected.getWidth() * expected.getHeight();

        const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (actual, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < expected.getHeight(); ++y)
        {
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto p = a.getPixelColour (x, y);
                const auto q = b.getPixelColour (x, y);
                // A pixel's difference is its largest channel difference: blue off by 30 counts as
                // 30 even if the other channels match.
                const int difference = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()),
                                                   std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                                   std::abs ((int) p.getBlue() - (int) q.getBlue()),
                                                   std::abs ((int) p.getAlpha() - (int) q.getAlpha()));
                result.largestChannelDifference = juce::jmax (result.largestChannelDifference, difference);

                // Strictly greater, so with the default limit of 24 a difference of exactly 24
                // still counts as equal.
                if (difference > tolerance.channel)
                    ++result.differingPixels;
            }
        }

        return result;
    }

    bool isAcceptable (const Difference& difference, Tolerance tolerance)
    {
        // The allowance is truncated to an int: at the default 0.0001, a 160 by 24 image (3840
        // pixels) allows 0 differing pixels, a 400 by 300 image (120000 pixels) allows 12.
        return difference.sameSize
               && difference.differingPixels <= (int) (tolerance.differingFraction * difference.totalPixels);
    }

    juce::File referenceFile (const juce::String& name)
    {
        return juce::File (MORVANE_TEST_DATA_DIR).getChildFile ("screenshots").getChildFile (name + ".png");
    }

    juce::File actualFile (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getChildFile ("screenshots-actual")
            .getChildFile (name + ".png");
    }

    bool updateRequested()
    {
        // Only the exact value "1" turns on update mode.
        return juce::SystemStats::getEnvironmentVariable ("MORVANE_UPDATE_SCREENSHOTS", {}) == "1";
    }

    static bool writePng (const juce::Image& image, const juce::File& file)
    {
        // The old file is deleted first because a JUCE FileOutputStream on an existing file
        // appends to it.
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }

    ::testing::AssertionResult matchesReference (const juce::Image& actual, const juce::String& name, Tolerance tolerance)
    {
        const auto reference = referenceFile (name);

        if (updateRequested())
        {
            // In update mode nothing is compared, so the test passes with whatever this build
            // drew.
            if (writePng (actual, reference))
                return ::testing::AssertionSuccess() << "reference rewritten: " << reference.getFullPathName();

            return ::testing::AssertionFailure() << "cannot write " << reference.getFullPathName();
        }

        const auto expected = juce::ImageFileFormat::loadFrom (reference);
        const auto difference = compare (expected, actual, tolerance);
        if (isAcceptable (difference, tolerance))
            return ::testing::AssertionSuccess();

        const auto written = actualFile (name);
        writePng (actual, written);

        auto failure = ::testing::AssertionFailure() << "picture '" << name << "' differs from "
                                                     << reference.getFullPathName() << "; actual written to "
                                                     << written.getFullPathName() << ". ";
        // Checked before size, because a missing reference also leaves sameSize false.
        if (! expected.isValid())
            return failure << "No reference yet (run with MORVANE_UPDATE_SCREENSHOTS=1 to create it).";

        if (! difference.sameSize)
            return failure << "Size " << actual.getWidth() << "x" << actual.getHeight() << " instead of "
                           << expected.getWidth() << "x" << expected.getHeight() << ".";

        return failure << difference.differingPixels << " of " << difference.totalPixels
                       << " pixels differ (largest channel difference " << difference.largestChannelDifference << ").";
    }
}
