/*
 * Four processors each run processBlock on their own thread with a sine, a host thread renames
 * tracks and writes the genre and sum words, and the test's own thread cycles through listening,
 * analysis, apply, undo, focus and a transient instance. Afterwards it checks that at most one
 * instance holds the focus, that the registry lists exactly the four tracks and holds results only
 * for live ones, and that destroying the tracks empties the results and saved gains. It then
 * resets the shared registry fields so that later tests start idle.
 */
#include <gtest/gtest.h>

#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

// The mix assistant's paths taken at the same time from the message thread (every registry
// operation, instances coming and going), from audio threads (blocks processed: the listening flag
// and run counter read, track and mix captures reset and published, share slots written) and from
// a host thread that renames tracks and writes the genre and sum words. Meant for the ThreadSanitizer build; here it checks that
// nothing deadlocks and that the registry stays consistent.
TEST (MixAssistantStress, MessageAudioAndHostThreadsTogether)
{
    // The registry is a process-wide singleton, so this test depends on an empty start: the count
    // check at the end expects exactly numTracks instances.
    auto& r = InstanceRegistry::getInstance();
    ASSERT_TRUE (r.instances.empty()) << "another test left instances alive";

    constexpr int numTracks = 4, blockSize = 256;
    constexpr double sampleRate = 48000.0;

    std::vector<std::unique_ptr<MorvProcessor>> tracks;
    for (int i = 0; i < numTracks; ++i)
    {
        // Each track is prepared before any thread starts, so processBlock never runs on an
        // unprepared processor.
        tracks.push_back (std::make_unique<MorvProcessor>());
        tracks.back()->prepareToPlay (sampleRate, blockSize);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocksProcessed { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < numTracks; ++i)
    {
        // Everything is captured by reference except i, which is copied so that each thread keeps
        // its own track and pitch.
        threads.emplace_back ([&, i]
        {
            auto& p = *tracks[(size_t) i];
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            // Phase step per sample for 110 Hz times (i + 1): track 0 plays 110 Hz, with w =
            // 2π·110/48000 ≈ 0.0144 rad, and track 3 plays 440 Hz.
            const double w = 2.0 * juce::MathConstants<double>::pi * 110.0 * (i + 1) / sampleRate;
            double phase = 0.0;

            while (! stop.load())
            {
                for (int n = 0; n < blockSize; ++n, phase += w)
                    buffer.setSample (0, n, (float) (0.3 * std::sin (phase)));
                // The right channel copies the left, so each track gets an identical stereo
                // signal.
                buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
                p.processBlock (buffer, midi);

                blocksProcessed.fetch_add (1);
                // A 256-sample block lasts about 5.3 ms at 48 kHz, so with a 200 µs pause the
                // audio threads run far faster than real time and hit the registry often.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    threads.emplace_back ([&]
    {
        const char* names[] = { "Kick", "Lead Vox", "Bass", "Pad", "Snare Top", "Gtr L" };
        int k = 0;
        while (! stop.load())
        {
            auto& p = *tracks[(size_t) (k % numTracks)];
            // Alpha is fixed at 0xff and k fills the low bits, so every pass sends a different
            // opaque colour.
            p.updateTrackProperties ({ names[k % 6], juce::Colour (0xff000000u | (juce::uint32) k) });
            // k % 5 and k % 4 keep the genre in 0–4 and the sum in 0–3 while the message thread
            // reads both.
            r.mixGenre.exchange (k % 5);
            r.mixSum.exchange (k % 4);
            ++k;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // The fixed seed makes the sequence of choices repeatable, though the thread timing is not.
    std::mt19937 random (7);
    std::unique_ptr<MorvProcessor> transient;
    int iterations = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1200);

    // The loop runs for at least 1.2 s and at least 20 iterations, whichever takes longer.
    while (std::chrono::steady_clock::now() < end || iterations < 20)
    {
        ++iterations;
        auto* some = tracks[random() % numTracks].get();

        r.startListening();
        // Every fifth pass listens for 30 ms instead of 3 ms, so some runs capture many blocks and
        // others almost none.
        std::this_thread::sleep_for (std::chrono::milliseconds (iterations % 5 == 0 ? 30 : 3));
        juce::ignoreUnused (r.listeningSeconds());
        r.stopListening();

        MixProposal proposal;
        r.analyseMix (proposal, r.mixGenre.load(), r.mixSum.load());

        MixProposalEntry entry;
        r.resultFor (some, entry);
        r.applyMixProposal();
        // One pass in three clears the focus, so both set and cleared focus meet the following
        // analysis.
        r.setFocus ((random() % 3 == 0) ? nullptr : some);
        r.analyseMix (proposal, r.mixGenre.load(), r.mixSum.load());
        if (random() % 2 == 0)
            r.undoMix();
        if (iterations % 3 == 0)
            r.applyTrackAssistantToIncluded();
        if (iterations % 6 == 0)
            r.undoMix();

        juce::ignoreUnused (r.getNotes(), r.hasResults(), r.isApplied(), r.canUndo(), r.getNumInstances());
        r.forEachInstance ([] (MorvProcessor& p) { juce::ignoreUnused (p.getTrackName(), isMixFocus (p)); });
        // transient is null until the fourth pass and then alternates between a live instance and
        // null, so withInstance is given both.
        r.withInstance (transient.get(), [] (MorvProcessor& p) { p.setParameterValue ("out_gain", -3.0f); });

        // An instance comes and goes while the analysis may hold it.
        if (iterations % 4 == 0)
            transient = transient ? nullptr : std::make_unique<MorvProcessor>();
    }

    // stop is set before joining, because every worker loops until it reads it.
    stop = true;
    for (auto& t : threads)
        t.join();

    // The transient is destroyed only after the threads have stopped, leaving just the four tracks
    // for the count below.
    transient.reset();
    EXPECT_GT (blocksProcessed.load(), 0);

    int focused = 0;
    r.forEachInstance ([&] (MorvProcessor& p) { focused += isMixFocus (p) ? 1 : 0; });
    EXPECT_LE (focused, 1);
    {
        // The containers are read directly, so the same lock the registry uses is held.
        const platform::ScopedLock lock (r.registryLock);
        EXPECT_EQ ((int) r.instances.size(), numTracks);
        EXPECT_LE (r.results.size(), r.instances.size());
        for (const auto& e : r.results)
            EXPECT_NE (std::find (r.instances.begin(), r.instances.end(), e.processor), r.instances.end());
    }

    // Destroying every track must leave no results, no saved gains and listening off.
    tracks.clear();
    {
        const platform::ScopedLock lock (r.registryLock);
        EXPECT_TRUE (r.results.empty());
        EXPECT_TRUE (r.savedOutGains.empty());
        EXPECT_FALSE (r.listening.load());
        // These fields belong to the singleton and would otherwise carry over into the next test.
        r.notes.clear();
        r.mixApplied = false;
        r.batchApplied = false;
    }
    r.mixGenre = 0;
    r.mixSum = 0;
}
