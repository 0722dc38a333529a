#pragma once

#include "assistants/MixAssistant.h"
#include "registry/PlatformLayer.h"

#include <array>
#include <atomic>
#include <functional>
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

    //==============================================================================
    // The mix assistant's operations on all instances. Message thread only; every one except
    // listeningSeconds holds registryLock for its whole work, and every edit of an instance first
    // checks that the instance is still registered.

    // A new shared listening run: the audio threads see the new run number and reset their mix
    // captures. Clears the last analysis; the undo state stays.
    void startListening();
    void stopListening();
    // Length of the current run, or of the last one once it has stopped; 0 before any run.
    double listeningSeconds() const;

    // Snapshots every instance, runs the engine into proposal and keeps the result per instance.
    void analyseMix (MixProposal& proposal, int genre, int sumOption);

    // The last analysis's proposal for p; false when it has none.
    bool resultFor (const MorvProcessor* p, MixProposalEntry& result);
    juce::StringArray getNotes();
    bool isApplied();
    bool hasResults();
    bool canUndo();

    // Writes every changed proposed "out_gain" and keeps every analysed instance's previous gain.
    void applyMixProposal();
    // Undoes the last track-assistant batch, or else the last applied gains.
    void undoMix();
    // Runs and applies the track assistant on every included instance that heard enough signal;
    // returns the number of instances changed.
    int applyTrackAssistantToIncluded();

    int getNumInstances();
    // Gives p the focus and takes it from every other instance (null: nobody has focus).
    void setFocus (MorvProcessor* p);

    // Calls f with p, under the lock, only while p is registered; returns whether it did.
    bool withInstance (MorvProcessor* p, const std::function<void (MorvProcessor&)>& f);
    // Calls f for every registered instance in order, under the lock.
    void forEachInstance (const std::function<void (MorvProcessor&)>& f);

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

    bool isRegistered (const MorvProcessor* p) const;

    JUCE_DECLARE_NON_COPYABLE (InstanceRegistry)
};

// The instance's "mix_focus" and "mix_include" switches (on when the raw value is above 0.5).
bool isMixFocus (const MorvProcessor& p);
bool isMixIncluded (const MorvProcessor& p);
