/*
 * Turns the samples the audio thread leaves in two rings into the editor's spectra and draws them.
 * update drains both rings through pullFromRing into 4096-sample histories. refreshSpectrum then
 * runs computeSpectrum on each history the analyzer mode asks for, and increments one shared
 * revision whenever either spectrum changes. columnSpans maps each pixel column of a plot to
 * spectrum bins and is cached per plot and rate; columnLevels reads a spectrum through those spans
 * and is cached per revision. drawSpectrum turns those levels into a filled outline, and every
 * drawing cache is mutable state written from const methods.
 */
#include "editor/ui/AnalyzerData.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"

#include <algorithm>
#include <cmath>

namespace ui
{
    // Delegates to the general constructor with the processor's own rings and the raw "analyzer"
    // parameter, which may be null.
    AnalyzerData::AnalyzerData (MorvProcessor& processor)
        : AnalyzerData (processor, processor.inputRing, processor.outputRing,
                        processor.parameters.getRawParameterValue ("analyzer"))
    {
    }

    AnalyzerData::AnalyzerData (juce::AudioProcessor& rateSourceToUse, SampleRing& input, SampleRing& output,
                                const std::atomic<float>* mode)
        : rateSource (rateSourceToUse),
          inputRing (input),
          outputRing (output),
          analyzerMode (mode),
          inputHistory ((size_t) fftSize, 0.0f),
          outputHistory ((size_t) fftSize, 0.0f),
          fftBuffer ((size_t) (2 * fftSize), 0.0f),
          window ((size_t) fftSize)
    {
        // A Hann window over the whole FFT length, 0 at both ends and 1 in the middle, so the cut
        // edges of the history do not smear energy across the bins.
        for (int i = 0; i < fftSize; ++i)
            window[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * 6.2831855f / (float) (fftSize - 1));
    }

    void AnalyzerData::update()
    {
        const int mode = analyzerMode != nullptr ? (int) analyzerMode->load() : 0;

        // Both rings are drained whatever is shown, so a spectrum switched on later starts from
        // fresh samples and the audio thread never finds a full ring.
        const bool freshInput = inputRing.fifo.getNumReady() > 0;
        // Whether samples were waiting is read before the pulls empty the rings; it tells
        // refreshSpectrum that the history has moved since the last step.
        const bool freshOutput = outputRing.fifo.getNumReady() > 0;
        pullFromRing (inputRing, inputHistory);
        pullFromRing (outputRing, outputHistory);

        // Input is wanted for modes 1 and 3, output for 2 and 3; mode 0 or a null parameter
        // empties both spectra.
        refreshSpectrum (inputHistory, inputSpectrum, mode == 1 || mode == 3, freshInput, inputSettled);
        refreshSpectrum (outputHistory, outputSpectrum, mode > 1, freshOutput, outputSettled);
    }

    void AnalyzerData::refreshSpectrum (const std::vector<float>& history, std::vector<float>& spectrumDb, bool wanted,
                                        bool freshSamples, bool& settled)
    {
        const double rate = getSampleRate();

        // Switching a spectrum off counts as a change only if it still held values, so later off
        // ticks leave the revision alone; settled is dropped so the first step after switching on
        // always computes.
        if (! wanted)
        {
            if (! spectrumDb.empty())
                ++revision;

            spectrumDb.clear();
            settled = false;
            return;
        }

        // A step over the same history that changed nothing will change nothing again: the
        // spectrum rests until new samples (or another rate) arrive.
        if (settled && ! freshSamples && rate == settledRate)
            return;

        previousSpectrum = spectrumDb;
        computeSpectrum (history, spectrumDb);

        const bool changed = spectrumDb != previousSpectrum;
        // A spectrum is settled only after a step that had no new samples and left every value as
        // it was, which happens once the smoothing has come to rest on its targets.
        settled = ! freshSamples && ! changed;
        settledRate = rate;

        if (changed)
            ++revision;
    }

    double AnalyzerData::getSampleRate() const
    {
        const double rate = rateSource.getSampleRate();
        // Falls back when the host reports no rate yet (zero or negative), so bin widths stay
        // finite and positive.
        return rate > 0.0 ? rate : 48000.0;
    }

