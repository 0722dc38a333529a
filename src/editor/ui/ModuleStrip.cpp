/*
 * Draws the strip of module cells, each with the module's name, a live state text and, for the
 * first kNumSwitchedModules cells, a power switch. moduleReading turns one module's meter,
 * parameter or count into a single float, with offReading while the module is off. summaryText
 * turns that float into the short German state text. The editor's tick calls refresh, which
 * compares each reading bit for bit and then its text, and repaints only the cells that changed.
 * paint draws the backgrounds, names and switches through the cached layer, keyed by the switches
 * and the selection, and then draws only the state texts that lie inside the clip region. A click
 * either flips a module's switch or selects the cell and reports it through onSelect.
 */
#include "editor/ui/ModuleStrip.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <algorithm>
#include <cstring>

namespace ui
{
    namespace
    {
        // Space between neighbouring cells in pixels. cellWidth subtracts seven of these gaps, one
        // between each pair of the eight cells.
        constexpr float gap = 8.0f;
        // Corner radius used for the cell fill, the outline and nothing else.
        constexpr float corner = 9.0f;
    }

    // The raw parameter pointers are fetched only when there is a processor. Without one they stay
    // null, and moduleReading falls back to 0 for the Sat and Output cells.
    ModuleStrip::ModuleStrip (MorvProcessor* processorToShow) : processor (processorToShow)
    {
        if (processor != nullptr)
        {
            satDrive = processor->parameters.getRawParameterValue ("sat_drive");
            outGain = processor->parameters.getRawParameterValue ("out_gain");
        }
    }

    float ModuleStrip::moduleReading (int module) const
    {
        // No processor, an index outside 0..numModuleKinds-1 and a switched-off module all give
        // offReading. summaryText turns that reading into empty text.
        if (processor == nullptr || module < 0 || module >= numModuleKinds || ! processor->isModuleOn (module))
            return offReading;

        switch (module)
        {
            case moduleGate:
                // The gate counts as closed (1) once its published gain drops below -1 dB and as
                // open (0) otherwise. For example, -6 dB gives 1 ("zu") and 0 dB gives 0
                // ("offen").
                return readPublished (processor->gateGainDb, 0.0f) < -1.0f ? 1.0f : 0.0f;

            case moduleEq:
            {
                // Counts the bands in use and returns the count as a float. Three used bands read
                // 3.0, which shows as "3 Bänder".
                int used = 0;
                for (int band = 0; band < kNumEqBands; ++band)
                    if (processor->isBandUsed (band))
                        ++used;

                return (float) used;
            }

            case moduleComp:
                return readPublished (processor->compGainReductionDb, 0.0f);

            case moduleTrans:
                return readPublished (processor->transientGainDb, 0.0f);

            case moduleSat:
                // Saturation shows its drive parameter directly rather than a meter.
                return satDrive != nullptr ? satDrive->load() : 0.0f;

            case moduleUnmask:
            {
                // A negative target slot means no target. That case returns noTargetReading, which
                // is kept apart from offReading so the cell can say "kein Ziel" instead of going
                // blank.
                if (processor->targetSlotIndex.load() < 0)
                    return noTargetReading;

                // Starts at 0 and keeps the lowest band reduction, so only cuts show. Reductions
                // of -1.5, -4.2 and 0 dB read as -4.2.
                float deepest = 0.0f;
                for (const auto& reduction : processor->unmaskReductionDb)
                    deepest = std::min (deepest, readPublished (reduction, 0.0f));

                return deepest;
            }

            case moduleOutput:
                return outGain != nullptr ? outGain->load() : 0.0f;

            case moduleMix:
                // The Mix cell counts registered instances rather than reading a processor meter.
                return (float) InstanceRegistry::getInstance().getNumInstances();

            // Any kind without a case of its own reads as off.
            default:
                return offReading;
        }
    }

    juce::String ModuleStrip::summaryText (int module, float reading)
    {
        // An exact comparison works here because offReading is only ever produced as the constant
        // itself.
        if (reading == offReading)
            return {};

        switch (module)
        {
            case moduleGate:
                return reading > 0.0f ? "zu" : "offen";

            case moduleEq:
            {
                const int used = (int) reading;
                // Exactly one band takes the singular form. Zero and several bands take the
                // plural, for example "0 Bänder". The umlaut goes through textFromUtf8.
                return used == 1 ? juce::String ("1 Band") : juce::String (used) + textFromUtf8 (" Bänder");
            }

            case moduleComp:
            case moduleTrans:
                // Compressor reduction and transient gain are both shown in dB with one decimal.
                return formatDecibels (reading, 1);

            case moduleSat:
                // Drive is shown without decimals.
                return formatDecibels (reading, 0);

            case moduleUnmask:
                // noTargetReading is likewise only ever the constant itself, so == picks it out.
                return reading == noTargetReading ? juce::String ("kein Ziel") : formatDecibels (reading, 1);

            case moduleOutput:
                return formatDecibels (reading, 1);

            case moduleMix:
            {
                const int instances = (int) reading;
                // One instance gives "1 Spur", and every other count gives "Spuren".
                return juce::String (instances) + (instances == 1 ? " Spur" : " Spuren");
            }

            default:
                return {};
        }
    }

