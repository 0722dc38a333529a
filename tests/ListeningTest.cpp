#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "registry/InstanceRegistry.h"

using namespace chain_test;

namespace
{
constexpr double fs = 48000.0;

void startMixRun() { InstanceRegistry::getInstance().startListening(); }
void stopMixRun() { InstanceRegistry::getInstance().stopListening(); }

int totalWindows (const CaptureSnapshot& s)
{
    int n = 0;
    for (int c : s.histogram)
        n += c;
    return n;
}
} // namespace

TEST (TrackCapture, FullScaleSineReadsItsLevelsAndHistogram)
{
    MorvProcessor p;
    p.prepareToPlay (fs, 480);
    p.startTrackListening();

    auto s = sine (1000.0, 0.0, 2.0, fs, 0.0);
    run (p, s, 480);
    const auto snap = p.copyTrackSnapshot();

    // RMS carries no correction (-3 dB), the 10 ms windows carry +3 dB (0 dB: bin 220).
    EXPECT_NEAR (snap.rmsDb, -3.01f, 0.02f);
    EXPECT_NEAR (snap.peakDb, 0.0f, 0.01f);
    EXPECT_EQ (snap.sampleRate, fs);
    EXPECT_GE (snap.histogram[219] + snap.histogram[220], totalWindows (snap) - 1);
    EXPECT_NEAR (snap.secondsWithSignal, 1.75f, 0.26f); // published every 0.25 s
    EXPECT_NEAR (snap.bandLevels[17], -3.01f, 0.2f);
    EXPECT_LT (snap.bandLevels[10], -20.0f);

    // A quiet tone below -60 dB counts no seconds; windows at -100 dB or below are not counted.
    p.startTrackListening();
    auto quiet = sine (1000.0, -70.0, 1.0, fs, 0.0);
    run (p, quiet, 480);
    auto q = p.copyTrackSnapshot();
    EXPECT_EQ (q.secondsWithSignal, 0.0f);
    EXPECT_GT (totalWindows (q), 0);

    p.startTrackListening();
    auto silent = sine (1000.0, -110.0, 1.0, fs, 0.0);
    run (p, silent, 480);
    q = p.copyTrackSnapshot();
    EXPECT_EQ (totalWindows (q), 0);
}

TEST (TrackCapture, NewRunStartsBlankAndStoppedRunFreezes)
{
    MorvProcessor p;
    p.prepareToPlay (fs, 512);
    p.startTrackListening();
    auto s = sine (200.0, -6.0, 1.0, fs);
    run (p, s, 512);
    p.stopTrackListening();
    const auto frozen = p.copyTrackSnapshot();
    EXPECT_GT (frozen.peakDb, -7.0f);

    const double seconds = p.listeningSeconds();
    EXPECT_GE (seconds, 0.0);
    auto more = sine (200.0, 0.0, 0.5, fs);
    run (p, more, 512);
    EXPECT_EQ (p.copyTrackSnapshot().peakDb, frozen.peakDb);
    EXPECT_EQ (p.listeningSeconds(), seconds);

    // The next run publishes a blank snapshot with its first block.
    p.startTrackListening();
    Stereo tiny { std::vector<float> (1, 0.0f), std::vector<float> (1, 0.0f) };
    run (p, tiny, 1);
    const auto fresh = p.copyTrackSnapshot();
    EXPECT_EQ (fresh.peakDb, -120.0f);
    EXPECT_EQ (totalWindows (fresh), 0);
}

TEST (MixCapture, MeasuresLoudnessWhileTheRegistryListens)
{
    MorvProcessor p;
    p.prepareToPlay (fs, 512);
    startMixRun();

    auto s = sine (1000.0, -23.0, 4.0, fs);
    run (p, s, 512);
    const auto mix = p.readMixCapture();
    EXPECT_NEAR (mix.loudness, -23.0f, 0.1f);
    EXPECT_NEAR (mix.peakDb, -23.0f, 0.05f);
    EXPECT_NEAR (mix.rmsDb, -26.0f, 0.05f);
    EXPECT_NEAR (mix.seconds, 3.7f, 0.31f); // gated 100 ms blocks from the fourth on
    EXPECT_NEAR (mix.bandLevels[17], -26.0f, 0.2f);

    // A mix run also drives the track capture.
    EXPECT_NEAR (p.copyTrackSnapshot().peakDb, -23.0f, 0.05f);

    // A new run starts over; stopping freezes what was measured.
    startMixRun();
    auto quiet = sine (1000.0, -33.0, 4.0, fs);
    run (p, quiet, 512);
    stopMixRun();
    EXPECT_NEAR (p.readMixCapture().loudness, -33.0f, 0.1f);
    run (p, s, 512);
    EXPECT_NEAR (p.readMixCapture().loudness, -33.0f, 0.1f);
}

