#pragma once

#include "editor/CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>

class MorvProcessor;

namespace ui
{
    // The row of eight module cells under the header, in module order. Each cell shows the
    // module's name and a short live state; a click shows the module's panel, and the first six
    // cells carry a power switch that turns their module on and off.
    class ModuleStrip : public juce::Component,
                        public juce::SettableTooltipClient
    {
    public:
        explicit ModuleStrip (MorvProcessor* processorToShow);

        // Called with the index of a clicked cell.
        std::function<void (int)> onSelect;

        // Called every editor tick: repaints the cells whose switch or state text changed. Returns
        // whether any did.
        bool refresh();

        // The cell's short state text; empty while the module is off.
        juce::String moduleSummary (int module) const;

        int getSelectedCell() const noexcept { return selectedCell; }
        // Highlights a cell (without calling onSelect) and repaints.
        void setSelectedCell (int cell);

        // Geometry of cell i, its power box and the box's hit area (5 px larger on every side).
        juce::Rectangle<float> cellBounds (int cell) const;
        juce::Rectangle<float> powerBox (int cell) const;
        juce::Rectangle<float> powerHitArea (int cell) const;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        float cellWidth() const;
        juce::String tooltipAt (juce::Point<float> position) const;

        MorvProcessor* processor;
        // The two readings that are plain parameter values, looked up once rather than by name per tick.
        const std::atomic<float>* satDrive = nullptr;
        const std::atomic<float>* outGain = nullptr;
        int selectedCell = 1;
        // What a cell's state text shows, as a number (offReading while the module is off), and the
        // text for it.
        static constexpr float offReading = -1.0e30f, noTargetReading = 1.0e30f;
        float moduleReading (int module) const;
        static juce::String summaryText (int module, float reading);

        // Per cell: the switch and the state text at the last refresh, and the reading they were
        // made from (which tells the switch as well).
        std::array<juce::String, 8> cellStates;
        std::array<float, 8> cellReadings {};
        bool refreshed = false;
        // The cells without their state texts: they change only with the switches and the selection.
        CachedLayer cells;

        void paintCells (juce::Graphics& g) const;
        float textX (int cell) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleStrip)
    };
}
