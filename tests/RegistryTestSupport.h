#pragma once

#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The registry is process-wide: tests that run the mix assistant put its shared state back to a
// fresh process's before and after.
inline void clearMixState()
{
    auto& r = InstanceRegistry::getInstance();
    const platform::ScopedLock lock (r.registryLock);
    r.listening = false;
    r.results.clear();
    r.notes.clear();
    r.sumLufs = -120.0f;
    r.mixApplied = false;
    r.savedOutGains.clear();
    r.batchInstances.clear();
    r.batchApplied = false;
    r.mixGenre = 0;
    r.mixSum = 0;
}

// Marks p's published mix capture as belonging to the current listening run, as the audio thread's
// reset at the start of a run does, for tests that publish capture values themselves.
inline void belongsToCurrentRun (MorvProcessor& p)
{
    p.mixCapture.run = InstanceRegistry::getInstance().listeningRun.load();
}

// Leaves a mix-assistant result for p in the registry, as an analysis would, for tests of the
// code that only reads results.
inline void addMixResult (MorvProcessor& p, bool changed, float gainDb, float targetLufs = -120.0f,
                          const juce::String& label = {})
{
    auto& r = InstanceRegistry::getInstance();
    const platform::ScopedLock lock (r.registryLock);
    MixResultEntry e;
    e.processor = &p;
    e.result = { changed, gainDb, targetLufs, label };
    r.results.push_back (e);
}

// Base of tests whose instances meet in the process-wide registry: each test starts with no
// instance alive and no mix state, and ends by destroying its instances and clearing that state.
class RegistryInstancesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (InstanceRegistry::getInstance().instances.empty()) << "another test left instances alive";
        clearMixState();
    }

    void TearDown() override
    {
        instances.clear();
        clearMixState();
    }

    // A registered instance with the host's track name and colour; mono: one channel in and out.
    MorvProcessor& makeInstance (const char* name, juce::Colour colour = {}, bool mono = false)
    {
        instances.push_back (std::make_unique<MorvProcessor>());
        auto& p = *instances.back();

        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (p.setBusesLayout (layout));
        }

        p.updateTrackProperties ({ name, colour });
        return p;
    }

    // Closes one instance, as a host removes a plug-in from a track.
    void destroyInstance (MorvProcessor& p)
    {
        instances.erase (std::find_if (instances.begin(), instances.end(), [&] (auto& u) { return u.get() == &p; }));
    }

    std::vector<std::unique_ptr<MorvProcessor>> instances;
};
