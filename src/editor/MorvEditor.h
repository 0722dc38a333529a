#pragma once

#include "editor/CachedLayer.h"
#include "editor/RoleInputsWatch.h"
#include "editor/TalvikLookAndFeel.h"
#include "editor/panels/ModulePanel.h"
#include "editor/panels/TrackAssistantOverlay.h"
#include "editor/ui/AnalyzerData.h"
#include "editor/ui/MeterPanel.h"
#include "editor/ui/ModuleStrip.h"
#include "editor/ui/ParameterWidgets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

class MorvProcessor;

// The plug-in window of one instance: header, module strip, one module panel, the meter column
// and, on demand, the track-assistant overlay. Everything lives on one 1100 × 760 canvas that the
// window scales as a whole, and one 33 ms timer drives every periodic update.
class MorvEditor : public juce::AudioProcessorEditor,
                   public juce::Timer
{
public:
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 760;
    static constexpr int timerIntervalMs = 33;

    explicit MorvEditor (MorvProcessor& processorToEdit);
    ~MorvEditor() override;

    // Shows the panel of a module (clamped to 0..7), remembers it in the processor and hides the
    // overlay.
    void selectModule (int index);
    int getSelectedModule() const noexcept { return selectedModule; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // The design canvas: it draws the header and holds every visible child. The header and the
    // background never change, but the meters and graphs on top repaint many times a second: they
    // are drawn once into an image at the window's pixel scale and copied from there.
    struct Content : juce::Component
    {
        Content();
        void paint (juce::Graphics&) override;
        void paintBackdrop (juce::Graphics&);

        std::unique_ptr<juce::Drawable> badge;
        CachedLayer backdrop;
    };

    // One tick of the timer; public so that tests can step it.
    void timerCallback() override;

    Content& getContent() noexcept { return content; }
    ui::ModuleStrip& getModuleStrip() noexcept { return moduleStrip; }
    ui::MeterPanel& getMeterPanel() noexcept { return meterPanel; }
    ModulePanel& getPanel (int index) noexcept { return *panels[(size_t) juce::jlimit (0, 7, index)]; }
    TrackAssistantOverlay& getOverlay() noexcept { return overlay; }
    juce::TextButton& getMixButton() noexcept { return mixButton; }
    juce::TextButton& getTrackButton() noexcept { return trackButton; }
    juce::HyperlinkButton& getLogoLink() noexcept { return logoLink; }
    juce::Label& getAnalyzerLabel() noexcept { return analyzerLabel; }
    ui::Segmented& getAnalyzerSelector() noexcept { return *analyzerSelector; }

private:
    void toggleOverlay();
    void hideOverlay();
    void updateOverlay();
    void updateButtonCaptions();

    MorvProcessor& processor;
    TalvikLookAndFeel lookAndFeel;
    Content content;
    juce::TooltipWindow tooltipWindow { this, 600 };
    juce::HyperlinkButton logoLink;
    ui::AnalyzerData analyzerData;
    ui::ModuleStrip moduleStrip;
    ui::MeterPanel meterPanel;
    std::array<std::unique_ptr<ModulePanel>, 8> panels;
    juce::TextButton mixButton, trackButton;
    TrackAssistantOverlay overlay;
    // What the open page's proposal follows besides the capture: looked at each tick, the role
    // worked out only when its inputs moved.
    RoleInputsWatch overlayRoleInputs { processor };
    const std::atomic<float>* intensityRaw = nullptr;
    juce::Label analyzerLabel;
    std::unique_ptr<ui::Segmented> analyzerSelector;
    int selectedModule = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvEditor)
};
