#include <gtest/gtest.h>

#include "editor/ui/AnalyzerData.h"
#include "processor/MorvProcessor.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr double binHz = rate / 4096.0;

    double tiltAt (int bin) { return 4.5 * std::log2 (bin * binHz / 1000.0); }

    struct AnalyzerFixture : ::testing::Test
    {
        AnalyzerFixture() { processor.setRateAndBufferSizeDetails (rate, 512); }

        void setMode (int mode)
        {
            auto* parameter = processor.parameters.getParameter ("analyzer");
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) mode));
        }

        // Full 4096-sample history of a sine in the input ring (and a scaled copy in the output).
        void pushSine (double hz, float amplitude, float outputScale = 1.0f)
        {
            std::vector<float> in (4096), out (4096);
            for (size_t i = 0; i < in.size(); ++i)
            {
                in[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
                out[i] = in[i] * outputScale;
            }
            pushToRing (processor.inputRing, in.data(), nullptr, (int) in.size());
            pushToRing (processor.outputRing, out.data(), nullptr, (int) out.size());
        }

        void steps (int n)
        {
            for (int i = 0; i < n; ++i)
                analyzer.update();
        }

        float inputBin (int bin) const { return analyzer.getSpectrum (false)[(size_t) bin]; }

        MorvProcessor processor;
        ui::AnalyzerData analyzer { processor };
    };
}

TEST_F (AnalyzerFixture, SineAtBinCentreReadsItsLevelPlusTilt)
{
    setMode (1);
    const int bin = 100;
    pushSine (bin * binHz, 1.0f);
    steps (40);

    // A full-scale sine reads 0 dB; the Hann window puts half its amplitude into each neighbour.
    EXPECT_NEAR (inputBin (bin), tiltAt (bin), 0.05);
    EXPECT_NEAR (inputBin (bin - 1), -6.02 + tiltAt (bin - 1), 0.1);
    EXPECT_NEAR (inputBin (bin + 1), -6.02 + tiltAt (bin + 1), 0.1);
    EXPECT_LT (inputBin (bin + 5), -60.0);

    // Half the amplitude, 6 dB lower, in a bin above 1 kHz and one below.
    pushSine (40 * binHz, 0.5f);
    steps (60);
    EXPECT_NEAR (inputBin (40), -6.02 + tiltAt (40), 0.05);
}

TEST_F (AnalyzerFixture, ModesChooseSpectraAndBothRingsAreAlwaysDrained)
{
    const std::tuple<int, bool, bool> modes[] = { { 0, false, false }, { 1, true, false }, { 2, false, true }, { 3, true, true } };

    for (const auto& [mode, input, output] : modes)
    {
        setMode (mode);
        pushSine (1000.0, 0.5f);
        analyzer.update();

        EXPECT_EQ (! analyzer.getSpectrum (false).empty(), input) << "mode " << mode;
        EXPECT_EQ (! analyzer.getSpectrum (true).empty(), output) << "mode " << mode;
        EXPECT_EQ (processor.inputRing.fifo.getNumReady(), 0) << "mode " << mode;
        EXPECT_EQ (processor.outputRing.fifo.getNumReady(), 0) << "mode " << mode;

        if (input || output)
            EXPECT_EQ (analyzer.getSpectrum (output).size(), 2048u);
    }
}

TEST_F (AnalyzerFixture, SilenceSettlesOnTheTiltAboveTheFloor)
{
    setMode (3);
    steps (40);

    for (int bin = 1; bin < 2048; ++bin)
    {
        ASSERT_NEAR (analyzer.getSpectrum (false)[(size_t) bin], -200.0 + tiltAt (bin), 1.0e-3) << bin;
        ASSERT_NEAR (analyzer.getSpectrum (true)[(size_t) bin], -200.0 + tiltAt (bin), 1.0e-3) << bin;
    }

    EXPECT_EQ (analyzer.getSpectrum (false)[0], -200.0f);
}

