// The mix assistant's operations on the registry: the shared listening run, the analysis of every
// instance, applying and undoing the proposed gains, the focus switch and safe access to other
// instances. All run on the message thread.

#include "registry/InstanceRegistry.h"

#include "processor/MorvProcessor.h"

#include <algorithm>

namespace
{
const juce::String outGainId ("out_gain");
const juce::String mixFocusId ("mix_focus");
const juce::String mixIncludeId ("mix_include");

TrackSnapshot takeSnapshot (MorvProcessor& p)
{
    TrackSnapshot s;
    s.trackName = p.getTrackName();
    s.role = p.getEffectiveRole();
    s.focus = isMixFocus (p);
    s.include = isMixIncluded (p);

    const auto capture = p.readMixCapture();
    s.loudness = capture.loudness;
    s.seconds = capture.seconds;
    s.peakDb = capture.peakDb;
    s.rmsDb = capture.rmsDb;
    std::copy (std::begin (capture.bandLevels), std::end (capture.bandLevels), std::begin (s.bandLevels));

    s.outGain = p.rawValue (outGainId);
    return s;
}
} // namespace

bool isMixFocus (const MorvProcessor& p)
{
    return p.rawValue (mixFocusId) > 0.5f;
}

bool isMixIncluded (const MorvProcessor& p)
{
    return p.rawValue (mixIncludeId) > 0.5f;
}

// This takes the recursive lock again, so the locked operations below can call it from inside
// their own lock.
bool InstanceRegistry::isRegistered (const MorvProcessor* p) const
{
    const platform::ScopedLock lock (registryLock);
    return p != nullptr && std::find (instances.begin(), instances.end(), p) != instances.end();
}

//==============================================================================
void InstanceRegistry::startListening()
{
    const platform::ScopedLock lock (registryLock);
    // Audio threads compare this run number with the one they last saw and reset their mix
    // captures when it moves.
    listeningRun.fetch_add (1);
    listening.exchange (true);
    listenStartMs = platform::highResolutionMillis();
    results.clear();
    notes.clear();
    sumLufs = -120.0f;
    mixApplied = false;
    bumpRevision();
}

void InstanceRegistry::stopListening()
{
    const platform::ScopedLock lock (registryLock);
    // The stop time is set only when a run was actually active, so a second stop keeps the first
    // run's length.
    if (listening.exchange (false))
        listenStopMs = platform::highResolutionMillis();
    bumpRevision();
}

double InstanceRegistry::listeningSeconds() const
{
    // This is read without the lock. Example: a run started at 1000 ms and stopped at 4500 ms
    // gives 3.5 s. Before any run both times are 0, which gives 0, and max turns any negative
    // difference into 0.
    const double end = listening.load() ? platform::highResolutionMillis() : listenStopMs;
    return std::max (0.0, (end - listenStartMs) * 0.001);
}

void InstanceRegistry::analyseMix (MixProposal& proposal, int genre, int sumOption)
{
    // The lock is held through the whole analysis, so no instance can join or leave between its
    // snapshot and the storing of its result.
    const platform::ScopedLock lock (registryLock);

    std::vector<TrackSnapshot> snapshots;
    std::vector<MixResultEntry> fresh;
    snapshots.reserve (instances.size());
    fresh.reserve (instances.size());

    for (auto* p : instances)
    {
        snapshots.push_back (takeSnapshot (*p));
        // Each entry pairs the processor with its snapshot; its result is filled in after the
        // engine has run.
        fresh.push_back ({ p, snapshots.back(), {} });
    }

    proposal = computeMixProposal (snapshots, genre, sumOption);

    // Results are paired by position: entries[i] belongs to instances[i], because the snapshots
    // were taken in list order.
    for (size_t i = 0; i < fresh.size(); ++i)
        fresh[i].result = proposal.entries[i];

    results = std::move (fresh);
    notes = proposal.notes;
    sumLufs = proposal.sumLufs;
    mixApplied = false;
    bumpRevision();
}

//==============================================================================
bool InstanceRegistry::resultFor (const MorvProcessor* p, MixProposalEntry& result)
{
    const platform::ScopedLock lock (registryLock);
    const auto it = std::find_if (results.begin(), results.end(), [p] (const MixResultEntry& e) { return e.processor == p; });
    if (it == results.end())
        return false;

    result = it->result;
    return true;
}