    void AnalyzerData::computeSpectrum (const std::vector<float>& history, std::vector<float>& spectrumDb)
    {
        // Resizing only on a size mismatch lets a cleared spectrum restart from the floor, while a
        // full one keeps its smoothed values.
        if (spectrumDb.size() != (size_t) numBins)
            spectrumDb.assign ((size_t) numBins, floorDb);

        // The buffer is twice fftSize, as the in-place transform needs; zeroing all of it keeps
        // the last step's output out of this one.
        std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
        const size_t count = std::min (history.size(), (size_t) fftSize);

        for (size_t i = 0; i < count; ++i)
            fftBuffer[i] = window[i] * history[i];

        fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), true);

        const double rate = getSampleRate();

        // Example at 48000 Hz, where a bin is about 11.72 Hz wide: bin 171 sits near 2004 Hz and
        // gets about +4.5 dB, and bin 43 near 504 Hz gets about -4.4 dB. Bin 0 keeps 0 and is
        // never read.
        if (rate != tiltRate || tilt.empty())
        {
            // 4.5 dB per octave around 1 kHz, so pink-ish material reads flat.
            const double binHz = rate / (double) fftSize;
            tilt.assign ((size_t) numBins, 0.0f);
            for (int b = 1; b < numBins; ++b)
                tilt[(size_t) b] = 4.5f * (float) std::log2 ((double) b * binHz / 1000.0);
            tiltRate = rate;
        }

        // Bin 0 is skipped, so it stays at -200 dB, and no reader below ever uses it.
        for (int b = 1; b < numBins; ++b)
        {
            // A magnitude that overflowed to no number reads as silence rather than sticking in the
            // smoothing for good.
            const float magnitude = fftBuffer[(size_t) b] / 1024.0f;
            const float level = magnitude > 0.0f && std::isfinite (magnitude)
                                    ? std::max (floorDb, 20.0f * std::log10 (magnitude))
                                    : floorDb;

            const float target = level + tilt[(size_t) b];

            float& value = spectrumDb[(size_t) b];

            // The spectrum rises fast and falls slowly. A higher target closes 70% of the gap per
            // step (a value of -60 with a target of -40 gives -46); a lower one drops at most 1.6
            // dB per step and never below the target.
            if (target > value)
                value += 0.7f * (target - value);
            else
                value = std::max (value - 1.6f, target);
        }
    }

    const std::vector<AnalyzerData::ColumnSpan>& AnalyzerData::columnSpans (const FrequencyPlot& plot) const
    {
        const double rate = getSampleRate();

        // The spans depend only on the rate and on the plot's area and frequency range, so those
        // make up the whole cache key.
        if (rate == spansRate && plot.area == spansPlot.area && plot.minHz == spansPlot.minHz && plot.maxHz == spansPlot.maxHz)
            return spans;

        // The same reading as spectrumLevel's for the frequencies at a column's two edges.
        const auto a = plot.area;
        const double binHz = rate / (double) fftSize;
        // Stopping at numBins - 2 keeps position + 1 inside the spectrum when interpolating.
        const double last = (double) numBins - 2.0;
        spans.clear();

        for (int column = 0; a.getX() + (float) column <= a.getRight(); ++column)
        {
            const float px = a.getX() + (float) column;
            const double lowHz = plot.frequencyAtX (px), highHz = plot.frequencyAtX (px + 1.0f);
            ColumnSpan span;

            // Columns above Nyquist keep the none span, and columnLevels gives them the floor.
            if (lowHz <= rate / 2.0)
            {
                const double lo = lowHz / binHz;
                const double hi = highHz / binHz;

                // Example at 48000 Hz: a column from 100 to 101 Hz covers bins 8.53 to 8.62, so it
                // reads between bins 8 and 9 with a weight of about 0.58.
                if (hi - lo < 1.0)
                {
                    const double centre = (lo + hi) / 2.0;
                    const double position = centre < 1.0 ? 1.0 : std::min (last, centre);
                    span = { ColumnSpan::between, (int) position, (int) position + 1, (float) (position - (double) (size_t) position) };
                }
                else
                {
                    // A wider column takes the highest whole bin from trunc(lo) to trunc(hi), kept
                    // within 1 … numBins - 2; a span that collapses there stays none.
                    const double top = std::min (last, std::trunc (hi));
                    const double bottom = std::max (1.0, std::trunc (lo));

                    if (top >= bottom)
                        span = { ColumnSpan::highest, (int) bottom, (int) top, 0.0f };
                }
            }

            spans.push_back (span);
        }

        spansPlot = plot;
        spansRate = rate;
        // New spans make every cached column level stale, whatever its revision.
        for (auto& shown : shownColumns)
            shown.valid = false;

        return spans;
    }

    const std::vector<float>& AnalyzerData::columnLevels (const FrequencyPlot& plot, bool output) const
    {
        const auto& columns = columnSpans (plot);
        const auto& spectrum = getSpectrum (output);
        auto& shown = shownColumns[output ? 1 : 0];

        // A single revision counts changes to both spectra, so a change to either one recomputes
        // this list as well.
        if (shown.valid && shown.revision == revision)
            return shown.levels;

        shown.levels.clear();

        // A spectrum that is not full size, such as one emptied by update, leaves the list empty.
        if (spectrum.size() == (size_t) numBins)
        {
            for (const auto& span : columns)
            {
                float level = floorDb;

                if (span.kind == ColumnSpan::between)
                    level = (1.0f - span.weight) * spectrum[(size_t) span.first] + span.weight * spectrum[(size_t) span.last];
                else if (span.kind == ColumnSpan::highest)
                    level = std::max (floorDb, *std::max_element (spectrum.begin() + span.first, spectrum.begin() + span.last + 1));

                shown.levels.push_back (level);
            }
        }

        shown.revision = revision;
        shown.valid = true;
        return shown.levels;
    }

    float AnalyzerData::spectrumLevel (double lowHz, double highHz, bool output) const
    {
        const auto& spectrum = getSpectrum (output);
        const double rate = getSampleRate();

        // Fewer than two values cannot be interpolated, and a low edge above Nyquist has no bin.
        if (spectrum.size() < 2 || lowHz > rate / 2.0)
            return floorDb;

        const double binHz = rate / (double) fftSize;
        const double lo = lowHz / binHz;
        const double hi = highHz / binHz;
        const double last = (double) spectrum.size() - 2.0;

        // Takes the same choices as columnSpans, so a single query and a drawn column agree.
        if (hi - lo < 1.0)
        {
            const double centre = (lo + hi) / 2.0;
            const double position = centre < 1.0 ? 1.0 : std::min (last, centre);
            const auto k = (size_t) position;
            const float t = (float) (position - (double) k);
            return (1.0f - t) * spectrum[k] + t * spectrum[k + 1];
        }

        const double top = std::min (last, std::trunc (hi));
        const double bottom = std::max (1.0, std::trunc (lo));

        if (top < bottom)
            return floorDb;

        const auto first = spectrum.begin() + (std::ptrdiff_t) bottom;
        const auto end = spectrum.begin() + (std::ptrdiff_t) top + 1;
        return std::max (floorDb, *std::max_element (first, end));
    }
}