// One broken sample (+inf, -inf or NaN) must not leave bins at +inf
// for good: the spectrum follows the signal again once the sample has left the window.
TEST_F (AnalyzerFixture, SamplesThatAreNoNumberDoNotPinTheSpectrum)
{
    setMode (3);
    const int bin = 100;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (float bad : { inf, nan, -inf })
    {
        // The broken sample in the middle of the window, where the Hann window is near 1.
        pushSine (bin * binHz, 1.0f);
        std::vector<float> burst (2048, 0.0f);
        burst[0] = bad;
        for (SampleRing* ring : { &processor.inputRing, &processor.outputRing })
            pushToRing (*ring, burst.data(), nullptr, (int) burst.size());
        steps (2);

        for (bool output : { false, true })
            for (int b = 1; b < 2048; ++b)
                ASSERT_TRUE (std::isfinite (analyzer.getSpectrum (output)[(size_t) b])) << bad << ", bin " << b;

        // Silence: every bin falls back to the floor (at most 1.6 dB a step from wherever it was).
        std::vector<float> silence (4096, 0.0f);
        pushToRing (processor.inputRing, silence.data(), nullptr, 4096);
        pushToRing (processor.outputRing, silence.data(), nullptr, 4096);
        steps (300);
        for (bool output : { false, true })
            for (int b = 1; b < 2048; ++b)
                ASSERT_NEAR (analyzer.getSpectrum (output)[(size_t) b], -200.0 + tiltAt (b), 1.0e-3) << bad << ", bin " << b;
    }
}

TEST_F (AnalyzerFixture, FallsAtMostOnePointSixAndRisesSevenTenthsPerStep)
{
    setMode (1);
    const int bin = 300;
    pushSine (bin * binHz, 1.0f);
    steps (40);
    const float loud = inputBin (bin);

    // 10 dB down: 1.6 dB per step, reached in the seventh step.
    pushSine (bin * binHz, std::pow (10.0f, -0.5f));
    steps (6);
    EXPECT_NEAR (inputBin (bin), loud - 9.6f, 0.01f);
    steps (1);
    EXPECT_NEAR (inputBin (bin), loud - 10.0f, 0.01f);

    // 10 dB up: the remaining distance shrinks to 0.3 of itself per step.
    pushSine (bin * binHz, 1.0f);
    for (int step = 1; step <= 3; ++step)
    {
        steps (1);
        EXPECT_NEAR (inputBin (bin), loud - 10.0f * std::pow (0.3f, (float) step), 0.01f) << step;
    }
    EXPECT_GT (inputBin (bin), loud - 0.3f);
}

TEST_F (AnalyzerFixture, SpectrumLevelBetweenTwoFrequencies)
{
    EXPECT_EQ (analyzer.spectrumLevel (100.0, 200.0, false), -200.0f) << "no spectrum yet";

    setMode (1);
    pushSine (100 * binHz, 1.0f);
    steps (40);
    const auto& s = analyzer.getSpectrum (false);

    EXPECT_EQ (analyzer.spectrumLevel (90 * binHz, 110 * binHz, false), s[100]) << "maximum over several bins";
    EXPECT_NEAR (analyzer.spectrumLevel (100.25 * binHz, 100.25 * binHz, false), 0.75f * s[100] + 0.25f * s[101], 1.0e-4f);
    EXPECT_NEAR (analyzer.spectrumLevel (0.0, 0.1, false), s[1], 1.0e-4f) << "below bin 1 reads bin 1";
    EXPECT_EQ (analyzer.spectrumLevel (24000.5, 30000.0, false), -200.0f) << "above Nyquist";
    EXPECT_EQ (analyzer.spectrumLevel (100.0, 200.0, true), -200.0f) << "output off";
}