    juce::String ModuleStrip::moduleSummary (int module) const
    {
        return summaryText (module, moduleReading (module));
    }

    // The first call (refreshed false) builds every cell's text and then repaints the whole strip
    // once. Later calls skip a cell when its reading is unchanged, or when its reading changed but
    // the built text is the same.
    bool ModuleStrip::refresh()
    {
        bool changed = false;

        for (int module = 0; module < numModuleKinds; ++module)
        {
            // The texts are built only when the readings they show moved (bit for bit): a tick
            // with nothing new builds none.
            const float reading = moduleReading (module);
            auto& shownReading = cellReadings[(size_t) module];

            // memcmp compares bits rather than values. A NaN reading therefore counts as unchanged
            // from an identical NaN, whereas == would call it changed on every tick.
            if (refreshed && std::memcmp (&shownReading, &reading, sizeof (float)) == 0)
                continue;

            shownReading = reading;
            // The leading "1" or "0" records whether the module is on, so switching it changes the
            // state even when both sides would have empty summaries.
            auto state = (reading != offReading ? "1" : "0") + summaryText (module, reading);
            auto& shown = cellStates[(size_t) module];

            // A reading that moves but rounds to the same text, such as a dB value that only
            // changes below one decimal, still costs no repaint.
            if (refreshed && state == shown)
                continue;

            // Moving the new text in also keeps it for the next tick's comparison.
            shown = std::move (state);
            changed = true;

            // With audio running, a few state texts move on every tick: only their cells repaint.
            if (refreshed)
                repaint (cellBounds (module).getSmallestIntegerContainer().expanded (1));
        }

        // On the first refresh every cell has changed, so one full repaint replaces eight cell
        // repaints, and changed comes back true.
        if (! refreshed)
        {
            refreshed = true;
            repaint();
        }

        return changed;
    }

    void ModuleStrip::setSelectedCell (int cell)
    {
        // Unlike a click, this never calls onSelect.
        selectedCell = cell;
        repaint();
    }

    float ModuleStrip::cellWidth() const
    {
        // Splits the width into eight cells after seven gaps, since 0.125 is one eighth. An 800 px
        // strip gives (800 - 56) / 8 = 93 px per cell.
        return ((float) getWidth() - 7.0f * gap) * 0.125f;
    }

    juce::Rectangle<float> ModuleStrip::cellBounds (int cell) const
    {
        const float width = cellWidth();
        // Cell i starts at i × (width + gap) and spans the full height.
        return { (float) cell * (width + gap), 0.0f, width, (float) getHeight() };
    }

    juce::Rectangle<float> ModuleStrip::powerBox (int cell) const
    {
        // A 16 × 16 box placed 9 px in from the cell's left edge and centred vertically. At a
        // height of 50 px its top sits at y 17.
        return { (float) cell * (cellWidth() + gap) + 9.0f, (float) getHeight() * 0.5f - 8.0f, 16.0f, 16.0f };
    }

    juce::Rectangle<float> ModuleStrip::powerHitArea (int cell) const
    {
        // Adding 5 px on each side makes a 26 × 26 target. It still starts 4 px inside the cell.
        return powerBox (cell).expanded (5.0f);
    }

    void ModuleStrip::mouseDown (const juce::MouseEvent& event)
    {
        const auto position = event.position;

        // The power hit area lies inside the cell, so it is tested before the cell bounds.
        // Otherwise a click on the switch would only select the cell.
        for (int cell = 0; cell < numModuleKinds; ++cell)
        {
            if (cell < kNumSwitchedModules && powerHitArea (cell).contains (position))
            {
                if (processor != nullptr)
                    processor->setParameterValue (moduleSwitchId (cell), processor->isModuleOn (cell) ? 0.0f : 1.0f);

                repaint();
                return;
            }

            if (cellBounds (cell).contains (position))
            {
                // Sets the selection directly and then reports it. A click on a gap matches no
                // cell and does nothing.
                selectedCell = cell;
                repaint();

                if (onSelect)
                    onSelect (cell);

                return;
            }
        }
    }

    juce::String ModuleStrip::tooltipAt (juce::Point<float> position) const
    {
        juce::String tip;

        // Cells never overlap, so at most one matches. Over a gap the empty text clears the
        // tooltip.
        for (int cell = 0; cell < numModuleKinds; ++cell)
        {
            if (! cellBounds (cell).contains (position))
                continue;

            // For switched cells the text depends on whether the pointer is over the power area.
            // The Output cell and the remaining cells have fixed texts.
            if (cell < kNumSwitchedModules)
                tip = moduleDisplayName (cell)
                      + (powerHitArea (cell).contains (position) ? " ein- oder ausschalten" : " zeigen");
            else if (cell == moduleOutput)
                tip = moduleDisplayName (cell) + " zeigen";
            else
                tip = "Alle Morvane im Projekt und der Mix-Assistent";
        }

        return tip;
    }