TEST (MixCapture, TheProcessorsOwnRunDoesNotFeedIt)
{
    MorvProcessor p;
    p.prepareToPlay (fs, 512);
    p.startTrackListening();
    auto s = sine (1000.0, -10.0, 1.0, fs);
    run (p, s, 512);
    EXPECT_EQ (p.readMixCapture().loudness, -120.0f);
    EXPECT_EQ (p.readMixCapture().bandLevels[17], -140.0f);
}

// Hosts prepare again for a bounce, a new block size or a new device, during a run and after it.
TEST (MixCapture, AnotherPrepareKeepsWhatTheRunHeardAtEitherRate)
{
    MorvProcessor p;
    p.prepareToPlay (48000.0, 512);
    startMixRun();
    auto first = sine (1000.0, -23.0, 2.0, 48000.0);
    run (p, first, 512);

    // Halfway through the run the host switches to 44.1 kHz: the run goes on where it was.
    p.prepareToPlay (44100.0, 256);
    auto second = sine (1000.0, -23.0, 2.0, 44100.0);
    run (p, second, 256);
    stopMixRun();

    const auto mix = p.readMixCapture();
    EXPECT_NEAR (mix.loudness, -23.0f, 0.1f);
    EXPECT_NEAR (mix.seconds, 3.6f, 0.21f); // 4 s, gated from the fourth 100 ms block on, published every 0.25 s
    EXPECT_NEAR (mix.rmsDb, -26.0f, 0.05f);
    EXPECT_NEAR (mix.bandLevels[17], -26.0f, 0.2f);
    const auto track = p.copyTrackSnapshot();
    EXPECT_NEAR (track.secondsWithSignal, 3.875f, 0.13f); // published every 0.25 s
    EXPECT_NEAR (track.rmsDb, -26.0f, 0.05f);
    EXPECT_NEAR (track.bandLevels[17], -26.0f, 0.2f);
    EXPECT_EQ (track.sampleRate, 44100.0);

    // After the run: another prepare and more blocks leave everything as it was heard.
    p.prepareToPlay (96000.0, 1024);
    auto after = sine (100.0, 0.0, 0.5, 96000.0);
    run (p, after, 1024);
    const auto kept = p.readMixCapture();
    EXPECT_EQ (kept.loudness, mix.loudness);
    EXPECT_EQ (kept.seconds, mix.seconds);
    EXPECT_EQ (kept.peakDb, mix.peakDb);
    const auto keptTrack = p.copyTrackSnapshot();
    EXPECT_EQ (keptTrack.secondsWithSignal, track.secondsWithSignal);
    EXPECT_EQ (keptTrack.peakDb, track.peakDb);
    EXPECT_EQ (totalWindows (keptTrack), totalWindows (track));

    // Only the start of a new run clears it.
    startMixRun();
    Stereo tiny { std::vector<float> (1, 0.0f), std::vector<float> (1, 0.0f) };
    run (p, tiny, 1);
    stopMixRun();
    EXPECT_EQ (p.readMixCapture().loudness, -120.0f);
    EXPECT_EQ (p.readMixCapture().seconds, 0.0f);
    EXPECT_EQ (p.copyTrackSnapshot().secondsWithSignal, 0.0f);
}

// A muted or frozen track: the host does not process it while a new run goes on.
TEST (MixCapture, AnInstanceNotProcessedInANewRunHeardNothingInIt)
{
    MorvProcessor p;
    p.prepareToPlay (fs, 512);
    startMixRun();
    auto s = sine (1000.0, -23.0, 4.0, fs);
    run (p, s, 512);
    stopMixRun();
    ASSERT_NEAR (p.readMixCapture().loudness, -23.0f, 0.1f);
    const float lastSpectrum = p.readMixCapture().bandLevels[17];

    startMixRun();
    stopMixRun();
    const auto mix = p.readMixCapture();
    EXPECT_EQ (mix.loudness, -120.0f);
    EXPECT_EQ (mix.seconds, 0.0f);
    EXPECT_EQ (mix.peakDb, -120.0f);
    EXPECT_EQ (mix.rmsDb, -120.0f);
    EXPECT_EQ (mix.bandLevels[17], lastSpectrum) << "the last spectrum stays, as after any new run";
    EXPECT_EQ (p.copyTrackSnapshot().secondsWithSignal, 0.0f);
    EXPECT_EQ (p.copyTrackSnapshot().peakDb, -120.0f);

    // Its own track-assistant run it has not processed yet has heard nothing either.
    p.startTrackListening();
    EXPECT_EQ (p.copyTrackSnapshot().secondsWithSignal, 0.0f);
    p.stopTrackListening();
}
