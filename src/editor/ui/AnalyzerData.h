#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <vector>

#include "dsp/SampleRing.h"
#include "editor/ui/FrequencyPlot.h"

class MorvProcessor;

namespace ui
{
    // The editor's spectrum analyser. The audio thread only fills the two sample rings; every
    // editor tick drains them into histories of the latest 4096 samples and, as the "analyzer"
    // parameter asks, turns each history into a smoothed, tilted spectrum of 2048 dB values.
    class AnalyzerData
    {
    public:
        static constexpr int fftOrder = 12;
        static constexpr int fftSize = 1 << fftOrder;
        static constexpr int numBins = fftSize / 2;
        static constexpr float floorDb = -200.0f;

        explicit AnalyzerData (MorvProcessor& processor);

        // Drains both rings and refreshes the spectra the mode asks for; empties the others.
        void update();

        // Counts the changes of either spectrum, so that a display can tell whether it has
        // anything new to show.
        juce::uint32 getRevision() const noexcept { return revision; }

        // One analysis step of one history into one spectrum (sized to 2048 at -200 dB first).
        void computeSpectrum (const std::vector<float>& history, std::vector<float>& spectrumDb);

        // Level of the input or output spectrum between two frequencies: interpolated inside one
        // bin, the maximum over several; -200 when there is nothing to read.
        float spectrumLevel (double lowHz, double highHz, bool output) const;

        // The processor's sample rate, 48000 while it has none.
        double getSampleRate() const;

        // The level of the input or output spectrum in each pixel column of the plot, from the
        // column's left edge to the next (what spectrumLevel gives between their frequencies); empty
        // when that spectrum is. The columns' bins are worked out once per plot and sample rate, the
        // levels once per revision, so a tick and the paint after it share them.
        const std::vector<float>& columnLevels (const FrequencyPlot& plot, bool output) const;

        const std::vector<float>& getSpectrum (bool output) const { return output ? outputSpectrum : inputSpectrum; }
        const std::vector<float>& getHistory (bool output) const { return output ? outputHistory : inputHistory; }

    private:
        // The parts of the processor the analyser reads: its sample rate, its two rings and the raw
        // value of the "analyzer" choice (0 off, 1 input, 2 output, 3 both; null reads as off).
        AnalyzerData (juce::AudioProcessor& rateSource, SampleRing& inputRing, SampleRing& outputRing,
                      const std::atomic<float>* analyzerMode);

        juce::AudioProcessor& rateSource;
        SampleRing& inputRing;
        SampleRing& outputRing;
        const std::atomic<float>* analyzerMode;

        juce::dsp::FFT fft { fftOrder };
        std::vector<float> inputHistory, outputHistory;
        std::vector<float> fftBuffer;
        std::vector<float> window;
        std::vector<float> inputSpectrum, outputSpectrum;

        void refreshSpectrum (const std::vector<float>& history, std::vector<float>& spectrumDb, bool wanted,
                              bool freshSamples, bool& settled);

        // Where a pixel column of a plot reads the spectrum: nothing (above Nyquist or an empty span),
        // between two neighbouring bins (first, weight), or the highest bin of first … last.
        struct ColumnSpan
        {
            enum Kind : char { none, between, highest } kind = none;
            int first = 0, last = 0;
            float weight = 0.0f;
        };

        struct ColumnLevels
        {
            std::vector<float> levels;
            juce::uint32 revision = 0;
            bool valid = false;
        };

        const std::vector<ColumnSpan>& columnSpans (const FrequencyPlot& plot) const;

        // Drawing caches (message thread only).
        mutable std::vector<ColumnSpan> spans;
        mutable FrequencyPlot spansPlot;
        mutable double spansRate = 0.0;
        mutable std::array<ColumnLevels, 2> shownColumns;

        std::vector<float> tilt;
        double tiltRate = 0.0;

        std::vector<float> previousSpectrum;
        bool inputSettled = false, outputSettled = false;
        double settledRate = 0.0;
        juce::uint32 revision = 0;

        JUCE_DECLARE_NON_COPYABLE (AnalyzerData)
    };
}

// Consumer side of a sample ring: moves every waiting sample into the end of the history, keeping
// only the newest history-size samples, and empties the ring.
void pullFromRing (SampleRing& ring, std::vector<float>& history);

// Paints one spectrum of the analyser as a filled, outlined area: topDb at the top edge of the
// plot, topDb - rangeDb at the bottom.
void drawSpectrum (juce::Graphics& g, const FrequencyPlot& plot, const ui::AnalyzerData& data, bool output,
                   juce::Colour fill, juce::Colour line, float topDb, float rangeDb);
