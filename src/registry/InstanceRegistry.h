#pragma once

#include "assistants/MixRecords.h"
#include "registry/PlatformLayer.h"

#include <array>
#include <atomic>
#include <vector>

class MorvProcessor;

// One record through which an instance publishes its 16 masking-band levels to other instances.
// One writer (the owner's audio thread), any number of readers, no lock.
struct ShareSlot
{
    static constexpr int numBands = 16;

    std::atomic<bool> inUse { false };
    std::atomic<int> generation { 0 };    // changes on every take and every release
    std::atomic<int> updateCounter { 0 }; // incremented by the owner after each write of levels
    std::array<std::atomic<float>, numBands> levels {};
};

struct SavedOutGain
{
    MorvProcessor* processor = nullptr;
    float outGain = 0.0f;
};

// All instances of the plug-in in one process (one loaded module) meet here.
class InstanceRegistry
{
public:
    static constexpr int numSlots = 256;

    static InstanceRegistry& getInstance();

    void add (MorvProcessor* p);
    void remove (MorvProcessor* p);

    // First free share slot (its levels set to -120 dB, generation bumped) or -1 when all are taken.
    int allocateSlot();
    void releaseSlot (int index);

    bool isIdUsedByOther (juce::int64 id, const MorvProcessor* self);
    void relinkUnmaskTargets();

    ShareSlot& slot (int index) noexcept { return slots[(size_t) juce::jlimit (0, numSlots - 1, index)]; }

    void bumpRevision() noexcept { revision.fetch_add (1); }

    std::atomic<int> mixGenre { 0 };
    std::atomic<int> mixSum { 0 };
    std::atomic<int> revision { 0 };

    platform::CriticalSection registryLock;
    std::vector<MorvProcessor*> instances;
    std::array<ShareSlot, numSlots> slots;

    std::atomic<int> listeningRun { 0 };
    std::atomic<bool> listening { false };
    double listenStartMs = 0.0, listenStopMs = 0.0;

    std::atomic<int> creationCount { 0 };

    std::vector<MixResultEntry> results;
    juce::StringArray notes;
    float sumLufs = -120.0f;
    bool mixApplied = false;
    std::vector<SavedOutGain> savedOutGains;
    std::vector<MorvProcessor*> batchInstances;
    bool batchApplied = false;

private:
    InstanceRegistry() = default;
    JUCE_DECLARE_NON_COPYABLE (InstanceRegistry)
};
