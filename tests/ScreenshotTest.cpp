/*
 * Screenshot tests that build small scenes from the editor's widgets, shared painters and a knob
 * panel, render them with the harness and compare them with stored reference pictures, plus one
 * test of the harness's own tolerance. Each fixture test owns a processor and an analyser bound to
 * it; the painter and panel tests first fill the processor's input and output rings with a fixed
 * mix of sines, so the drawn spectra repeat from run to run. Look-and-feel objects are attached
 * once the children exist and are cleared again before the look and feel goes away.
 */
#include <gtest/gtest.h>

#include "ScreenshotHarness.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/UiHelpers.h"
#include "editor/panels/KnobPanel.h"
#include "editor/ui/AnalyzerData.h"
#include "editor/ui/ParameterWidgets.h"
#include "processor/MorvProcessor.h"

#include <cmath>

namespace
{
    // Texts with umlauts and dashes are decoded as UTF-8 explicitly, because JUCE's plain char*
    // String constructor expects ASCII.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    void setPlain (MorvProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The value is given in the parameter's own units (6 for in_gain) and converted to the
        // normalised 0..1 range the host call takes; the id must name an existing parameter.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A few partials in both rings, analysed until the smoothing has settled.
    void feedAnalyser (MorvProcessor& processor, ui::AnalyzerData& analyzer)
    {
        // The 48 kHz rate matches the time step used to generate the samples below.
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        std::vector<float> in (4096), out (4096);

        for (size_t i = 0; i < in.size(); ++i)
        {
            // At 48 kHz the 4096 samples span about 85 ms.
            const double t = (double) i / 48000.0;
            double sum = 0.0;
            // The four gains add up to 0.88, so the summed signal stays below full scale.
            for (const auto& [hz, gain] : { std::pair<double, double> { 110.0, 0.5 }, { 440.0, 0.25 }, { 2500.0, 0.1 }, { 9000.0, 0.03 } })
                sum += gain * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t);
            in[i] = (float) sum;
            // The output ring gets the same signal at half amplitude, about 6 dB lower, so the two
            // spectra are told apart.
            out[i] = (float) (sum * 0.5);
        }

