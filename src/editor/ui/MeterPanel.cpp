/*
 * Draws the track column beside the module panels and moves its meters once per editor tick.
 * updateLevels takes the peaks the audio thread published, runs the bars' fall and the peaks'
 * hold, and reads the short-term loudness. It then decides what to repaint by comparing with the
 * shown copies. paint draws the settled layer and puts the live bars and figure on top. yForGain
 * is the one scale shared by the bars, the peak marks, the gradient and the tick lines, so the
 * metersArea set in resized must be in place before any of them run.
 */
#include "editor/ui/MeterPanel.h"
#include "assistants/TrackRoles.h"
#include "editor/CachedLayer.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "processor/DecimalText.h"
#include "processor/MorvProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui
{
    namespace
    {
        const juce::Colour meterRed { 0xffff4a3a };

        // The scale spans 51 dB; at the 206-pixel meters height set in resized, that is about 4 px
        // per dB.
        constexpr float scaleBottomDb = -48.0f;
        constexpr float scaleTopDb = 3.0f;
        // Example: at 0.86 per tick, a bar at gain 1.0 reads about 0.22 after ten ticks.
        constexpr float levelFall = 0.86f; // per tick, once the signal is below the bar
        constexpr float peakFall = 0.93f;  // per tick, once the hold is over
    }

    MeterPanel::MeterPanel (MorvProcessor& processorToShow)
        : processor (processorToShow),
          inKnob ("Eingang", "Pegel vor dem Kanalzug"),
          outKnob ("Ausgang", "Pegel nach dem Kanalzug (setzt auch der Mix-Assistent)")
    {
        inKnob.attach (processor.parameters, "in_gain");
        outKnob.attach (processor.parameters, "out_gain");
        addAndMakeVisible (inKnob);
        addAndMakeVisible (outKnob);
    }

    void MeterPanel::resized()
    {
        const int w = getWidth();
        // A fixed layout: the knobs sit side by side, the meters box is 206 px tall from y 214 and
        // the loudness box 80 px tall from y 448, both inset 14 px from each side.
        inKnob.setBounds (8, 84, w / 2 - 8, 94);
        outKnob.setBounds (w / 2, 84, w / 2 - 8, 94);
        metersArea = { 14.0f, 214.0f, (float) (w - 28), 206.0f };
        loudnessArea = { 14.0f, 448.0f, (float) (w - 28), 80.0f };
    }

    bool MeterPanel::updateLevels()
    {
        std::atomic<float>* peaks[] = { &processor.inputPeakDb, &processor.outputPeakDb };

        for (size_t k = 0; k < 2; ++k)
        {
            // The exchange hands the audio thread a fresh floor for its next maximum. A reading that is
            // no number counts as none; a finite one is kept to a range whose gain stays finite.
            const float db = juce::jlimit (-120.0f, 120.0f, finiteOr (peaks[k]->exchange (-120.0f), -120.0f));
            // Below -100 dB a reading counts as silence, and gain 0 sits at the bottom of the
            // scale; -6 dB gives a gain of about 0.501.
            const float gain = db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;

            // A higher gain lifts the bar at once; otherwise the bar falls by levelFall each tick.
            barLevels[k] = gain > barLevels[k] ? gain : barLevels[k] * levelFall;

            // A peak at or above the held one restarts the hold. A held peak then stays for 50
            // ticks and shrinks by peakFall from the 51st tick on, once the counter drops below
            // zero.
            if (gain >= barPeaks[k])
            {
                barPeaks[k] = gain;
                holdTicks[k] = peakHoldTicks;
            }
            else if (--holdTicks[k] < 0)
            {
                barPeaks[k] *= peakFall;
            }
        }

        loudness = readPublished (processor.shortTermLufs, -120.0f);

        // Only the bars (with their peak marks) and the loudness figure move from tick to tick, and
        // each is repainted only when what it shows moved. The numbers are compared first (bit for
        // bit), so a tick where nothing moved builds no text.
        std::array<std::array<float, 3>, 2> bars;
        for (size_t k = 0; k < 2; ++k)
            bars[k] = { yForGain (barLevels[k]), yForGain (barPeaks[k]), barPeaks[k] > 1.0f ? 1.0f : 0.0f };

        const bool loudnessMoved = std::memcmp (&loudness, &shownLoudness, sizeof (float)) != 0;
        shownLoudness = loudness;

        auto name = processor.getTrackName();
        const auto colour = processor.getTrackColour();
        const bool roleMoved = refreshRoleText();

        // A changed name, colour or role line alters the settled layer, so the whole column
        // repaints and every shown copy is brought up to date at once.
        if (roleMoved || name != shownName || colour != shownColour)
        {
            shownName = std::move (name);
            shownColour = colour;
            shownBars = bars;
            shownFigure = loudnessText (loudness);
            repaint();
            return true;
        }

        bool repainted = false;

        for (size_t k = 0; k < 2; ++k)
        {
            if (std::memcmp (bars[k].data(), shownBars[k].data(), sizeof (bars[k])) != 0)
            {
                shownBars[k] = bars[k];
                // Only the moved bar's column repaints, grown by 2 px so the 2-px peak mark, which
                // reaches 1 px past its y, is included.
                repaint (barArea ((int) k).getSmallestIntegerContainer().expanded (2));
                repainted = true;
            }
        }

        if (loudnessMoved)
        {
            // The figure is compared as text, so a change in loudness smaller than the one decimal
            // shown repaints nothing.
            if (auto figure = loudnessText (loudness); figure != shownFigure)
            {
                shownFigure = std::move (figure);
                repaint (loudnessFigureArea().getSmallestIntegerContainer());
                repainted = true;
            }
        }

        return repainted;
    }

    bool MeterPanel::refreshRoleText()
    {
        // The role text is built and compared only when its inputs moved.
        if (! roleInputs.moved())
            return false;

        auto role = roleText();
        if (role == shownRole)
            return false;

        shownRole = std::move (role);
        return true;
    }

    juce::Rectangle<float> MeterPanel::barArea (int bar) const
    {
        const float xIn = metersArea.getX() + metersArea.getWidth() * 0.5f - 45.0f;
        // Each bar is 30 px wide and their left edges are 60 px apart, so together they span 90 px
        // centred in the meters area; the tick lines in paintSettled cover the same 90 px.
        return { bar == input ? xIn : xIn + 60.0f, metersArea.getY(), 30.0f, metersArea.getHeight() };
    }

    juce::Rectangle<float> MeterPanel::loudnessFigureArea() const
    {
        const auto l = loudnessArea;
        // The figure sits 16 px below the top of the loudness area, at most 34 px tall and never
        // negative.
        return { l.getX(), l.getY() + 16.0f, l.getWidth(), std::min (std::max (l.getHeight() - 16.0f, 0.0f), 34.0f) };
    }

    float MeterPanel::yForGain (float gain) const
    {
        // Example: gain 1.0 is 0 dB, 48/51 of the height up, which is about 193.9 px above the
        // bottom on a 206-px area. Gain 0 and anything below -48 dB sit on the bottom; anything
        // above +3 dB sits on the top.
        const float db = juce::jlimit (scaleBottomDb, scaleTopDb, gain > 0.0f ? 20.0f * std::log10 (gain) : scaleBottomDb);
        return metersArea.getBottom() - (db - scaleBottomDb) / (scaleTopDb - scaleBottomDb) * metersArea.getHeight();
    }

    juce::String MeterPanel::roleText() const
    {
        auto text = roleName (processor.getEffectiveRole());
        // A raw role value of 0 is the automatic choice, which gets the recognised mark.
        if ((int) processor.rawValue ("role") == 0)
            text << " (erkannt)";

        return text;
    }

    juce::String MeterPanel::loudnessText (float lufs)
    {
        // NaN and -infinity fail the comparison and +infinity fails the finiteness check, so all
        // three show the dash.
        return lufs > -69.9f && std::isfinite (lufs) ? decimalText (lufs, 1) : textFromUtf8 ("–");
    }

    void MeterPanel::paint (juce::Graphics& g)
    {
        // The box, the track lines, the scale and the captions change only with the track.
        const auto key = exactKey ({ (double) processor.getTrackColour().getARGB() }) + keyText (processor.getTrackName())
                         + keyText (roleText());
        // The key carries every input of paintSettled (colour, name and role text), so the settled
        // picture changes only when one of them does.
        layer.draw (g, getLocalBounds(), key, [this] (juce::Graphics& lg) { paintSettled (lg); });

        const float bottom = metersArea.getBottom();
        // The gradient runs from the accent at the bottom through gold at 75% to red at the y of
        // gain 1.3 (about +2.3 dB), so the bars redden near the top of the scale.
        juce::ColourGradient levelFill (palette::accent, 0.0f, bottom, meterRed, 0.0f, yForGain (1.3f), false);
        levelFill.addColour (0.75, palette::gold);

        for (size_t k = 0; k < 2; ++k)
        {
            const float x = barArea ((int) k).getX();
            // The level's y is kept at or above the bottom, and the height never goes negative.
            const float levelY = std::min (yForGain (barLevels[k]), bottom);
            g.setGradientFill (levelFill);
            g.fillRoundedRectangle ({ x + 2.0f, levelY, 26.0f, std::max (bottom - levelY, 0.0f) }, 2.0f);

            // A peak mark above unity gain turns red, matching the flag updateLevels compares.
            g.setColour (barPeaks[k] > 1.0f ? meterRed : palette::white);
            g.fillRect (x + 2.0f, yForGain (barPeaks[k]) - 1.0f, 26.0f, 2.0f);
        }

        g.setColour (palette::white);
        g.setFont (uiFont (28.0f, juce::Font::bold));
        g.drawText (loudnessText (loudness), loudnessFigureArea(), juce::Justification::centredLeft, true);
    }

    void MeterPanel::paintSettled (juce::Graphics& g) const
    {
        const float w = (float) getWidth();
        const float h = (float) getHeight();
        const auto a = metersArea;
        const auto l = loudnessArea;
        const float bottom = a.getBottom();

        drawPanelBox (g, { 0.0f, 0.0f, w, h }, 12.0f);

        // Track
        drawHeader (g, "SPUR", { 14.0f, 8.0f, 200.0f, 16.0f }, juce::Justification::centredLeft);
        g.setColour (processor.getTrackColour());
        g.fillRoundedRectangle ({ 14.0f, 30.0f, 6.0f, 40.0f }, 3.0f);
        g.setColour (palette::white);
        g.setFont (uiFont (16.0f, juce::Font::bold));
        g.drawText (processor.getTrackName(), juce::Rectangle<float> (28.0f, 28.0f, w - 40.0f, 22.0f),
                    juce::Justification::centredLeft, true);

        g.setColour (palette::sky);
        g.setFont (uiFont (12.0f));
        g.drawText (roleText(), juce::Rectangle<float> (28.0f, 50.0f, w - 40.0f, 18.0f), juce::Justification::centredLeft, true);

        // Level bars and their scale
        drawHeader (g, "PEGEL", { 14.0f, a.getY() - 26.0f, 200.0f, 16.0f }, juce::Justification::centredLeft);

        const float xIn = barArea (input).getX();
        const float xOut = barArea (output).getX();

        g.setFont (uiFont (10.0f));

        // Each tick's dB is turned back into a gain for yForGain, so the labels line up with the
        // bars; -6 becomes a gain of about 0.501.
        for (int tick : { 0, -6, -12, -18, -24, -36, -48 })
        {
            const float y = yForGain (std::pow (10.0f, (float) tick / 20.0f));
            g.setColour (palette::grid.withAlpha ((juce::uint8) 0xcc));
            g.fillRect (xIn, y, 90.0f, 1.0f);
            g.setColour (palette::muted);
            g.drawText (juce::String (tick), juce::Rectangle<float> (xIn + 30.0f, y - 6.0f, 30.0f, 12.0f),
                        juce::Justification::centred, false);
        }

        for (const float x : { xIn, xOut })
        {
            g.setColour (palette::dark);
            g.fillRoundedRectangle ({ x, a.getY(), 30.0f, a.getHeight() }, 3.0f);
        }

        g.setColour (palette::sky);
        g.setFont (uiFont (11.0f, juce::Font::bold));
        g.drawText ("IN", juce::Rectangle<float> (xIn, bottom + 3.0f, 30.0f, 14.0f), juce::Justification::centred, false);
        g.drawText ("OUT", juce::Rectangle<float> (xOut, bottom + 3.0f, 30.0f, 14.0f), juce::Justification::centred, false);

        // Loudness
        drawHeader (g, "LAUTHEIT AUSGANG", { 14.0f, l.getY() - 2.0f, 200.0f, 14.0f }, juce::Justification::centredLeft);

        g.setColour (palette::muted);
        g.setFont (uiFont (11.0f));
        g.drawText ("LUFS kurzzeit",
                    juce::Rectangle<float> (l.getX(), l.getY() + 50.0f, l.getWidth(),
                                            std::min (std::max (l.getHeight() - 50.0f, 0.0f), 16.0f)),
                    juce::Justification::centredLeft, true);
    }
}