    void ModuleStrip::mouseMove (const juce::MouseEvent& event)
    {
        setTooltip (tooltipAt (event.position));
    }

    float ModuleStrip::textX (int cell) const
    {
        const float x = (float) cell * (cellWidth() + gap);
        // Switched cells start their text 31 px in so it clears the power box, which spans 9 to 25
        // px. Other cells start at 12 px.
        return cell < kNumSwitchedModules ? x + 31.0f : x + 12.0f;
    }

    void ModuleStrip::paint (juce::Graphics& g)
    {
        // The key holds exactly what the cached cells depend on besides size: one digit per switch
        // and then the selection, for example "11010011|1".
        juce::String key;
        for (int cell = 0; cell < numModuleKinds; ++cell)
            key << (processor != nullptr && processor->isModuleOn (cell) ? "1" : "0");
        key << "|" << selectedCell;

        cells.draw (g, getLocalBounds(), key.toStdString(), [this] (juce::Graphics& lg) { paintCells (lg); });

        const float width = cellWidth();
        g.setFont (uiFont (11.0f));

        for (int cell = 0; cell < numModuleKinds; ++cell)
        {
            const float x = (float) cell * (width + gap);
            const float left = textX (cell);
            // The state row sits under the name row, 24 px from the top and 18 px tall, and ends 6
            // px before the cell's right edge.
            const juce::Rectangle<float> textArea (left, 24.0f, x + width - left - 6.0f, 18.0f);

            // refresh repaints single cells, so texts outside the clip are skipped rather than
            // drawn and then discarded.
            if (! g.clipRegionIntersects (textArea.getSmallestIntegerContainer()))
                continue;

            const bool on = processor != nullptr && processor->isModuleOn (cell);
            g.setColour (cell == moduleMix ? palette::gold : palette::sky.withAlpha ((juce::uint8) 0xd9));
            // A module that is off shows "aus" in place of its empty summary.
            g.drawText (on ? moduleSummary (cell) : juce::String ("aus"), textArea, juce::Justification::centredLeft, true);
        }
    }

    void ModuleStrip::paintCells (juce::Graphics& g) const
    {
        const float width = cellWidth();
        const float height = (float) getHeight();

        for (int cell = 0; cell < numModuleKinds; ++cell)
        {
            const float x = (float) cell * (width + gap);
            const bool on = processor != nullptr && processor->isModuleOn (cell);
            const bool selected = cell == selectedCell;
            const bool mixCell = cell == moduleMix;

            // Vertical gradient from navy at the top, brighter for the selected cell, to dark at
            // the bottom.
            g.setGradientFill (juce::ColourGradient::vertical (selected ? palette::navy.brighter (0.2f) : palette::navy, 0.0f,
                                                               palette::dark, height));
            g.fillRoundedRectangle ({ x, 0.0f, width, height }, corner);

            g.setColour (selected ? palette::accent : mixCell ? palette::orange.withAlpha (0.7f) : palette::grid);
            // The outline is inset by half a pixel so the stroke straddles pixel centres. The max
            // keeps the size non-negative in a component smaller than one pixel.
            g.drawRoundedRectangle ({ x + 0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f) },
                                    corner, selected ? 1.6f : 1.0f);

            if (selected)
            {
                g.setGradientFill (juce::ColourGradient::horizontal (palette::gold, x, palette::orange, x + width));
                // Only the selected cell gets this gold-to-orange bar, inset 10 px from each side
                // and ending 1 px above the bottom.
                g.fillRoundedRectangle ({ x + 10.0f, height - 3.5f, width - 20.0f, 2.5f }, 1.25f);
            }

            if (cell < kNumSwitchedModules)
            {
                const auto box = powerBox (cell);
                // A 12 px dot centred in the 16 px power box.
                const juce::Rectangle<float> dot { box.getX() + 2.0f, box.getY() + 2.0f, 12.0f, 12.0f };

                g.setColour (on ? palette::gold : palette::dark);
                g.fillEllipse (dot);
                g.setColour (on ? palette::orange : palette::outline);
                g.drawEllipse (dot, 1.2f);

                if (on)
                {
                    g.setColour (palette::gold.withAlpha ((juce::uint8) 0x40));
                    // When the module is on, a faint gold ring also circles the whole box.
                    g.drawEllipse (box, 2.0f);
                }
            }

            const float left = textX (cell);
            g.setColour (on ? palette::white : palette::muted);
            g.setFont (uiFont (13.0f, juce::Font::bold));
            // The name row sits 7 px from the top, bold, and is dimmed while the module is off.
            g.drawText (moduleDisplayName (cell), juce::Rectangle<float> (left, 7.0f, x + width - left - 6.0f, 18.0f),
                        juce::Justification::centredLeft, true);
        }
    }
}