        // Every round pushes the same 4096 samples into both rings before one update, so the
        // result depends only on the round count.
        for (int step = 0; step < 40; ++step)
        {
            pushToRing (processor.inputRing, in.data(), nullptr, (int) in.size());
            pushToRing (processor.outputRing, out.data(), nullptr, (int) out.size());
            analyzer.update();
        }
    }

    float softKnee (float input)
    {
        const float threshold = -24.0f, ratio = 4.0f;
        // Unchanged up to -24, compressed 4:1 above it: an input of -12 gives -24 + 12 / 4 = -21.
        return input <= threshold ? input : threshold + (input - threshold) / ratio;
    }

    //==============================================================================
    // Every kind of widget in its usual states, drawn through the look and feel.
    struct WidgetGallery : juce::Component
    {
        explicit WidgetGallery (MorvProcessor& processor)
            : drive (utf8 ("Sättigung"), {}), mode (utf8 ("Art"), {}),
              segments (*processor.parameters.getParameter ("analyzer"), {})
        {
            inGain.attach (processor.parameters, "in_gain");
            range.attach (processor.parameters, "gate_range");
            drive.attach (processor.parameters, "sat_drive");
            // Attached and detached again, so the picture shows a knob in its state after
            // detaching.
            unbound.attach (processor.parameters, "in_gain");
            unbound.detach();
            // drive is drawn in its disabled, dimmed state.
            setEnabledDimmed (drive, false);
            mode.attach (processor.parameters, "sat_mode");

            // dontSendNotification keeps these setup changes from reaching any listener.
            phase.setToggleState (true, juce::dontSendNotification);
            apply.setToggleState (true, juce::dontSendNotification);
            linear.setRange (0.0, 100.0, 1.0);
            linear.setValue (35.0);

            for (juce::Component* c : std::initializer_list<juce::Component*> { &inGain, &range, &drive, &unbound, &mode, &segments,
                                                                                 &phase, &off, &apply, &cancel, &linear })
                addAndMakeVisible (c);

            // After the children are in place: a look and feel set earlier would not reach them,
            // and slider text boxes would keep the default colours.
            setLookAndFeel (&laf);
            // Sizing last triggers resized, which places children that now exist.
            setSize (600, 270);
        }

        // Runs before the members and the base Component are destroyed, so nothing is left
        // pointing at laf.
        ~WidgetGallery() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { drawPanelBox (g, getLocalBounds().toFloat().reduced (2.0f), 12.0f); }

        void resized() override
        {
            // Fixed positions inside the 600 by 270 area: four 110-wide knobs on top, then the
            // choice and segmented rows, toggles and buttons, and the slider at y 228.
            inGain.setBounds (10, 10, 110, 130);
            range.setBounds (120, 10, 110, 130);
            drive.setBounds (230, 10, 110, 130);
            unbound.setBounds (340, 10, 110, 130);
            mode.setBounds (10, 150, 250, 26);
            segments.setBounds (280, 150, 300, 26);
            phase.setBounds (10, 190, 160, 24);
            off.setBounds (180, 190, 160, 24);
            apply.setBounds (350, 188, 110, 28);
            cancel.setBounds (470, 188, 110, 28);
            linear.setBounds (10, 228, 300, 30);
        }

        // Declared first, so it is built before the widgets and destroyed after them.
        TalvikLookAndFeel laf;
        // drive has no initializer here; the constructor gives it a UTF-8 name.
        ui::Knob inGain { "Eingang", {} }, range { "Bereich", {} }, drive, unbound { "Ohne", {} };
        ui::Choice mode;
        ui::Segmented segments;
        juce::ToggleButton phase { "Phase drehen" }, off { utf8 ("Größe – aus") };
        juce::TextButton apply { utf8 ("Übernehmen") }, cancel { utf8 ("Rückgängig") };
        juce::Slider linear { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    };

    //==============================================================================
    // The shared painters side by side, with German texts, umlauts and dashes.
    struct PainterGallery : juce::Component
    {
        // Holds a reference, so the analyser data must outlive the gallery; the fixed size matches
        // the hard-coded rectangles in paint.
        explicit PainterGallery (const ui::AnalyzerData& data) : analyzer (data) { setSize (860, 420); }

        void paint (juce::Graphics& g) override
        {
            drawPanelBackground (g, { 0.0f, 0.0f, 860.0f, 420.0f });
            drawCaptionAndHelp (g, { 20.0f, 14.0f, 380.0f, 110.0f }, utf8 ("Spur-Assistent"),
                                utf8 ("Hört der Spur zu und schlägt Gate, EQ, Kompressor und Sättigung vor – "
                                      "übernehmen oder verwerfen. Größe der Änderung: ±3 dB."));
            drawPanelBox (g, { 420.0f, 14.0f, 420.0f, 110.0f }, 12.0f);
            drawHeader (g, toUpperCaseGerman (utf8 ("Sättigung · Übersicht")), { 434.0f, 22.0f, 300.0f, 16.0f },
                        juce::Justification::centredLeft);
            drawHelpText (g, utf8 ("Kursiv: Höhen, Tiefen – Mitten."), { 434.0f, 44.0f, 390.0f, 60.0f });

            drawLevelBar (g, { 40.0f, 170.0f, 18.0f, 200.0f }, -20.0f, -80.0f, "GATE");
            drawLevelBar (g, { 100.0f, 170.0f, 18.0f, 200.0f }, -6.0f, -24.0f, "GR");
            drawLevelBar (g, { 160.0f, 170.0f, 18.0f, 200.0f }, 4.5f, 12.0f, "GAIN");
            drawLevelBar (g, { 220.0f, 170.0f, 18.0f, 200.0f }, -130.0f, 12.0f, "LEER");

            // Same curve function as the panel graph, so both pictures show the same shape.
            drawTransferCurve (g, { 300.0f, 160.0f, 200.0f, 200.0f }, softKnee, -12.0f, -24.0f);

            const FrequencyPlot plot { { 530.0f, 150.0f, 310.0f, 220.0f }, 20.0, 20000.0 };
            drawFrequencyGrid (g, plot);
            // The two calls differ only in the flag and colours, so both analyser views share one
            // grid.
            drawSpectrum (g, plot, analyzer, false, palette::sky.withAlpha (0.35f), palette::sky, 0.0f, 90.0f);
            drawSpectrum (g, plot, analyzer, true, palette::accent.withAlpha (0.5f), palette::gold, 0.0f, 90.0f);
        }

        const ui::AnalyzerData& analyzer;
    };

    //==============================================================================
    // A knob panel as the module panels build it: two knobs, extra controls, a graph.
    struct SaturationLikePanel : KnobPanel
    {
        SaturationLikePanel (MorvProcessor& p, ui::AnalyzerData& a)
            : KnobPanel (p, a, utf8 ("Sättigung"),
                         { { "sat_drive", "Drive", "" }, { "sat_mix", "Mix", "" } }),
              mode (utf8 ("Art"), {}),
              segments (*p.parameters.getParameter ("analyzer"), {})
        {
            // Set in the constructor, before the test gives the panel its size.
            extraWidth = 380;
            mode.attach (p.parameters, "sat_mode");
            addAndMakeVisible (mode);
            addAndMakeVisible (segments);

            // Captures this to reach analyzerData from the KnobPanel base, so the painter must not
            // outlive the panel.
            graph.painter = [this] (juce::Graphics& g, juce::Rectangle<float> area)
            {
                // The left 300 pixels, inset 40 by 20, hold the transfer curve; the rest, inset
                // 20, holds the spectrum.
                drawTransferCurve (g, area.removeFromLeft (300.0f).reduced (40.0f, 20.0f), softKnee, -6.0f, -24.0f);
                const FrequencyPlot plot { area.reduced (20.0f, 20.0f), 20.0, 20000.0 };
                drawFrequencyGrid (g, plot);
                drawSpectrum (g, plot, analyzerData, false, palette::sky.withAlpha (0.35f), palette::sky, 0.0f, 90.0f);
            };
        }

        void layoutExtra (juce::Rectangle<int> area) override
        {
            // Stacks the two controls, 28 pixels high each, with a 12-pixel gap.
            mode.setBounds (area.removeFromTop (28));
            area.removeFromTop (12);
            segments.setBounds (area.removeFromTop (28));
        }

        ui::Choice mode;
        ui::Segmented segments;
    };

    struct ScreenshotFixture : ::testing::Test
    {
        MorvProcessor processor;
        // Declared after processor, so it is built from a fully constructed processor.
        ui::AnalyzerData analyzer { processor };
    };
}

