#include <gtest/gtest.h>

#include "RegistryTestSupport.h"
#include "ScreenshotHarness.h"
#include "editor/MorvEditor.h"
#include "editor/UiHelpers.h"
#include "editor/panels/DynamicsPanels.h"
#include "editor/panels/EqPanel.h"
#include "processor/MorvProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <functional>

// The editor keeps settled parts of its pictures (grids, scales, captions, curves) as images and
// repaints only what moved. These tests change what such a part shows and check that the picture
// follows: the open editor's picture must be the one a freshly opened editor paints.
namespace
{
    constexpr int meterColumn = -1;

    juce::Component& partOf (MorvEditor& editor, int page)
    {
        return page == meterColumn ? (juce::Component&) editor.getMeterPanel() : editor.getPanel (page);
    }

    juce::Image picture (MorvEditor& editor, int page, float scale)
    {
        auto& part = partOf (editor, page);
        return part.createComponentSnapshot (part.getLocalBounds(), true, scale);
    }

    struct EditorRepaintTest : ::testing::Test
    {
        EditorRepaintTest()
        {
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            for (const char* module : { "gate_on", "eq_on", "comp_on", "trans_on", "sat_on" })
                processor.setParameterValue (module, 1.0f);

            for (int band = 0; band < 3; ++band)
            {
                processor.setParameterValue (eqBandParamId (band, "used"), 1.0f);
                processor.setParameterValue (eqBandParamId (band, "on"), 1.0f);
                processor.setParameterValue (eqBandParamId (band, "freq"), 100.0f * (float) (band * 4 + 1));
                processor.setParameterValue (eqBandParamId (band, "gain"), 4.0f);
            }
        }

        MorvProcessor processor;
    };
}