// The levels a plot's pixel columns show are kept per plot and revision: each must be the one
// spectrumLevel reads between the column's edge frequencies, and a new spectrum or plot reads anew.
TEST_F (AnalyzerFixture, ColumnLevelsAreTheLevelsBetweenEachColumnsEdges)
{
    setMode (3);
    pushSine (100 * binHz, 1.0f);
    steps (5);

    for (const FrequencyPlot plot : { FrequencyPlot { { 1.0f, 1.0f, 815.0f, 319.0f }, 10.0, 30000.0 },
                                      FrequencyPlot { { 0.5f, 3.0f, 40.25f, 20.0f }, 20.0, 20000.0 } })
    {
        for (int round = 0; round < 2; ++round) // before and after the spectra moved on
        {
            for (const bool output : { false, true })
            {
                const auto& levels = analyzer.columnLevels (plot, output);
                const auto a = plot.area;
                ASSERT_EQ (levels.size(), (size_t) std::floor (a.getWidth()) + 1);

                for (size_t column = 0; column < levels.size(); ++column)
                {
                    const float px = a.getX() + (float) column;
                    ASSERT_EQ (levels[column], analyzer.spectrumLevel (plot.frequencyAtX (px), plot.frequencyAtX (px + 1.0f), output))
                        << "column " << column << (output ? " of the output" : " of the input");
                }
            }

            pushSine (3000 * binHz / 100.0, 0.5f);
            steps (1);
        }
    }

    setMode (1);
    steps (1);
    EXPECT_TRUE (analyzer.columnLevels ({ { 0.0f, 0.0f, 100.0f, 50.0f }, 20.0, 20000.0 }, true).empty()) << "output off";
}

TEST (AnalyzerRate, UnpreparedProcessorCountsAs48k)
{
    MorvProcessor processor;
    ui::AnalyzerData analyzer (processor);
    EXPECT_EQ (analyzer.getSampleRate(), 48000.0);

    processor.setRateAndBufferSizeDetails (96000.0, 256);
    EXPECT_EQ (analyzer.getSampleRate(), 96000.0);
}

//==============================================================================
TEST (AnalyzerRing, KeepsTheNewestSamplesAcrossTheWrap)
{
    SampleRing ring;
    std::vector<float> history (4096, -1.0f);

    auto push = [&ring] (int first, int count)
    {
        std::vector<float> values ((size_t) count);
        for (int i = 0; i < count; ++i)
            values[(size_t) i] = (float) (first + i);
        pushToRing (ring, values.data(), nullptr, count);
    };

    auto expectHistory = [&history] (int first)
    {
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (history[(size_t) i], (float) (first + i)) << "position " << i;
    };

    // Fewer than 4096 samples: the old ones move up front.
    push (0, 1000);
    pullFromRing (ring, history);
    EXPECT_EQ (history[3095], -1.0f);
    EXPECT_EQ (history[3096], 0.0f);
    EXPECT_EQ (history[4095], 999.0f);

    // Far more than 4096 waiting: only the newest reach the history, the ring ends empty.
    push (1000, 29000);
    pullFromRing (ring, history);
    expectHistory (30000 - 4096);
    EXPECT_EQ (ring.fifo.getNumReady(), 0);

    // The next 3000 wrap around the end of the ring's storage.
    push (30000, 3000);
    pullFromRing (ring, history);
    expectHistory (33000 - 4096);
    EXPECT_EQ (ring.fifo.getNumReady(), 0);

    // Nothing waiting leaves the history as it is.
    pullFromRing (ring, history);
    expectHistory (33000 - 4096);
}

// Displays repaint only when the revision moves: it must move with every change of a spectrum and
// stay put once a spectrum rests (no new samples, and a step that changes nothing).
TEST_F (AnalyzerFixture, RevisionMovesWithTheSpectraAndRestsWithThem)
{
    setMode (3);
    pushSine (1000.0, 0.5f);
    steps (200);

    const auto rested = analyzer.getRevision();
    const auto spectrum = analyzer.getSpectrum (false);
    steps (5);
    EXPECT_EQ (analyzer.getRevision(), rested);
    EXPECT_EQ (analyzer.getSpectrum (false), spectrum) << "skipping a resting step changes what it shows";

    pushSine (3000.0, 0.5f);
    steps (1);
    EXPECT_NE (analyzer.getRevision(), rested);
    EXPECT_NE (analyzer.getSpectrum (false), spectrum);

    // Switching a spectrum off empties it: a change too. Back on, it starts over.
    steps (200);
    const auto beforeOff = analyzer.getRevision();
    setMode (2);
    steps (1);
    EXPECT_TRUE (analyzer.getSpectrum (false).empty());
    EXPECT_NE (analyzer.getRevision(), beforeOff);

    const auto off = analyzer.getRevision();
    setMode (3);
    steps (1);
    EXPECT_FALSE (analyzer.getSpectrum (false).empty());
    EXPECT_NE (analyzer.getRevision(), off);
}