void pullFromRing (SampleRing& ring, std::vector<float>& history)
{
    const int ready = ring.fifo.getNumReady();

    if (ready <= 0)
        return;

    int start1, size1, start2, size2;
    ring.fifo.prepareToRead (ready, start1, size1, start2, size2);

    const int historySize = (int) history.size();
    const int total = size1 + size2;

    // Example with a 4096-sample history: 100 waiting samples shift the old ones left by 100 and
    // land at 3996 … 4095. With 5000 waiting, the shift is skipped and the first 904 of them fall
    // at negative positions and are dropped.
    if (historySize - total > 0)
        std::copy (history.begin() + total, history.end(), history.begin());

    // When more samples wait than the history holds, only the newest reach it.
    auto copyBlock = [&] (int ringStart, int count, int historyStart)
    {
        for (int i = 0; i < count; ++i)
        {
            const int position = historyStart + i;

            // A sample that is no number would spoil every bin of the next 4096-sample windows.
            if (position >= 0)
                history[(size_t) position] = finiteOr (ring.data[(size_t) (ringStart + i)], 0.0f);
        }
    };

    // The ring hands out its block in up to two pieces, the second one starting at the front of
    // its buffer when the block wraps.
    copyBlock (start1, size1, historySize - total);
    copyBlock (start2, size2, historySize - total + size1);

    // The read is finished for every waiting sample, so the ring is emptied even when some of them
    // were dropped.
    ring.fifo.finishedRead (total);
}

void drawSpectrum (juce::Graphics& g, const FrequencyPlot& plot, const ui::AnalyzerData& data, bool output,
                   juce::Colour fill, juce::Colour line, float topDb, float rangeDb)
{
    const auto a = plot.area;

    // Draws nothing for an empty spectrum, a plot without an axis or height, or a zero range,
    // which would divide by zero below.
    if (data.getSpectrum (output).empty() || ! plot.hasAxis() || a.getHeight() <= 0.0f || rangeDb == 0.0f)
        return;

    // The paths are drawn anew on every paint: their storage is kept from one paint to the next.
    thread_local juce::Path path, outline;
    path.clear();
    path.startNewSubPath (a.getX(), a.getBottom());

    const auto& levels = data.columnLevels (plot, output);

    for (size_t column = 0; column < levels.size(); ++column)
    {
        const float px = a.getX() + (float) column;
        // Example: with topDb 0 and rangeDb 60, a level of -30 lands halfway down; levels outside
        // the range are clamped to the plot's edges.
        const float y = juce::jlimit (a.getY(), a.getBottom(), a.getY() + (topDb - levels[column]) / rangeDb * a.getHeight());
        path.lineTo (px, y);
    }

    path.lineTo (a.getRight(), a.getBottom());
    path.closeSubPath();

    // The fill fades from the given colour at the top to an alpha of 5 at the bottom.
    g.setGradientFill (juce::ColourGradient::vertical (fill, a.getY(), fill.withAlpha ((juce::uint8) 5), a.getBottom()));
    g.fillPath (path);

    // What Graphics::strokePath does, into a path that keeps its storage.
    g.setColour (line);
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillPath (outline);
}