TEST_F (EditorRepaintTest, EverySettingThatChangesAPictureReachesIt)
{
    struct Case
    {
        const char* what;
        int page;
        std::function<void (MorvProcessor&)> change;
    };

    auto set = [] (juce::String id, float value) { return [=] (MorvProcessor& p) { p.setParameterValue (id, value); }; };
    auto band = [&set] (int b, const char* field, float value) { return set (eqBandParamId (b, field), value); };

    const Case cases[] = {
        { "gate threshold", moduleGate, set ("gate_thresh", -20.0f) },
        { "gate range", moduleGate, set ("gate_range", 12.0f) },
        { "compressor ratio", moduleComp, set ("comp_ratio", 8.0f) },
        { "compressor make-up", moduleComp, set ("comp_makeup", 6.0f) },
        { "transient sustain", moduleTrans, set ("trans_sustain", 60.0f) },
        { "saturation mode", moduleSat, set ("sat_mode", 3.0f) },
        { "saturation drive", moduleSat, set ("sat_drive", 24.0f) },
        { "unmask range", moduleUnmask, set ("unmask_low", 400.0f) },
        { "unmask switch", moduleUnmask, set ("unmask_on", 1.0f) },
        { "pan", moduleOutput, set ("pan", 60.0f) },
        { "width", moduleOutput, set ("width", 180.0f) },
        { "track name on the output page", moduleOutput, [] (MorvProcessor& p) { p.updateTrackProperties ({ "Bass", {} }); } },
        { "EQ band frequency", moduleEq, band (1, "freq", 2500.0f) },
        { "EQ band gain", moduleEq, band (1, "gain", -9.0f) },
        { "EQ band Q", moduleEq, band (1, "q", 4.0f) },
        { "EQ band type", moduleEq, band (2, "type", (float) eqHighShelf) },
        { "EQ band switch", moduleEq, band (2, "on", 0.0f) },
        { "EQ band in use", moduleEq, band (2, "used", 0.0f) },
        { "EQ dynamic gain", moduleEq, [] (MorvProcessor& p) { p.eqDynamicGainDb[0] = -5.0f; } },
        { "EQ scale", moduleEq, set ("eq_scale", 0.0f) },
        { "track name in the meter column", meterColumn, [] (MorvProcessor& p) { p.updateTrackProperties ({ "Bass", {} }); } },
        { "track colour", meterColumn, [] (MorvProcessor& p) { p.updateTrackProperties ({ "Kanal", juce::Colours::red }); } },
        // The automatic role of a name without a rule is guessed from what the mix listening heard.
        { "role guessed from the mix capture", meterColumn, [] (MorvProcessor& p)
          {
              p.mixCapture.loudness = -20.0f;
              p.mixCapture.seconds = 40.0f;
              for (size_t i = 0; i < p.mixCapture.bandLevels.size(); ++i)
                  p.mixCapture.bandLevels[i] = i < 8 ? -20.0f : -40.0f;
              belongsToCurrentRun (p);
          } },
        { "role", meterColumn, set ("role", 9.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvProcessor& p = processor;
        MorvEditor editor (p);
        editor.selectModule (c.page == meterColumn ? moduleGate : c.page);
        editor.timerCallback();
        const auto before = picture (editor, c.page, 1.0f);

        c.change (p);
        editor.timerCallback();
        const auto after = picture (editor, c.page, 1.0f);
        EXPECT_GT (screenshots::compare (before, after, { 0, 0.0 }).differingPixels, 0);

        MorvEditor fresh (p);
        fresh.selectModule (c.page == meterColumn ? moduleGate : c.page);
        fresh.timerCallback();
        EXPECT_EQ (screenshots::compare (picture (fresh, c.page, 1.0f), after, { 0, 0.0 }).differingPixels, 0);

        // The same part at another pixel scale is drawn anew, not stretched.
        EXPECT_EQ (screenshots::compare (picture (fresh, c.page, 2.0f), picture (editor, c.page, 2.0f), { 0, 0.0 }).differingPixels, 0);

        // Undo the change for the next case (a fresh processor per case would cost a registry slot each).
        p.updateTrackProperties ({ "Kanal", {} });
    }
}

// The kept pictures (copied in bands, the EQ display opaque with its corners taken from the editor's
// backdrop) must look as the same window drawn straight through, on every page. Sound plays so
// that the spectra, meters and readings show.
TEST_F (EditorRepaintTest, KeptPicturesLookAsDrawnDirectly)
{
    // A renderer of another type: the editor draws every part directly into it.
    struct DirectRenderer : juce::LowLevelGraphicsSoftwareRenderer
    {
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    };

    processor.prepareToPlay (48000.0, 4800);
    juce::AudioBuffer<float> buffer (2, 4800);
    juce::MidiBuffer midi;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, 0.5f * (float) std::sin (0.05 * i) + 0.3f * (float) std::sin (0.9 * i));

    MorvEditor editor (processor);

    for (int page = 0; page <= numModuleKinds; ++page)
    {
        SCOPED_TRACE (page);
        if (page < numModuleKinds)
            editor.selectModule (page);
        else
            editor.getTrackButton().onClick();
        processor.processBlock (buffer, midi);
        editor.timerCallback();

        for (float scale : { 1.0f, 1.5f }) // at the design size, and in a window resized to 1650 px
        {
            const int w = juce::roundToInt ((float) editor.getWidth() * scale);
            const int h = juce::roundToInt ((float) editor.getHeight() * scale);
            juce::Image kept (juce::Image::ARGB, w, h, true);
            juce::Image direct (juce::Image::ARGB, w, h, true);

            for (int pass = 0; pass < 2; ++pass) // the second paint copies what the first one kept
            {
                juce::Graphics g (kept);
                g.addTransform (juce::AffineTransform::scale (scale));
                editor.paintEntireComponent (g, true);
            }

            {
                // Drawn directly, the EQ display is also not opaque: the window paints what lies under it.
                auto& display = dynamic_cast<EqPanel&> (editor.getPanel (moduleEq)).display;
                display.setOpaque (false);
                DirectRenderer renderer (direct);
                juce::Graphics g (renderer);
                g.addTransform (juce::AffineTransform::scale (scale));
                editor.paintEntireComponent (g, true);
                display.setOpaque (true);
            }

            const auto difference = screenshots::compare (direct, kept);
            EXPECT_TRUE (screenshots::isAcceptable (difference))
                << "scale " << scale << ": " << difference.differingPixels << " pixels differ, by up to "
                << difference.largestChannelDifference;
        }
    }
}

TEST_F (EditorRepaintTest, PanelUnderTheTrackAssistantRestsAndCatchesUpWhenItCloses)
{
    MorvEditor editor (processor);
    editor.selectModule (moduleTrans);
    auto& panel = dynamic_cast<TransientPanel&> (editor.getPanel (moduleTrans));

    editor.getTrackButton().onClick();
    ASSERT_TRUE (editor.getOverlay().isVisible());
    EXPECT_TRUE (isCoveredBySibling (panel));
    EXPECT_FALSE (isCoveredBySibling (editor.getMeterPanel()));

    processor.setParameterValue ("trans_attack", 75.0f);
    editor.timerCallback();
    EXPECT_NE (panel.getExampleAttack(), 75.0f) << "the covered panel ticked";

    editor.getOverlay().closeButton.onClick();
    EXPECT_FALSE (editor.getOverlay().isVisible());
    EXPECT_FALSE (isCoveredBySibling (panel));
    EXPECT_EQ (panel.getExampleAttack(), 75.0f) << "the panel shows stale data after the page closed";
}
