/*
 * Checks the editor's text formatting, font choice, look-and-feel fonts and slider layouts, and
 * the shared painters, by drawing into offscreen images. Most pixel tests draw on a Canvas whose
 * CheckedRenderer counts draw calls, records filled rectangles with their colours and counts
 * non-finite geometry, so a test can inspect what reached the renderer as well as the pixels. Knob
 * tests render a real slider through the look and feel into a snapshot and sample points on its
 * arc and pointer, sorting colours with isWarm. Each test builds its own look and feel, components
 * and canvas and shares no state with the others.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CheckedGraphics.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/UiHelpers.h"
#include "editor/ui/AnalyzerData.h"
#include "editor/ui/FrequencyPlot.h"
#include "processor/MorvProcessor.h"

namespace
{
    // Expected texts contain umlauts, ß and the en dash, so every literal is decoded as UTF-8
    // before it is compared.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Gold-to-orange value fills have a strong red and little blue; the blues of the panel do not.
    bool isWarm (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 120; }

    // Pairs a pixel image with a Graphics that draws through CheckedRenderer, so a test can both
    // sample pixels and inspect the recorded calls.
    struct Canvas
    {
        // Members are built in declaration order: the image first, then the renderer over it, then
        // the Graphics over the renderer; the image starts cleared to transparent.
        explicit Canvas (int w = 300, int h = 300) : image (juce::Image::ARGB, w, h, true), renderer (image), g (renderer) {}

        juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

        juce::Image image;
        CheckedRenderer renderer;
        juce::Graphics g;
    };
}

//==============================================================================
struct DecibelCase { float db; int decimals; const char* expected; };

TEST (EditorText, DecibelTexts)
{
    // Cases cover the cutoff where a reading becomes a dash (-118.9 still prints, -119 does not)
    // and rounding to whole decibels (2.5 gives +2, -0.6 gives -1). They also pin the sign: 0.05
    // with one decimal gives 0.1 dB without a plus, while 0.06 gives +0.1 dB.
    const DecibelCase cases[] = {
        { -119.0f, 1, "–" },          { -150.0f, 1, "–" },         { -118.9f, 1, "-118.9 dB" },
        { 3.0f, 1, "+3.0 dB" },       { 0.0f, 1, "0.0 dB" },       { 0.05f, 1, "0.1 dB" },
        { 0.06f, 1, "+0.1 dB" },      { -6.0f, 1, "-6.0 dB" },     { 12.4f, 0, "+12 dB" },
        { -24.25f, 1, "-24.2 dB" },   { 6.0f, 1, "+6.0 dB" },      { 2.5f, 0, "+2 dB" },
        { -0.6f, 0, "-1 dB" },
        // A tiny negative reading shows as zero, without a sign; a reading that is no number as none.
        { -0.04f, 1, "0.0 dB" },      { -0.004f, 2, "0.00 dB" },   { -0.4f, 0, "0 dB" },
        { -0.05f, 1, "-0.1 dB" },     { std::numeric_limits<float>::quiet_NaN(), 1, "–" },
        { std::numeric_limits<float>::infinity(), 1, "–" },
    };

    // Several cases expect the same text, so the failure message names the input level and decimal
    // count.
    for (const auto& c : cases)
        EXPECT_EQ (formatDecibels (c.db, c.decimals), utf8 (c.expected)) << c.db << " dB, " << c.decimals << " decimals";
}

TEST (EditorText, FrequencyTexts)
{
    // Below 1 kHz the value is rounded to whole hertz, so 999.6 reads 1000 Hz without a change of
    // unit. From 1000 Hz kilohertz is shown with two decimals, and from 10 kHz with one: 9990
    // gives 9.99 kHz and 10000 gives 10.0 kHz.
    const std::pair<float, const char*> cases[] = {
        { 20.0f, "20 Hz" },       { 440.4f, "440 Hz" },     { 999.4f, "999 Hz" },     { 999.6f, "1000 Hz" },
        { 1000.0f, "1.00 kHz" },  { 2500.0f, "2.50 kHz" },  { 9990.0f, "9.99 kHz" },  { 10000.0f, "10.0 kHz" },
        { 15500.0f, "15.5 kHz" }, { 20000.0f, "20.0 kHz" },
    };

    for (const auto& [hz, expected] : cases)
        EXPECT_EQ (formatFrequency (hz), juce::String (expected)) << hz;
}

TEST (EditorText, GermanUpperCase)
{
    // Umlauts must become their capitals, while ß and the en dash pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "Kompressor", "KOMPRESSOR" }, { "Sättigung", "SÄTTIGUNG" }, { "Übergröße", "ÜBERGRÖßE" }, { "Höhen – oben", "HÖHEN – OBEN" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (toUpperCaseGerman (utf8 (text)), utf8 (expected)) << text;
}

TEST (EditorText, Utf8AndDimming)
{
    // A null pointer gives an empty string rather than a crash.
    EXPECT_EQ (textFromUtf8 (nullptr), juce::String());
    // Length counts characters, not UTF-8 bytes: the text has 13 characters but more bytes than
    // that.
    EXPECT_EQ (textFromUtf8 ("Sättigung – ß").length(), 13);

    juce::TextButton button;
    // One call both disables the button and lowers its alpha to about 0.35; enabling it again
    // restores full opacity.
    setEnabledDimmed (button, false);
    EXPECT_FALSE (button.isEnabled());
    EXPECT_NEAR (button.getAlpha(), 0.35f, 0.002f);
    setEnabledDimmed (button, true);
    EXPECT_TRUE (button.isEnabled());
    EXPECT_FLOAT_EQ (button.getAlpha(), 1.0f);
}

//==============================================================================
TEST (EditorFont, RealFacesForEveryStyle)
{
    // ASSERT stops the test here because every later check compares against uiFontFamily().
    ASSERT_TRUE (uiFontFamily() == "Segoe UI" || uiFontFamily() == "Open Sans")
        << "neither Segoe UI nor Open Sans (Debian fonts-open-sans) is installed; found " << uiFontFamily();

    const std::pair<int, const char*> styles[] = {
        { juce::Font::plain, "Regular" }, { juce::Font::bold, "Bold" },
        { juce::Font::italic, "Italic" }, { juce::Font::bold | juce::Font::italic, "Bold Italic" },
    };

    for (const auto& [flags, styleName] : styles)
    {
        // A request for 12.5 must come back with height 12.75 for every style.
        const auto font = uiFont (12.5f, flags);
        EXPECT_FLOAT_EQ (font.getHeight(), 12.75f);
        EXPECT_EQ (font.getStyleFlags(), flags);

        // The face really loaded must be the family's own style, not a fallback face.
        auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        // Name and style of the typeface that actually loaded must match, so a fallback face fails
        // the check.
        EXPECT_EQ (typeface->getName(), uiFontFamily()) << styleName;
        EXPECT_EQ (typeface->getStyle(), juce::String (styleName));
    }

    const auto text = utf8 ("Sättigung");
    // Bold must be more than 3 percent wider than plain for the same text.
    EXPECT_GT (uiFont (14.0f, juce::Font::bold).getStringWidthFloat (text), uiFont (14.0f).getStringWidthFloat (text) * 1.03f);
}

TEST (EditorFont, UmlautsAndDashesHaveTheirOwnGlyphs)
{
    // Lays text out at size 40, turns the glyphs into one outline and returns its bounds, so
    // shapes can be compared without sampling pixels.
    auto topOf = [] (const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (uiFont (40.0f), text, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    };

    // The dots of an umlaut sit above the capital's own top; a missing glyph would draw a box or nothing.
    for (const auto& [plain, umlaut] : { std::pair<const char*, const char*> { "A", "Ä" }, { "O", "Ö" }, { "U", "Ü" } })
        EXPECT_LT (topOf (utf8 (umlaut)).getY(), topOf (plain).getY() - 2.0f) << umlaut;

    const auto dash = topOf (utf8 ("–"));
    const auto hyphen = topOf ("-");
    // The en dash must be more than 1.3 times as wide as the hyphen and wider than it is tall.
    EXPECT_GT (dash.getWidth(), hyphen.getWidth() * 1.3f);
    EXPECT_LT (dash.getHeight(), dash.getWidth());
}

//==============================================================================
TEST (EditorLookAndFeel, FontsOfWidgets)
{
    TalvikLookAndFeel laf;

    juce::Label label;
    label.setFont (juce::Font (20.0f, juce::Font::bold));
    // The look and feel sets the label font: the label's own bold 20 font is ignored and the plain
    // 12.5 UI font is returned.
    EXPECT_EQ (laf.getLabelFont (label), uiFont (12.5f));
    EXPECT_FALSE (laf.getLabelFont (label).isBold());

    juce::TextButton button;
    juce::ComboBox box;
    // Buttons and combo boxes share a bold font of size 13, while popup menus use the plain font
    // at 14.
    EXPECT_EQ (laf.getTextButtonFont (button, 24), uiFont (13.0f, juce::Font::bold));
    EXPECT_EQ (laf.getComboBoxFont (box), uiFont (13.0f, juce::Font::bold));
    EXPECT_EQ (laf.getPopupMenuFont(), uiFont (14.0f));
}

TEST (EditorLookAndFeel, SliderLayouts)
{
    // Each case gives the expected slider and text-box rectangles for one component size. A
    // horizontal slider keeps a 36 px track left of its text, and at 40 × 20 it hands all the
    // space to the text. Rotary and vertical sliders reserve an 18 px strip at the bottom (114 −
    // 18 = 96), and a rotary slider 10 px high gets no slider area at all.
    struct Case { juce::Slider::SliderStyle style; int w, h; juce::Rectangle<int> slider, text; };
    const Case cases[] = {
        { juce::Slider::LinearHorizontal, 100, 30, { 0, 0, 36, 30 }, { 36, 0, 64, 30 } },
        { juce::Slider::LinearHorizontal, 40, 20, { 0, 0, 0, 20 }, { 0, 0, 40, 20 } },
        { juce::Slider::RotaryVerticalDrag, 60, 10, { 0, 0, 60, 0 }, { 0, 0, 60, 10 } },
        { juce::Slider::RotaryVerticalDrag, 110, 114, { 0, 0, 110, 96 }, { 0, 96, 110, 18 } },
        { juce::Slider::LinearVertical, 30, 100, { 0, 0, 30, 82 }, { 0, 82, 30, 18 } },
    };

    TalvikLookAndFeel laf;

    for (const auto& c : cases)
    {
        // NoTextBox is set, yet the text-box bounds are still checked, so they come from the look
        // and feel's own layout.
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setSize (c.w, c.h);
        const auto layout = laf.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.slider) << c.w << "x" << c.h;
        EXPECT_EQ (layout.textBoxBounds, c.text) << c.w << "x" << c.h;
    }
}

namespace
{
    // A 120 × 120 rotary slider (arc radius 45.5 around (60, 51)) rendered through the look and feel.
    struct KnobPicture
    {
        // Sets the travel from 1.25π to 2.75π, a 270° sweep with its gap at the bottom, then
        // renders the slider once into image for sampling.
        KnobPicture (double min, double max, double value, bool enabled)
        {
            slider.setLookAndFeel (&laf);
            slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
            slider.setRange (min, max);
            slider.setValue (value, juce::dontSendNotification);
            slider.setEnabled (enabled);
            slider.setBounds (0, 0, 120, 120);
            image = slider.createComponentSnapshot (slider.getLocalBounds());
        }

        // Detaches the look and feel before the members are destroyed, so the slider no longer
        // refers to laf when laf goes.
        ~KnobPicture() { slider.setLookAndFeel (nullptr); }

        // Angles run clockwise from twelve o'clock, so x grows with sin and y falls with cos
        // around the centre (60, 51).
        juce::Colour onArc (float angle) const
        {
            return image.getPixelAt (juce::roundToInt (60.0f + 45.5f * std::sin (angle)),
                                     juce::roundToInt (51.0f - 45.5f * std::cos (angle)));
        }

        // A point on the pointer, two thirds of the body radius out from the centre.
        juce::Colour onPointer (float angle) const
        {
            // Uses the same angle convention as onArc, at radius 26 instead of 45.5.
            return image.getPixelAt (juce::roundToInt (60.0f + 26.0f * std::sin (angle)),
                                     juce::roundToInt (51.0f - 26.0f * std::cos (angle)));
        }

        TalvikLookAndFeel laf;
        juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
        juce::Image image;
    };

    constexpr float pi = juce::MathConstants<float>::pi;
}

TEST (EditorLookAndFeel, RotaryValueArc)
{
    {
        SCOPED_TRACE ("bipolar knob at its middle: no value arc");
        KnobPicture knob (-24.0, 24.0, 0.0, true);
        // At the middle of a bipolar range the value equals the reference, so nowhere on the track
        // is warm.
        for (float angle : { 1.4f * pi, 1.8f * pi, 2.2f * pi, 2.6f * pi })
            EXPECT_FALSE (isWarm (knob.onArc (angle))) << angle / pi;
    }
    {
        SCOPED_TRACE ("bipolar knob at its minimum: arc from the start to the middle of the travel");
        // A bipolar arc runs from the value back to the middle (2π), so samples before 2π are warm
        // and those after are not.
        KnobPicture knob (-24.0, 24.0, -24.0, true);
        for (float angle : { 1.4f * pi, 1.8f * pi })
            EXPECT_TRUE (isWarm (knob.onArc (angle))) << angle / pi;
        for (float angle : { 2.2f * pi, 2.6f * pi })
            EXPECT_FALSE (isWarm (knob.onArc (angle))) << angle / pi;
    }
    {
        SCOPED_TRACE ("unipolar knob fills from the start");
        // A value of 7.5 out of 10 maps to 1.25π + 0.75 × 1.5π = 2.375π, which is where the
        // pointer is sampled; 2.65π lies past the value, so the arc stops short of it.
        KnobPicture knob (0.0, 10.0, 7.5, true);
        for (float angle : { 1.4f * pi, 2.2f * pi })
            EXPECT_TRUE (isWarm (knob.onArc (angle))) << angle / pi;
        EXPECT_FALSE (isWarm (knob.onArc (2.65f * pi)));
        EXPECT_EQ (knob.onPointer (2.375f * pi), palette::white);
    }
    {
        SCOPED_TRACE ("disabled knob: no value arc, muted pointer");
        // At full value the pointer sits at 2.75π. Disabled, the knob draws no arc at all, and its
        // pointer is muted instead of white.
        KnobPicture knob (0.0, 10.0, 10.0, false);
        for (float angle : { 1.4f * pi, 2.0f * pi, 2.6f * pi })
            EXPECT_FALSE (isWarm (knob.onArc (angle))) << angle / pi;
        EXPECT_EQ (knob.onPointer (2.75f * pi), palette::muted);
    }
}

TEST (EditorLookAndFeel, TickBoxOutlineOnlyWhenEnabled)
{
    TalvikLookAndFeel laf;
    juce::ToggleButton button;

    // Draws a 20 × 20 tick box and returns the strongest red in the three leftmost columns at
    // mid-height, where the outline lies.
    auto leftEdgeRed = [&] (bool enabled, bool highlighted)
    {
        Canvas canvas (20, 20);
        laf.drawTickBox (canvas.g, button, 0.0f, 0.0f, 20.0f, 20.0f, false, enabled, highlighted, false);
        int red = 0;
        for (int x = 0; x <= 2; ++x)
            red = juce::jmax (red, (int) canvas.at (x, 10).getRed());
        return red;
    };

    // Sky has a red channel of 0x8f, the idle outline 0x2f.
    EXPECT_GT (leftEdgeRed (true, true), 60);
    // A disabled box shows no highlight outline even while hovered, and an enabled box that is not
    // highlighted shows only the idle outline.
    EXPECT_LT (leftEdgeRed (false, true), 50);
    EXPECT_LT (leftEdgeRed (true, false), 50);
}

//==============================================================================
TEST (EditorPainters, LevelBarFill)
{
    struct Case { float range, value; int warmY, coolY; };
    // The bar covers y 20 to 100. warmY must lie inside the fill and coolY outside it. The
    // repeated 12 / -3 input tests both ends of one fill from 60 to 70, so 65 is inside while 75
    // and 55 are outside. A value of -100 on a -80 scale fills the whole bar, and y 102 lies just
    // below the bar.
    const Case cases[] = {
        { 12.0f, -3.0f, 65, 75 },   // bipolar, below zero: 60 … 70
        { 12.0f, -3.0f, 65, 55 },
        { 12.0f, 30.0f, 25, 65 },   // clamped to the upper half: 20 … 60
        { -24.0f, -6.0f, 35, 45 },  // hanging from the top, a quarter: 20 … 40
        { -80.0f, -100.0f, 95, 102 },
        { 0.0f, -6.0f, 95, 102 },   // no scale: the whole bar
    };

    for (const auto& c : cases)
    {
        Canvas canvas (100, 140);
        drawLevelBar (canvas.g, { 20.0f, 20.0f, 20.0f, 80.0f }, c.value, c.range, "GR");
        EXPECT_TRUE (isWarm (canvas.at (30, c.warmY))) << c.range << " " << c.value;
        EXPECT_FALSE (isWarm (canvas.at (30, c.coolY))) << c.range << " " << c.value;
        // No case may send a non-finite coordinate to the renderer, the zero range included.
        EXPECT_EQ (canvas.renderer.nonFinite, 0);
    }
}

TEST (EditorPainters, FrequencyGridLines)
{
    Canvas canvas (640, 140);
    const FrequencyPlot plot { { 10.0f, 10.0f, 600.0f, 100.0f }, 20.0, 20000.0 };
    drawFrequencyGrid (canvas.g, plot);

    // The expected lines are 1 to 9 times each decade from 20 Hz up, plus 10 kHz and 20 kHz: 8 + 9
    // + 9 + 2 = 28, in rising order, which is the order the grid must fill them.
    std::vector<double> expected;
    for (double decade : { 10.0, 100.0, 1000.0 })
        for (int i = 1; i <= 9; ++i)
            if (i * decade >= 20.0)
                expected.push_back (i * decade);
    expected.push_back (10000.0);
    expected.push_back (20000.0);

    const auto& rects = canvas.renderer.filledRects;
    ASSERT_EQ (rects.size(), expected.size());

    for (size_t k = 0; k < expected.size(); ++k)
    {
        const double f = expected[k];
        // Log frequency maps across the width; 1 kHz gives 10 + 600 × log(50) / log(1000) ≈ 10 +
        // 600 × 0.566 ≈ 349.8.
        const float x = 10.0f + 600.0f * (float) (std::log (f / 20.0) / std::log (1000.0));
        EXPECT_NEAR (rects[k].area.getX(), x, 1.0e-3f) << f;
        EXPECT_EQ (rects[k].area.getWidth(), 1.0f);
        EXPECT_EQ (rects[k].area.getHeight(), 100.0f);

        // Only the 100 Hz, 1 kHz and 10 kHz lines use the strong alpha; the 20 Hz and 20 kHz edges
        // count as weak.
        const bool strong = f == 100.0 || f == 1000.0 || f == 10000.0;
        EXPECT_EQ (rects[k].colour.getAlpha(), strong ? 0xe6 : 0x73) << f;
    }
}

TEST (EditorPainters, TransferCurveMarker)
{
    const juce::Rectangle<float> area (40.0f, 10.0f, 240.0f, 240.0f);
    const auto identity = [] (float db) { return db; };

    // Counts pixels exactly equal to white, the marker's colour.
    auto whitePixels = [] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y) == palette::white ? 1 : 0;
        return count;
    };

    {
        Canvas canvas (300, 290);
        drawTransferCurve (canvas.g, area, identity, -30.0f, -20.0f);
        // With the identity curve, an input of -30 must put a white pixel at the centre (160, 130)
        // of the 240 px square.
        EXPECT_EQ (canvas.at (160, 130), palette::white);
    }
    {
        Canvas canvas (300, 290);
        drawTransferCurve (canvas.g, area, identity, -60.0f, -20.0f);
        // At -60 the marker must leave no white pixel anywhere.
        EXPECT_EQ (whitePixels (canvas.image), 0);
    }
    {
        Canvas canvas (300, 290);
        drawTransferCurve (canvas.g, area, identity, 6.0f, -20.0f);
        // An input of 6 must show white at the top-right corner (280, 10).
        EXPECT_EQ (canvas.at (280, 10), palette::white);
    }
}

//==============================================================================
// Degenerate sizes and ranges must neither crash nor send NaN or infinite geometry to the renderer.
TEST (EditorPainters, DegenerateSizesDrawNoGarbage)
{
    TalvikLookAndFeel laf;
    juce::Slider rotary (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::ComboBox box;
    juce::ToggleButton toggle;

    MorvProcessor processor;
    // update runs once before the spectrum painters read the analyzer.
    ui::AnalyzerData analyzer (processor);
    analyzer.update();

    // Every area is degenerate: empty, negative in size, zero in width, or zero in height.
    const juce::Rectangle<float> areas[] = { { 10, 10, 0, 0 }, { 10, 10, -8, -8 }, { 10, 10, 0, 40 }, { 10, 10, 40, 0 } };

    struct Painter
    {
        const char* name;
        std::function<void (juce::Graphics&, juce::Rectangle<float>)> paint;
        // draws is checked only for finite geometry. blankWhenEmpty must issue no draw call when
        // the area is empty. blank must never draw.
        enum { draws, blankWhenEmpty, blank } expectation;
    };

    // The painters marked blank use a.withSize (100, 50), so the area is valid and only the
    // frequency or dB range is unusable: equal ends, a zero start, a falling axis, or a zero span.
    const Painter painters[] = {
        { "panel background", [] (auto& g, auto a) { drawPanelBackground (g, a); }, Painter::blankWhenEmpty },
        { "panel box", [] (auto& g, auto a) { drawPanelBox (g, a, 12.0f); }, Painter::blankWhenEmpty },
        { "header", [] (auto& g, auto a) { drawHeader (g, "KOMPRESSOR", a, juce::Justification::centredLeft); }, Painter::draws },
        { "help", [] (auto& g, auto a) { drawHelpText (g, "Hilfe", a); }, Painter::draws },
        { "caption", [] (auto& g, auto a) { drawCaptionAndHelp (g, a, "Titel", "Hilfe"); }, Painter::draws },
        { "grid", [] (auto& g, auto a) { drawFrequencyGrid (g, { a, 20.0, 20000.0 }); }, Painter::draws },
        { "grid, equal ends", [] (auto& g, auto a) { drawFrequencyGrid (g, { a.withSize (100, 50), 1000.0, 1000.0 }); }, Painter::blank },
        { "grid, zero start", [] (auto& g, auto a) { drawFrequencyGrid (g, { a.withSize (100, 50), 0.0, 20000.0 }); }, Painter::blank },
        { "grid, falling axis", [] (auto& g, auto a) { drawFrequencyGrid (g, { a.withSize (100, 50), 20000.0, 20.0 }); }, Painter::blank },
        { "level bar", [] (auto& g, auto a) { drawLevelBar (g, a, -6.0f, 12.0f, "GAIN"); }, Painter::draws },
        { "level bar, zero range", [] (auto& g, auto a) { drawLevelBar (g, a, 0.0f, 0.0f, "GR"); }, Painter::draws },
        { "level bar, NaN", [] (auto& g, auto a) { drawLevelBar (g, a, std::nanf (""), -24.0f, "GR"); }, Painter::draws },
        { "transfer", [] (auto& g, auto a) { drawTransferCurve (g, a, [] (float d) { return d * 0.5f; }, -10.0f, -20.0f); }, Painter::draws },
        { "spectrum", [&] (auto& g, auto a) { drawSpectrum (g, { a, 20.0, 20000.0 }, analyzer, true, palette::accent, palette::sky, 0.0f, 90.0f); }, Painter::blankWhenEmpty },
        { "spectrum, zero range", [&] (auto& g, auto a) { drawSpectrum (g, { a.withSize (100, 50), 20.0, 20000.0 }, analyzer, false, palette::accent, palette::sky, 0.0f, 0.0f); }, Painter::blank },
        { "spectrum, equal ends", [&] (auto& g, auto a) { drawSpectrum (g, { a.withSize (100, 50), 50.0, 50.0 }, analyzer, false, palette::accent, palette::sky, 0.0f, 90.0f); }, Painter::blank },
        { "rotary", [&] (auto& g, auto a) { laf.drawRotarySlider (g, (int) a.getX(), (int) a.getY(), (int) a.getWidth(), (int) a.getHeight(), 0.3f, 1.25f * pi, 2.75f * pi, rotary); }, Painter::draws },
        { "linear", [&] (auto& g, auto a) { laf.drawLinearSlider (g, (int) a.getX(), (int) a.getY(), (int) a.getWidth(), (int) a.getHeight(), a.getX(), a.getX(), a.getRight(), juce::Slider::LinearHorizontal, linear); }, Painter::draws },
        { "combo", [&] (auto& g, auto a) { laf.drawComboBox (g, (int) a.getWidth(), (int) a.getHeight(), false, 0, 0, 0, 0, box); }, Painter::draws },
        { "tick", [&] (auto& g, auto a) { laf.drawTickBox (g, toggle, a.getX(), a.getY(), a.getWidth(), a.getHeight(), true, true, false, false); }, Painter::draws },
    };

    for (const auto& painter : painters)
    {
        for (const auto& area : areas)
        {
            // A fresh canvas on every run keeps the renderer's counters separate for each painter
            // and area.
            Canvas canvas (80, 80);
            painter.paint (canvas.g, area);
            EXPECT_EQ (canvas.renderer.nonFinite, 0) << painter.name << " in " << area.toString();

            if (painter.expectation == Painter::blank || (painter.expectation == Painter::blankWhenEmpty && area.isEmpty()))
                EXPECT_EQ (canvas.renderer.drawCalls, 0) << painter.name << " in " << area.toString();
        }
    }
}
