/*
 * Drives the shared InstanceRegistry end to end with real processor instances: listening runs, mix
 * analysis, applying and undoing gains, focus switching, instance lookup, saved genre and sum
 * settings, and the track-assistant batch. Captures reach the registry either through setCapture,
 * which writes a processor's mixCapture directly, or through play, which pushes a sine through
 * processBlock while a run is open. analyseMix snapshots every registered instance in registration
 * order and stores one result per instance. applyMixProposal, applyTrackAssistantToIncluded and
 * undoMix then act on those results and on the saved out_gain and batch undo state. Destroying an
 * instance removes it from the results and from the undo lists, and the tests check that each step
 * leaves the flags and the revision counter as expected.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RegistryTestSupport.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <cmath>
#include <memory>
#include <thread>

using ::testing::FloatEq;
using ::testing::Pointwise;

namespace
{
// Every test works on the one registry returned here, so each check reads state that any instance
// or earlier call in the same test may have changed.
InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }

// Reads the parameter's plain value through its atomic, so gains compare in dB rather than in
// normalised form.
float raw (const MorvProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Publishes a mix capture as the audio thread would at the end of a listening run.
void setCapture (MorvProcessor& p, float loudness, float seconds, float peakDb = -6.0f, float rmsDb = -20.0f,
                 float lowBands = -20.0f, float otherBands = -140.0f)
{
    // Band levels are split into the first six bands and the rest, which gives a low-heavy
    // spectrum by default. belongsToCurrentRun is called last, after every field is written, so
    // the whole capture counts for the run that is open.
    auto& c = p.mixCapture;
    c.loudness = loudness;
    c.seconds = seconds;
    c.peakDb = peakDb;
    c.rmsDb = rmsDb;
    for (size_t i = 0; i < c.bandLevels.size(); ++i)
        c.bandLevels[i] = i < 6 ? lowBands : otherBands;
    belongsToCurrentRun (p);
}

// Counts the complete change gestures and value writes that reach one parameter of a processor.
struct WriteCounter : juce::AudioProcessorParameter::Listener
{
    // The listener is added in the constructor and removed in the destructor, so a counter must be
    // destroyed before its processor; FocusMovesBetweenInstancesAndWritesOnlyChanges closes its
    // counters' scope before destroyInstance for that reason.
    WriteCounter (MorvProcessor& p, const char* id) : param (*p.parameters.getParameter (id)) { param.addListener (this); }
    ~WriteCounter() override { param.removeListener (this); }

    void parameterValueChanged (int, float) override { ++writes; }
    // The gesture flag picks which counter to bump: begins when a gesture starts, ends when it
    // finishes.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& param;
    int writes = 0, begins = 0, ends = 0;
};

class MixAssistantOps : public RegistryInstancesTest
{
protected:
    // Prepares the instance before setting out_gain, so every instance starts from a known gain at
    // the fixture's rate and block size.
    MorvProcessor& make (const char* name, float outGain = 0.0f)
    {
        auto& p = makeInstance (name);
        p.prepareToPlay (sampleRate, blockSize);
        p.setParameterValue ("out_gain", outGain);
        return p;
    }

    // An instance whose last listening run heard 20 s of signal at the given loudness.
    MorvProcessor& makeHeard (const char* name, float loudness, float outGain = 0.0f)
    {
        auto& p = make (name, outGain);
        setCapture (p, loudness, 20.0f);
        return p;
    }

    // Runs a stereo 1 kHz sine of the given peak amplitude through each instance in turn, as its
    // host would. Per BS.1770 such a sine reads 20·log10(amplitude) LUFS.
    static void play (std::initializer_list<std::pair<MorvProcessor*, float>> tracks, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // Phase step per sample for 1 kHz at 48 kHz: 2π·1000/48000 ≈ 0.1309 rad.
        const double w = 2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;

        for (auto [p, amplitude] : tracks)
        {
            // The phase restarts for each instance but carries across blocks, so each instance
            // hears a continuous sine.
            double phase = 0.0;
            // Two seconds give 96000 samples, or 200 blocks of 480. Instances are played one after
            // another, yet all within the same open run.
            for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
            {
                for (int n = 0; n < blockSize; ++n, phase += w)
                    buffer.setSample (0, n, (float) (amplitude * std::sin (phase)));
                // Copies the left channel to the right, so both channels carry the same sine.
                buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
                p->processBlock (buffer, midi);
            }
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;
};
} // namespace

//==============================================================================
TEST_F (MixAssistantOps, ListeningRunCountsAndTimesItself)
{
    auto& r = registry();
    auto& a = make ("A");
    addMixResult (a, true, 3.0f);
    {
        const platform::ScopedLock lock (r.registryLock);
        r.notes.add ("old");
        r.mixApplied = true;
        r.savedOutGains.push_back ({ &a, 1.0f });
    }

    const int run = r.listeningRun.load(), rev = r.revision.load();
    // Starting a run bumps the run counter and the revision, and clears results, notes and the
    // applied flag, but keeps savedOutGains, so canUndo stays true.
    r.startListening();

    EXPECT_TRUE (r.listening.load());
    EXPECT_EQ (r.listeningRun.load(), run + 1);
    EXPECT_GT (r.revision.load(), rev);
    EXPECT_FALSE (r.hasResults());
    EXPECT_TRUE (r.getNotes().isEmpty());
    EXPECT_FALSE (r.isApplied());
    EXPECT_TRUE (r.canUndo()); // a new run leaves the undo state alone

    MixProposalEntry entry;
    EXPECT_FALSE (r.resultFor (&a, entry));

    // While the run is open, listeningSeconds grows with wall-clock time; the 60 ms sleep must
    // show at least 50 ms.
    const double t0 = r.listeningSeconds();
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    const double t1 = r.listeningSeconds();
    EXPECT_GE (t1 - t0, 0.05);

    r.stopListening();
    EXPECT_FALSE (r.listening.load());
    // After stopping, the value is frozen at the stop time and no longer grows.
    const double stopped = r.listeningSeconds();
    EXPECT_GE (stopped, t1);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (r.listeningSeconds(), stopped);

    // Stopping again keeps the stop time but still signals a change.
    const double stopMs = r.listenStopMs;
    const int rev2 = r.revision.load();
    r.stopListening();
    EXPECT_EQ (r.listenStopMs, stopMs);
    EXPECT_EQ (r.listeningSeconds(), stopped);
    EXPECT_GT (r.revision.load(), rev2);
    EXPECT_EQ (r.listeningRun.load(), run + 1);
}

TEST_F (MixAssistantOps, ListeningSecondsNeverNegative)
{
    auto& r = registry();
    {
        const platform::ScopedLock lock (r.registryLock);
        // Both times zero means no run yet and gives 0; a start later than the stop would give a
        // negative span, which is also reported as 0.
        r.listenStartMs = 0.0;
        r.listenStopMs = 0.0;
    }
    EXPECT_EQ (r.listeningSeconds(), 0.0); // before any run

    {
        const platform::ScopedLock lock (r.registryLock);
        r.listenStartMs = 5000.0;
        r.listenStopMs = 1000.0;
    }
    EXPECT_EQ (r.listeningSeconds(), 0.0);
}

TEST_F (MixAssistantOps, LastInstanceLeavingEndsTheRun)
{
    auto& a = make ("A");
    registry().startListening();
    // Destroying the only registered instance closes the open run.
    destroyInstance (a);
    EXPECT_FALSE (registry().listening.load());
}

//==============================================================================
TEST_F (MixAssistantOps, ApplyWritesChangedGainsAndUndoRestoresThem)
{
    auto& r = registry();
    auto& a = make ("A", -1.0f);
    auto& b = make ("B", 2.0f);
    auto& c = make ("C", 0.5f);
    // The second argument becomes the entry's changed flag and the third its gainDb, as
    // ResultLookupFindsOnlyAnalysedInstances shows; b is unchanged, so it must not be written.
    addMixResult (a, true, -3.5f);
    addMixResult (b, false, 2.0f);
    addMixResult (c, true, 6.0f);

    WriteCounter countA (a, "out_gain"), countB (b, "out_gain");
    const int rev = r.revision.load();
    // Apply writes each changed result as one begin, write and end gesture, and saves the prior
    // out_gain of every result, changed or not, in results order.
    r.applyMixProposal();

    auto gains = [&] { return std::vector<float> { raw (a, "out_gain"), raw (b, "out_gain"), raw (c, "out_gain") }; };
    EXPECT_THAT (gains(), Pointwise (FloatEq(), { -3.5f, 2.0f, 6.0f }));
    EXPECT_EQ (countA.writes, 1);
    EXPECT_EQ (countA.begins, 1);
    EXPECT_EQ (countA.ends, 1);
    EXPECT_EQ (countB.writes, 0); // unchanged: kept for undo but not written
    EXPECT_TRUE (r.isApplied());
    EXPECT_TRUE (r.canUndo());
    EXPECT_GT (r.revision.load(), rev);
    {
        const platform::ScopedLock lock (r.registryLock);
        ASSERT_EQ (r.savedOutGains.size(), 3u);
        EXPECT_EQ (r.savedOutGains[1].processor, &b);
        EXPECT_FLOAT_EQ (r.savedOutGains[1].outGain, 2.0f);
    }

    // Undo restores a as another full gesture, bringing its begin and end counts to two, and then
    // clears both the applied state and the undo state.
    r.undoMix();
    EXPECT_THAT (gains(), Pointwise (FloatEq(), { -1.0f, 2.0f, 0.5f }));
    EXPECT_EQ (countA.begins, 2);
    EXPECT_EQ (countA.ends, 2);
    EXPECT_FALSE (r.isApplied());
    EXPECT_FALSE (r.canUndo());
}

TEST_F (MixAssistantOps, UndoAfterTwoAppliesRestoresTheGainsBeforeTheSecond)
{
    auto& r = registry();
    auto& a = make ("A", 0.0f);
    addMixResult (a, true, 4.0f);
    r.applyMixProposal();

    {
        const platform::ScopedLock lock (r.registryLock);
        // Edits the stored result under the lock to stand for a newer proposal before the second
        // apply.
        r.results.front().result.gainDb = 7.0f;
    }
    // The second apply replaces the saved gains with the values just before it, 4.0, so only one
    // undo level exists.
    r.applyMixProposal();
    EXPECT_FLOAT_EQ (raw (a, "out_gain"), 7.0f);

    r.undoMix();
    EXPECT_FLOAT_EQ (raw (a, "out_gain"), 4.0f);
    EXPECT_FALSE (r.canUndo());

    r.undoMix(); // nothing left: changes nothing
    EXPECT_FLOAT_EQ (raw (a, "out_gain"), 4.0f);
}

TEST_F (MixAssistantOps, UndoSkipsAnInstanceThatWasClosed)
{
    auto& r = registry();
    auto& a = make ("A", 1.0f);
    auto& b = make ("B", 1.0f);
    addMixResult (a, true, -2.0f);
    addMixResult (b, true, -4.0f);
    r.applyMixProposal();

    // Closing an instance drops its entries from both savedOutGains and results.
    destroyInstance (a);
    {
        const platform::ScopedLock lock (r.registryLock);
        EXPECT_EQ (r.savedOutGains.size(), 1u); // the closed instance left the undo list
        EXPECT_EQ (r.results.size(), 1u);
    }

    r.undoMix();
    EXPECT_FLOAT_EQ (raw (b, "out_gain"), 1.0f);
}

TEST_F (MixAssistantOps, ApplyWithoutResultsEndsEveryUndo)
{
    auto& r = registry();
    auto& a = make ("A", 1.0f);
    {
        const platform::ScopedLock lock (r.registryLock);
        // Plants a stale saved gain of 5 and an applied batch while there are no results.
        r.savedOutGains.push_back ({ &a, 5.0f });
        r.batchInstances.push_back (&a);
        r.batchApplied = true;
    }

    // With no results, apply marks the mix applied, drops both the gain undo and the batch undo,
    // and writes nothing, so a stays at 1 rather than 5.
    r.applyMixProposal();

    EXPECT_TRUE (r.isApplied());
    EXPECT_FALSE (r.canUndo());
    {
        const platform::ScopedLock lock (r.registryLock);
        EXPECT_FALSE (r.batchApplied);
        EXPECT_TRUE (r.savedOutGains.empty());
    }
    EXPECT_FLOAT_EQ (raw (a, "out_gain"), 1.0f);
}

TEST_F (MixAssistantOps, ResultLookupFindsOnlyAnalysedInstances)
{
    auto& r = registry();
    auto& a = make ("A");
    addMixResult (a, true, -6.5f);
    // Made after the results were stored, so it has no result to find.
    auto& late = make ("Late");

    MixProposalEntry entry;
    ASSERT_TRUE (r.resultFor (&a, entry));
    EXPECT_TRUE (entry.changed);
    EXPECT_FLOAT_EQ (entry.gainDb, -6.5f);
    EXPECT_FALSE (r.resultFor (&late, entry));
    EXPECT_FALSE (r.resultFor (nullptr, entry));
}

//==============================================================================
TEST_F (MixAssistantOps, FocusMovesBetweenInstancesAndWritesOnlyChanges)
{
    auto& r = registry();
    auto& a = make ("A");
    auto& b = make ("B");
    auto& c = make ("C");
    {
        WriteCounter countA (a, "mix_focus"), countB (b, "mix_focus"), countC (c, "mix_focus");

        // setFocus writes mix_focus on the newly focused instance and on the one that held it
        // before, and writes nothing else.
        r.setFocus (&a);
        EXPECT_TRUE (isMixFocus (a));
        EXPECT_FALSE (isMixFocus (b));
        EXPECT_EQ (countA.writes, 1);
        EXPECT_EQ (countB.writes + countC.writes, 0);

        r.setFocus (&b);
        EXPECT_FALSE (isMixFocus (a));
        EXPECT_TRUE (isMixFocus (b));
        // a now has two writes, set then cleared, each as its own gesture.
        EXPECT_EQ (countA.writes, 2);
        EXPECT_EQ (countA.begins, 2);
        EXPECT_EQ (countA.ends, 2);

        // Focus on the instance that already has it: nothing written, but a change is signalled.
        const int rev = r.revision.load();
        r.setFocus (&b);
        EXPECT_EQ (countA.writes + countB.writes + countC.writes, 3);
        EXPECT_GT (r.revision.load(), rev);

        // A focus switched on by hand elsewhere is cleared by the next switch.
        c.setParameterValue ("mix_focus", 1.0f);
        r.setFocus (&a);
        int focused = 0;
        r.forEachInstance ([&] (MorvProcessor& p) { focused += isMixFocus (p) ? 1 : 0; });
        EXPECT_EQ (focused, 1);
        EXPECT_TRUE (isMixFocus (a));
    }

    // Null, or an instance that has left, takes focus from everyone.
    auto* gone = &a;
    destroyInstance (a);
    r.setFocus (gone);
    EXPECT_FALSE (isMixFocus (b));
    EXPECT_FALSE (isMixFocus (c));
    r.setFocus (&b);
    r.setFocus (nullptr);
    EXPECT_FALSE (isMixFocus (b));
}

TEST_F (MixAssistantOps, SwitchesReadTheirParameters)
{
    auto& a = make ("A");
    EXPECT_TRUE (isMixIncluded (a)); // defaults: included, no focus
    EXPECT_FALSE (isMixFocus (a));

    a.setParameterValue ("mix_include", 0.0f);
    a.setParameterValue ("mix_focus", 1.0f);
    EXPECT_FALSE (isMixIncluded (a));
    EXPECT_TRUE (isMixFocus (a));
}

TEST_F (MixAssistantOps, InstanceAccessOnlyReachesRegisteredInstances)
{
    auto& r = registry();
    auto& a = make ("A");
    auto& b = make ("B");
    auto& c = make ("C");
    EXPECT_EQ (r.getNumInstances(), 3);

    juce::StringArray names;
    r.forEachInstance ([&] (MorvProcessor& p) { names.add (p.getTrackName()); });
    EXPECT_EQ (names, juce::StringArray ({ "A", "B", "C" }));

    int calls = 0;
    // withInstance runs the callback only for a registered instance and returns whether it did, so
    // calls ends at one.
    EXPECT_TRUE (r.withInstance (&b, [&] (MorvProcessor& p) { EXPECT_EQ (&p, &b); ++calls; }));

    auto* gone = &b;
    destroyInstance (b);
    EXPECT_FALSE (r.withInstance (gone, [&] (MorvProcessor&) { ++calls; }));
    EXPECT_FALSE (r.withInstance (nullptr, [&] (MorvProcessor&) { ++calls; }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (r.getNumInstances(), 2);

    names.clear();
    r.forEachInstance ([&] (MorvProcessor& p) { names.add (p.getTrackName()); });
    EXPECT_EQ (names, juce::StringArray ({ "A", "C" }));
    juce::ignoreUnused (a, c);
}


TEST_F (MixAssistantOps, AnalysisSnapshotsEveryInstanceAndKeepsTheProposal)
{
    auto& r = registry();
    auto& vox = make ("Lead Vox");               // role from the name: Lead-Gesang
    auto& kick = make ("Kick In");               // Kick
    auto& gtr = make ("Guitar L");               // the "role" choice wins: Synth-Lead
    auto& mystery = make ("Mystery", -2.0f);     // no name rule: low, even spectrum gives Bass
    auto& outsider = make ("Outsider", 1.5f);
    gtr.setParameterValue ("role", 14.0f);
    outsider.setParameterValue ("mix_include", 0.0f);

    setCapture (vox, -18.0f, 40.0f);
    setCapture (kick, -20.0f, 40.0f);
    setCapture (gtr, -20.0f, 40.0f);
    setCapture (mystery, -25.0f, 40.0f, -12.0f, -22.0f);
    // Outsider is both excluded and heard for 0 s, yet it still gets a result entry below.
    setCapture (outsider, -30.0f, 0.0f);
    mystery.mixCapture.bandLevels[30] = -90.0f;

    const int rev = r.revision.load();
    MixProposal proposal;
    // Genre 0 and sum option 0 give pop offsets and no shift.
    r.analyseMix (proposal, 0, 0);
    EXPECT_GT (r.revision.load(), rev);

    const platform::ScopedLock lock (r.registryLock);
    ASSERT_EQ (r.results.size(), 5u);

    // Results follow registration order and include the excluded instance.
    const MorvProcessor* order[] = { &vox, &kick, &gtr, &mystery, &outsider };
    const int roles[] = { 16, 1, 14, 9, 19 };
    // Kick -20 → -19 → +1; guitar as synth lead -20 → -22 → -2; Mystery as bass -25 → -21 → +4
    // regardless of its -2 out_gain; Outsider keeps its 1.5.
    const float gains[] = { 0.0f, 1.0f, -2.0f, 4.0f, 1.5f };
    for (size_t i = 0; i < 5; ++i)
    {
        const auto& e = r.results[i];
        EXPECT_EQ (e.processor, order[i]) << i;
        EXPECT_EQ (e.snapshot.trackName, order[i]->getTrackName()) << i;
        EXPECT_EQ (e.snapshot.role, roles[i]) << i;
        EXPECT_FLOAT_EQ (e.result.gainDb, gains[i]) << i;
        EXPECT_EQ (e.result.label, proposal.entries[i].label) << i;
        EXPECT_EQ (e.result.changed, proposal.entries[i].changed) << i;
    }

    const auto& m = r.results[3].snapshot;
    EXPECT_FLOAT_EQ (m.loudness, -25.0f);
    EXPECT_FLOAT_EQ (m.seconds, 40.0f);
    EXPECT_FLOAT_EQ (m.peakDb, -12.0f);
    EXPECT_FLOAT_EQ (m.rmsDb, -22.0f);
    EXPECT_FLOAT_EQ (m.bandLevels[0], -20.0f);
    EXPECT_FLOAT_EQ (m.bandLevels[30], -90.0f);
    EXPECT_FLOAT_EQ (m.outGain, -2.0f);
    EXPECT_TRUE (m.include);
    EXPECT_FALSE (m.focus);
    EXPECT_FALSE (r.results[4].snapshot.include);
    EXPECT_EQ (r.results[4].result.label, "ausgeschlossen");

    EXPECT_EQ (proposal.anchorIndex, 0);
    EXPECT_EQ (r.notes, proposal.notes);
    EXPECT_EQ (r.notes, juce::StringArray ("Anker: Lead Vox (Lead-Gesang)"));
    EXPECT_EQ (r.sumLufs, proposal.sumLufs);
    // Analysis alone never marks the mix applied.
    EXPECT_FALSE (r.mixApplied);
}

TEST_F (MixAssistantOps, AnalyseApplyUndoAcrossInstances)
{
    auto& r = registry();
    r.startListening();
    auto& vox = makeHeard ("Vox", -18.0f);
    auto& kick = makeHeard ("Kick", -24.0f, 0.5f); // target -19: +5.0
    auto& snare = makeHeard ("Snare", -26.0f);     // target -20: +6.0
    r.stopListening();
    MixProposal proposal;
    r.analyseMix (proposal, r.mixGenre.load(), r.mixSum.load());
    ASSERT_TRUE (r.hasResults());

    r.applyMixProposal();
    // The written gain is absolute: the kick goes from 0.5 to -19 + 24 = 5, not to 0.5 + 5.
    EXPECT_FLOAT_EQ (raw (kick, "out_gain"), 5.0f);
    EXPECT_FLOAT_EQ (raw (snare, "out_gain"), 6.0f);
    EXPECT_FLOAT_EQ (raw (vox, "out_gain"), 0.0f);
    EXPECT_TRUE (r.isApplied());

    // A new analysis ("Neu berechnen") sees the applied gains, leaves nothing to change, and
    // keeps the apply undoable.
    r.analyseMix (proposal, 0, 0);
    // The capture is unchanged and the kick's proposed 5 equals its current out_gain, so nothing
    // is left to apply, and the applied flag drops while the undo remains.
    EXPECT_FALSE (r.isApplied());
    EXPECT_TRUE (r.canUndo());
    MixProposalEntry entry;
    ASSERT_TRUE (r.resultFor (&kick, entry));
    EXPECT_FALSE (entry.changed);
    EXPECT_FLOAT_EQ (entry.gainDb, 5.0f);

    // The snare closes before the undo: the others get their gains back.
    destroyInstance (snare);
    // Undo restores the kick to 0.5 and the vocal to 0, skipping the closed snare.
    r.undoMix();
    EXPECT_FLOAT_EQ (raw (kick, "out_gain"), 0.5f);
    EXPECT_FLOAT_EQ (raw (vox, "out_gain"), 0.0f);
    EXPECT_FALSE (r.canUndo());
}

TEST_F (MixAssistantOps, InstanceDestroyedBetweenAnalysisAndApplyIsSkipped)
{
    auto& r = registry();
    auto& vox = makeHeard ("Vox", -18.0f);
    auto& bass = makeHeard ("Bass", -30.0f); // target -21: +9.0
    auto& keys = makeHeard ("Keys", -30.0f); // target -24: +6.0

    MixProposal proposal;
    r.analyseMix (proposal, 0, 0);
    // The bass closes after analysis but before apply.
    destroyInstance (bass);

    MixProposalEntry entry;
    EXPECT_TRUE (r.resultFor (&keys, entry));
    r.applyMixProposal();
    EXPECT_FLOAT_EQ (raw (keys, "out_gain"), 6.0f);

    const platform::ScopedLock lock (r.registryLock);
    // The bass's result is gone, and the saved gains cover only the remaining instances in results
    // order: the vocal, then the keys.
    EXPECT_EQ (r.results.size(), 2u);
    ASSERT_EQ (r.savedOutGains.size(), 2u);
    EXPECT_EQ (r.savedOutGains[1].processor, &keys);
}

TEST_F (MixAssistantOps, FocusedInstanceAnchorsTheAnalysis)
{
    auto& r = registry();
    auto& vox = makeHeard ("Vox", -18.0f);
    auto& gtr = makeHeard ("Rhythm Gtr", -16.0f);
    makeHeard ("Late Keys", -20.0f);

    r.setFocus (&gtr);
    MixProposal proposal;
    r.analyseMix (proposal, 1, 0); // Rock: E-Gitarre -3, Lead-Gesang 0, Klavier/Keys -7

    EXPECT_EQ (proposal.anchorIndex, 1);
    EXPECT_EQ (r.getNotes(), juce::StringArray (juce::String::fromUTF8 ("Anker: Rhythm Gtr (E-Gitarre), als Fokus gew\xc3\xa4hlt")));
    MixProposalEntry entry;
    ASSERT_TRUE (r.resultFor (&vox, entry));
    // The guitar anchors at -16 with offset -3, so the zero-offset reference is -13; the vocal
    // targets -13 and needs +5.
    EXPECT_FLOAT_EQ (entry.targetLufs, -13.0f);
    EXPECT_FLOAT_EQ (entry.gainDb, 5.0f);

    // Moving the focus and analysing again moves the anchor.
    r.setFocus (&vox);
    r.analyseMix (proposal, 1, 0);
    EXPECT_EQ (proposal.anchorIndex, 0);
    ASSERT_TRUE (r.resultFor (&gtr, entry));
    // With the vocal anchoring at -18, the guitar targets -18 - 3 = -21.
    EXPECT_FLOAT_EQ (entry.targetLufs, -21.0f);
}

TEST_F (MixAssistantOps, GenreAndSumWordsTravelWithTheSavedState)
{
    auto& r = registry();
    auto& vox = makeHeard ("Vox", -18.0f);
    auto& kick = makeHeard ("Kick", -20.0f);

    r.mixGenre = 2; // Elektronisch
    r.mixSum = 3;   // -16 LUFS
    juce::MemoryBlock electronicLoud;
    // The saved state carries the registry's current genre and sum option, not a per-instance
    // copy.
    vox.getStateInformation (electronicLoud);

    r.mixGenre = 4; // Akustik
    r.mixSum = 0;
    juce::MemoryBlock acousticKeep;
    kick.getStateInformation (acousticKeep);

    // A project loads: the last instance restored wins.
    r.mixGenre = 0;
    // The kick is restored first and the vocal last, so the vocal's saved 2 and 3 end up in the
    // registry.
    kick.setStateInformation (acousticKeep.getData(), (int) acousticKeep.getSize());
    vox.setStateInformation (electronicLoud.getData(), (int) electronicLoud.getSize());
    EXPECT_EQ (r.mixGenre.load(), 2);
    EXPECT_EQ (r.mixSum.load(), 3);

    // The panel analyses with the registry's words: kick at +1 relative to the vocal, both
    // shifted so the sum estimate reaches -16 LUFS.
    MixProposal proposal;
    r.analyseMix (proposal, r.mixGenre.load(), r.mixSum.load());
    // The targets are -18 for the vocal and -17 for the kick, and the shift moves their power sum
    // onto -16.
    const double shift = -16.0 - 10.0 * std::log10 (std::pow (10.0, -1.8) + std::pow (10.0, -1.7));
    MixProposalEntry entry;
    ASSERT_TRUE (r.resultFor (&kick, entry));
    EXPECT_NEAR (entry.targetLufs, -17.0 + shift, 1e-4);
    ASSERT_EQ (r.getNotes().size(), 2);
    EXPECT_TRUE (r.getNotes()[1].startsWith (juce::String::fromUTF8 ("Summe gesch\xc3\xa4tzt auf -16.")));

    // Restoring the kick's state again writes its saved 4 and 0 back into the registry.
    kick.setStateInformation (acousticKeep.getData(), (int) acousticKeep.getSize());
    EXPECT_EQ (r.mixGenre.load(), 4);
    EXPECT_EQ (r.mixSum.load(), 0);
}

//==============================================================================
TEST_F (MixAssistantOps, ListeningRunMeasuresRealAudioBeforeTheOutputStage)
{
    auto& r = registry();
    auto& vox = make ("Lead Vox");
    auto& kick = make ("Kick");
    auto& idle = make ("Bass");

    r.startListening();
    play ({ { &vox, 0.1f }, { &kick, 0.05f } }, 2.0); // -20 and -26.02 LUFS; the bass stays silent
    r.stopListening();

    MixProposal proposal;
    r.analyseMix (proposal, 0, 0);

    // The integrated loudness comes in 0.1 LU steps (bin centres), so the kick's gain is worked
    // out from the measured levels: 1 dB under the vocal.
    MixProposalEntry entry;
    float expectedGain = 0.0f;
    {
        const platform::ScopedLock lock (r.registryLock);
        ASSERT_EQ (r.results.size(), 3u);
        // Results are in registration order: vocal, kick, then the idle bass.
        const float voxLufs = r.results[0].snapshot.loudness, kickLufs = r.results[1].snapshot.loudness;
        EXPECT_NEAR (voxLufs, -20.0f, 0.06f);
        EXPECT_NEAR (kickLufs, -26.02f, 0.06f);
        // The expected gain is rounded to 0.1 dB like the engine's output, e.g. readings of -20.0
        // and -26.0 give -20 - 1 + 26 = 5.0.
        expectedGain = std::round (10.0f * (voxLufs - 1.0f - kickLufs)) / 10.0f;
        EXPECT_GE (r.results[0].snapshot.seconds, 1.0f);
        // A sine of amplitude 0.1 peaks at -20 dBFS, and its RMS lies 3.01 dB lower.
        EXPECT_NEAR (r.results[0].snapshot.peakDb, -20.0f, 0.05f);
        EXPECT_NEAR (r.results[0].snapshot.rmsDb, -23.01f, 0.05f);
        // The silent bass reads -120, which keeps it out of the proposal.
        EXPECT_EQ (r.results[2].snapshot.loudness, -120.0f);
    }
    ASSERT_TRUE (r.resultFor (&kick, entry));
    EXPECT_FLOAT_EQ (entry.gainDb, expectedGain);
    EXPECT_NEAR (entry.gainDb, 5.0f, 0.15f);
    EXPECT_TRUE (entry.changed);
    ASSERT_TRUE (r.resultFor (&idle, entry));
    EXPECT_EQ (entry.label, juce::String::fromUTF8 ("kein Signal geh\xc3\xb6rt"));

    r.applyMixProposal();
    const float applied = raw (kick, "out_gain");
    EXPECT_NEAR (applied, expectedGain, 1.0e-4f);

    // A second run hears the same levels, because the capture sits before "out_gain": the applied
    // gain is now the proposal.
    r.startListening();
    // Starting a new run clears the results, so the lookup fails until the next analysis.
    EXPECT_FALSE (r.resultFor (&kick, entry));
    play ({ { &vox, 0.1f }, { &kick, 0.05f } }, 2.0);
    r.stopListening();
    r.analyseMix (proposal, 0, 0);
    ASSERT_TRUE (r.resultFor (&kick, entry));
    EXPECT_FALSE (entry.changed);
    EXPECT_NEAR (entry.gainDb, applied, 1.0e-4f);

    r.undoMix(); // the run and the analysis kept the undo
    EXPECT_FLOAT_EQ (raw (kick, "out_gain"), 0.0f);
}

// Hosts prepare again (a bounce, a new device) and stop processing muted or frozen tracks.
TEST_F (MixAssistantOps, ProposalOutlivesAPrepareAndATrackNotProcessedInANewRunHeardNothing)
{
    auto& r = registry();
    auto& vox = make ("Lead Vox");
    auto& kick = make ("Kick");

    r.startListening();
    play ({ { &vox, 0.1f }, { &kick, 0.05f } }, 2.0);
    r.stopListening();

    // Re-preparing at another rate and block size, then playing a loud burst with no run open,
    // must leave the capture from the last run in place.
    for (auto* p : { &vox, &kick })
        p->prepareToPlay (44100.0, 256);
    play ({ { &vox, 0.5f }, { &kick, 0.5f } }, 0.1);

    MixProposal proposal;
    r.analyseMix (proposal, 0, 0);
    MixProposalEntry entry;
    ASSERT_TRUE (r.resultFor (&kick, entry));
    // The gain still matches the first run's levels, about +5.
    EXPECT_NEAR (entry.gainDb, 5.0f, 0.15f);

    // The next run plays only the vocal: the kick's track is muted.
    r.startListening();
    // Only the vocal is processed in this run, so the kick's capture does not belong to it.
    play ({ { &vox, 0.1f } }, 2.0);
    r.stopListening();
    r.analyseMix (proposal, 0, 0);
    ASSERT_TRUE (r.resultFor (&kick, entry));
    EXPECT_EQ (entry.label, juce::String::fromUTF8 ("kein Signal geh\xc3\xb6rt"));
    EXPECT_FALSE (entry.changed);
}

namespace
{
// Every parameter's raw value, to see which instances a batch changed.
std::vector<float> allValues (MorvProcessor& p)
{
    // Collects each parameter's normalised value, so any change made by a batch shows up as a
    // difference.
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}
} // namespace

TEST_F (MixAssistantOps, TrackAssistantBatchChangesIncludedInstancesWithSignalAndUndoes)
{
    auto& r = registry();
    auto& vox = make ("Lead Vox");
    auto& excludedGtr = make ("Gtr");
    auto& silentKeys = make ("Keys");
    excludedGtr.setParameterValue ("mix_include", 0.0f);

    // A mix run also feeds every instance's track capture.
    r.startListening();
    // The vocal and the excluded guitar play 3.5 s, which is past the 3 s the batch needs; the
    // keys stay silent.
    play ({ { &vox, 0.1f }, { &excludedGtr, 0.1f } }, 3.5);
    r.stopListening();
    MixProposal proposal;
    r.analyseMix (proposal, 0, 0);
    r.applyMixProposal();

    const auto voxBefore = allValues (vox), gtrBefore = allValues (excludedGtr), keysBefore = allValues (silentKeys);

    // The count covers only the vocal: the guitar is excluded and the keys heard nothing, so their
    // values stay as they were.
    EXPECT_EQ (r.applyTrackAssistantToIncluded(), 1);
    EXPECT_NE (allValues (vox), voxBefore);
    EXPECT_EQ (allValues (excludedGtr), gtrBefore);
    EXPECT_EQ (allValues (silentKeys), keysBefore);
    // The batch clears the results, notes and applied flag, but stays undoable.
    EXPECT_FALSE (r.hasResults());
    EXPECT_TRUE (r.getNotes().isEmpty());
    EXPECT_FALSE (r.isApplied());
    EXPECT_TRUE (r.canUndo());

    // Undo takes back the batch (values come back to within float rounding of the normalised
    // conversion); the gain apply before it stays undoable.
    const float voxGain = raw (vox, "out_gain");
    // The first undo takes back only the batch and leaves the earlier gain apply in place.
    r.undoMix();
    const auto voxAfter = allValues (vox);
    for (size_t i = 0; i < voxAfter.size(); ++i)
        EXPECT_NEAR (voxAfter[i], voxBefore[i], 1.0e-6f) << vox.getParameters()[(int) i]->getName (40);
    EXPECT_FLOAT_EQ (raw (vox, "out_gain"), voxGain);
    EXPECT_TRUE (r.canUndo());

    // The second undo reaches the gain apply and returns the vocal to 0.
    r.undoMix();
    EXPECT_FALSE (r.canUndo());
    EXPECT_FLOAT_EQ (raw (vox, "out_gain"), 0.0f);
    EXPECT_FLOAT_EQ (raw (excludedGtr, "out_gain"), 0.0f);
}

TEST_F (MixAssistantOps, BatchWithoutEnoughSignalKeepsResultsAndGainUndo)
{
    auto& r = registry();
    auto& vox = make ("Lead Vox");
    auto& kick = make ("Kick");

    r.startListening();
    play ({ { &vox, 0.1f }, { &kick, 0.05f } }, 2.0); // under 3 s: no track proposal
    r.stopListening();
    MixProposal proposal;
    r.analyseMix (proposal, 0, 0);
    r.applyMixProposal();
    ASSERT_GT (raw (kick, "out_gain"), 4.0f);

    // With too little signal no instance changes, and the results, the applied flag and the gain
    // undo all stay; no batch undo is recorded.
    EXPECT_EQ (r.applyTrackAssistantToIncluded(), 0);
    EXPECT_TRUE (r.hasResults());
    EXPECT_TRUE (r.isApplied());
    {
        const platform::ScopedLock lock (r.registryLock);
        EXPECT_FALSE (r.batchApplied);
    }

    // The only undo step left is the gain apply, so the kick returns to 0.
    r.undoMix();
    EXPECT_FLOAT_EQ (raw (kick, "out_gain"), 0.0f);
}