//==============================================================================
TEST_F (ScreenshotFixture, Widgets)
{
    // Set before the gallery is built, so the attached in_gain knob shows 6 from the start.
    setPlain (processor, "in_gain", 6.0f);
    WidgetGallery gallery (processor);
    EXPECT_TRUE (screenshots::matchesReference (screenshots::render (gallery), "widgets"));
}

TEST_F (ScreenshotFixture, Painters)
{
    feedAnalyser (processor, analyzer);
    PainterGallery gallery (analyzer);
    EXPECT_TRUE (screenshots::matchesReference (screenshots::render (gallery), "painters"));
}

TEST_F (ScreenshotFixture, KnobPanel)
{
    feedAnalyser (processor, analyzer);
    TalvikLookAndFeel laf;
    SaturationLikePanel panel (processor, analyzer);
    panel.setLookAndFeel (&laf);
    panel.setSize (856, 574);
    // The picture is taken first so the look and feel can be cleared before the comparison.
    const auto picture = screenshots::render (panel);
    panel.setLookAndFeel (nullptr);
    EXPECT_TRUE (screenshots::matchesReference (picture, "knob_panel"));
}

//==============================================================================
TEST (ScreenshotHarness, NoticesVisibleChangesButNotTinyOnes)
{
    // Each call builds its own label and look and feel, so equal texts should give identical
    // images.
    auto picture = [] (const char* text)
    {
        TalvikLookAndFeel laf;
        juce::Label label ({}, utf8 (text));
        label.setLookAndFeel (&laf);
        label.setSize (160, 24);
        auto image = screenshots::render (label);
        label.setLookAndFeel (nullptr);
        return image;
    };

    const auto reference = picture ("Sättigung");
    EXPECT_EQ (screenshots::compare (reference, picture ("Sättigung")).differingPixels, 0);

    // Anti-aliasing noise: a few channel steps on every pixel.
    auto noisy = reference.createCopy();
    for (int y = 0; y < noisy.getHeight(); ++y)
        for (int x = 0; x < noisy.getWidth(); ++x)
        {
            const auto c = noisy.getPixelAt (x, y);
            // Adds 12 to blue, capped at 255; 12 is under the default limit of 24, so no pixel
            // counts as differing.
            noisy.setPixelAt (x, y, juce::Colour (c.getRed(), c.getGreen(), (juce::uint8) juce::jmin (255, c.getBlue() + 12), c.getAlpha()));
        }
    EXPECT_TRUE (screenshots::isAcceptable (screenshots::compare (reference, noisy)));

    // Losing an umlaut's dots, or a letter, is a change the user sees.
    EXPECT_FALSE (screenshots::isAcceptable (screenshots::compare (reference, picture ("Sattigung"))));
    EXPECT_FALSE (screenshots::isAcceptable (screenshots::compare (reference, picture ("SÄTTIGUNG"))));
    // 100 wide against the 160-wide label, so it fails on size before any pixel is compared.
    EXPECT_FALSE (screenshots::compare (reference, juce::Image (juce::Image::ARGB, 100, 24, true)).sameSize);

    // A large picture tolerates a handful of stray pixels, not a visible patch.
    juce::Image large (juce::Image::ARGB, 400, 300, true);
    auto stray = large.createCopy();
    // Five pixels, from (0,0) to (28,44), against the 12 allowed in 120000.
    for (int i = 0; i < 5; ++i)
        stray.setPixelAt (7 * i, 11 * i, juce::Colours::red);
    EXPECT_TRUE (screenshots::isAcceptable (screenshots::compare (large, stray)));
    // The 10 by 10 patch adds 100 pixels, making 105 in all, far over 12.
    juce::Graphics (stray).fillRect (100, 100, 10, 10);
    EXPECT_FALSE (screenshots::isAcceptable (screenshots::compare (large, stray)));
}
