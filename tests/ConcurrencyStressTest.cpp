/*
 * Four processors each run on their own thread with a steady sine, and every output sample is
 * checked to be finite. Meanwhile the main thread spends 1.5 s stepping through ten message-thread
 * operations on randomly chosen instances every 200 µs. The instances share the singleton registry
 * with one another. The stop flag ends the audio loops, and they must be joined before the final
 * registry call and the counts are checked.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "registry/InstanceRegistry.h"

#include <random>
#include <thread>

using namespace chain_test;

// Several instances process on their own threads, as a host runs tracks in parallel, while the
// message thread links and unlinks Unmask targets, runs listening runs, loads and saves state and
// adds and removes instances. Built with ThreadSanitizer, this shows the locking rules hold.
TEST (ConcurrencyStress, AudioThreadsAgainstMessageThreadOperations)
{
    constexpr int numTracks = 4;
    constexpr double fs = 48000.0;
    const auto runFor = std::chrono::milliseconds (1500);

    std::vector<std::unique_ptr<MorvProcessor>> tracks;
    for (int i = 0; i < numTracks; ++i)
    {
        tracks.push_back (std::make_unique<MorvProcessor>());
        auto& p = *tracks.back();
        p.prepareToPlay (fs, 256);
        // Every module and one EQ band are switched on, so the audio threads run those paths while
        // the operations race against them.
        for (const char* id : { "gate_on", "comp_on", "trans_on", "sat_on", "unmask_on", "eq_b2_used" })
            set (p, id, 1.0f);
        set (p, "eq_b2_range", -6.0f);
    }

    std::atomic<bool> stop { false };
    std::atomic<long> blocksProcessed { 0 };
    std::vector<std::thread> audioThreads;
    for (int t = 0; t < numTracks; ++t)
    {
        // The loop thread captures tracks, stop and blocksProcessed by reference and t by value,
        // because t changes while the thread is still starting.
        audioThreads.emplace_back ([&, t]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            long block = 0;
            while (! stop.load())
            {
                // Each track gets its own frequency of 0.01 × (t + 1) radians per sample at 0.2
                // amplitude. Using block × 256 + i keeps the phase continuous from one block to
                // the next.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, 0.2f * (float) std::sin (0.01 * (t + 1) * (double) (block * 256 + i)));
                tracks[(size_t) t]->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            ADD_FAILURE() << "non-finite output on track " << t;
                ++block;
                blocksProcessed.fetch_add (1);
            }
        });
    }

    auto& registry = InstanceRegistry::getInstance();
    // A fixed seed repeats the sequence of picks, though not the thread timing.
    std::mt19937 rng (2024);
    auto pick = [&] { return (size_t) (rng() % numTracks); };

    // Saved once before the loop and reloaded by case 6 while the audio threads keep processing.
    juce::MemoryBlock saved;
    tracks[0]->getStateInformation (saved);

    const auto end = std::chrono::steady_clock::now() + runFor;
    int step = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        auto& a = *tracks[pick()];
        auto& b = *tracks[pick()];
        // Runs the ten cases in turn. a and b can be the same instance, so case 0 may link an
        // instance to itself.
        switch (step++ % 10)
        {
            case 0: a.setUnmaskTarget (b.instanceId.load()); break;
            case 1: a.setUnmaskTarget (0); break;
            case 2: a.startTrackListening(); break;
            case 3: (void) a.copyTrackSnapshot(); a.stopTrackListening(); (void) a.listeningSeconds(); break;
            case 4:
                if (registry.listening.load())
                    registry.stopListening();
                else
                    registry.startListening();
                break;
            case 5: (void) a.readMixCapture(); (void) a.getEffectiveRole(); break;
            case 6: a.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            case 7: { juce::MemoryBlock m; b.getStateInformation (m); break; }
            case 8:
            {
                // An instance comes and goes; links to it are made and broken.
                auto guest = std::make_unique<MorvProcessor>();
                // Links to an id whose instance is destroyed on the next line.
                a.setUnmaskTarget (guest->instanceId.load());
                guest.reset();
                break;
            }
            case 9:
                set (a, "out_gain", (float) (rng() % 12) - 6.0f);
                a.updateTrackProperties ({ "Bass " + juce::String (step), juce::Colour (0xff336699u) });
                break;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // Joining is required here: a still-joinable std::thread calls std::terminate when destroyed,
    // and the threads read tracks and stop by reference.
    stop = true;
    for (auto& t : audioThreads)
        t.join();

    // Leaves the process-wide registry not listening for later tests.
    registry.stopListening();

    // More than 40 blocks in all and over 100 steps show both sides actually ran during the 1.5 s.
    EXPECT_GT (blocksProcessed.load(), numTracks * 10);
    EXPECT_GT (step, 100);
}
