#pragma once

#include "registry/InstanceRegistry.h"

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
