/*
 * Keeps one process-wide list of plug-in instances and a fixed array of share slots in which
 * instances publish masking-band levels to each other. add and remove change the list under
 * registryLock, then relink every instance's unmask target and bump the revision so observers
 * notice the change. remove also drops the instance from the mix results, saved gains and track
 * batch, so a later apply or undo never reaches it. Taking or releasing a slot changes its
 * generation, so a reader holding an older generation can tell that the slot changed hands.
 */
#include "registry/InstanceRegistry.h"

#include "processor/MorvProcessor.h"

#include <algorithm>

InstanceRegistry& InstanceRegistry::getInstance()
{
    // A function-local static is built on the first call, with thread-safe initialisation, and
    // lives until the program exits.
    static InstanceRegistry registry;
    return registry;
}

void InstanceRegistry::add (MorvProcessor* p)
{
    const platform::ScopedLock lock (registryLock);
    instances.push_back (p);
    // The relink runs after the push, so any instance whose unmask target is the new one finds it
    // at once.
    relinkUnmaskTargets();
    bumpRevision();
}

void InstanceRegistry::remove (MorvProcessor* p)
{
    const platform::ScopedLock lock (registryLock);

    instances.erase (std::remove (instances.begin(), instances.end(), p), instances.end());
    results.erase (std::remove_if (results.begin(), results.end(),
                                   [p] (const MixResultEntry& e) { return e.processor == p; }),
                   results.end());
    savedOutGains.erase (std::remove_if (savedOutGains.begin(), savedOutGains.end(),
                                         [p] (const SavedOutGain& e) { return e.processor == p; }),
                         savedOutGains.end());
    batchInstances.erase (std::remove (batchInstances.begin(), batchInstances.end(), p), batchInstances.end());

    // Once the last instance has gone, no audio thread is left in the run, so the shared listening
    // flag is cleared.
    if (instances.empty())
        listening.exchange (false);

    relinkUnmaskTargets();
    bumpRevision();
}

int InstanceRegistry::allocateSlot()
{
    const platform::ScopedLock lock (registryLock);

    // Linear scan where the first free slot wins: with slots 0 and 1 taken, the call returns 2.
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        if (s.inUse.load())
            continue;

        // The levels are reset before the slot is marked in use, so a reader never sees the
        // previous owner's levels under the new owner.
        for (auto& level : s.levels)
            level.exchange (-120.0f);
        s.generation.fetch_add (1);
        s.inUse.exchange (true);
        return i;
    }

    return -1;
}

void InstanceRegistry::releaseSlot (int index)
{
    // The unsigned cast rejects negatives and indices of 256 or more in one comparison: -1 becomes
    // a huge value and returns.
    if ((unsigned int) index >= (unsigned int) numSlots)
        return;

    const platform::ScopedLock lock (registryLock);
    auto& s = slots[(size_t) index];
    s.inUse.exchange (false);
    s.generation.fetch_add (1);
}

bool InstanceRegistry::isIdUsedByOther (juce::int64 id, const MorvProcessor* self)
{
    const platform::ScopedLock lock (registryLock);
    return std::any_of (instances.begin(), instances.end(),
                        [&] (const MorvProcessor* p) { return p != self && p->instanceId.load() == id; });
}

void InstanceRegistry::relinkUnmaskTargets()
{
    // The registry lock is recursive, so add and remove can call this while they already hold it.
    const platform::ScopedLock lock (registryLock);

    // An instance whose unmaskTargetId is 0, or whose target has no slot, gets slot -1 and
    // generation 0. If several instances carry the target id, the last one in the list wins.
    for (auto* r : instances)
    {
        int slotIndex = -1, gen = 0;
        const auto target = r->unmaskTargetId.load();

        if (target != 0)
        {
            for (auto* p : instances)
            {
                if (p != r && p->instanceId.load() == target && p->shareSlotIndex >= 0)
                {
                    slotIndex = p->shareSlotIndex;
                    gen = slots[(size_t) slotIndex].generation.load();
                }
            }
        }

        r->targetGeneration.exchange (gen);
        r->targetSlotIndex.exchange (slotIndex);
    }
}