juce::StringArray InstanceRegistry::getNotes()
{
    const platform::ScopedLock lock (registryLock);
    return notes;
}

bool InstanceRegistry::isApplied()
{
    const platform::ScopedLock lock (registryLock);
    return mixApplied;
}

bool InstanceRegistry::hasResults()
{
    const platform::ScopedLock lock (registryLock);
    return ! results.empty();
}

bool InstanceRegistry::canUndo()
{
    const platform::ScopedLock lock (registryLock);
    // The answer follows the same branch undoMix will take: a batch that is set wins over saved
    // gains.
    return batchApplied ? ! batchInstances.empty() : ! savedOutGains.empty();
}

//==============================================================================
void InstanceRegistry::applyMixProposal()
{
    const platform::ScopedLock lock (registryLock);
    // Only the latest apply can be undone; gains saved by an earlier apply are dropped here.
    savedOutGains.clear();

    for (const auto& e : results)
    {
        // The results can outlive an instance's removal, so the pointer is checked against the
        // live list before it is used.
        if (! isRegistered (e.processor))
            continue;

        // The previous gain is saved for every registered analysed instance, including unchanged
        // ones, so undo restores all of them.
        savedOutGains.push_back ({ e.processor, e.processor->rawValue (outGainId) });
        if (e.result.changed)
            e.processor->setParameterValue (outGainId, e.result.gainDb);
    }

    mixApplied = true;
    // Clearing the batch flag makes the next undoMix restore these gains rather than re-undo an
    // older batch.
    batchApplied = false;
    bumpRevision();
}

void InstanceRegistry::undoMix()
{
    const platform::ScopedLock lock (registryLock);

    // Undo acts on one layer only: a track batch is undone first, and the saved gains stay for a
    // later undo.
    if (batchApplied)
    {
        for (auto* p : batchInstances)
            if (isRegistered (p))
                p->undoTrackProposal();

        batchInstances.clear();
        batchApplied = false;
    }
    else
    {
        for (const auto& s : savedOutGains)
            if (isRegistered (s.processor))
                s.processor->setParameterValue (outGainId, s.outGain);

        savedOutGains.clear();
        mixApplied = false;
    }

    bumpRevision();
}

int InstanceRegistry::applyTrackAssistantToIncluded()
{
    const platform::ScopedLock lock (registryLock);
    batchInstances.clear();

    for (auto* p : instances)
    {
        if (! isMixIncluded (*p))
            continue;

        const auto proposal = p->buildTrackProposal();
        if (proposal.values.empty()) // less than 3 s of signal heard
            continue;

        p->applyTrackProposal (proposal);
        batchInstances.push_back (p);
    }

    // A non-empty batch discards the mix analysis and its applied flag. savedOutGains stay, but
    // undoMix takes the batch branch while batchApplied is set.
    batchApplied = ! batchInstances.empty();
    if (batchApplied)
    {
        results.clear();
        notes.clear();
        sumLufs = -120.0f;
        mixApplied = false;
    }

    bumpRevision();
    // The count is the number of instances whose proposal was applied; instances skipped as
    // excluded or too short are not counted.
    return (int) batchInstances.size();
}

//==============================================================================
int InstanceRegistry::getNumInstances()
{
    const platform::ScopedLock lock (registryLock);
    return (int) instances.size();
}

void InstanceRegistry::setFocus (MorvProcessor* p)
{
    const platform::ScopedLock lock (registryLock);

    for (auto* q : instances)
    {
        const bool wanted = q == p;
        // A parameter is written only where it differs from the wanted value, so unchanged
        // instances get no parameter change. A null p leaves every focus off.
        if (isMixFocus (*q) != wanted)
            q->setParameterValue (mixFocusId, wanted ? 1.0f : 0.0f);
    }

    bumpRevision();
}

bool InstanceRegistry::withInstance (MorvProcessor* p, const std::function<void (MorvProcessor&)>& f)
{
    const platform::ScopedLock lock (registryLock);
    if (! isRegistered (p))
        return false;

    // f runs under the lock, so a remove on another thread waits until f returns and p stays
    // registered throughout the call.
    f (*p);
    return true;
}

void InstanceRegistry::forEachInstance (const std::function<void (MorvProcessor&)>& f)
{
    const platform::ScopedLock lock (registryLock);
    for (auto* p : instances)
        f (*p);
}
