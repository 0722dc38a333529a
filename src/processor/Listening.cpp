// What the audio thread hands to the assistants: the track capture (published as one snapshot
// under a spin flag), the mix capture (separate atomics), and the track assistant's own run.

#include "processor/MorvProcessor.h"

#include "assistants/TrackRoles.h"
#include "processor/Levels.h"
#include "registry/InstanceRegistry.h"

#include <cmath>

using namespace juce;

namespace
{
// Mean power in dB, 10·log10(power/count), floored at 1e-14 (-140 dB); with no counted frames the
// result is -120. Example: power 0.5 over one frame gives about -3.0 dB.
float meanPowerToDb (double power, int64 count) noexcept
{
    return count >= 1 ? (float) (10.0 * std::log10 (jmax (power / (double) count, 1e-14))) : -120.0f;
}

// Adds the chunk's sample peak and the sum of per-frame mean squares.
void accumulatePeakAndPower (const float* left, const float* right, int n, double& peak, double& power) noexcept
{
    // Stereo frames add the average of the two squares (L = 1, R = 0 adds 0.5), and mono frames
    // add the square itself. peak and power are running totals kept across calls.
    for (int i = 0; i < n; ++i)
    {
        const double l = left[i];
        if (right != nullptr)
        {
            const double r = right[i];
            peak = jmax (peak, std::abs (l), std::abs (r));
            power += (l * l + r * r) * 0.5;
        }
        else
        {
            peak = jmax (peak, std::abs (l));
            power += l * l;
        }
    }
}
} // namespace

//==============================================================================
void MorvProcessor::captureTrack (const float* left, const float* right, int n) noexcept
{
    trackAnalyzer.process (left, right, n);

    // Each window sums the louder channel's square per frame; after windowLength frames, its mean
    // becomes dB plus 3. Example: a mean of 0.01 gives -17 dB and bin (-17 + 110)·2 = 186, so bins
    // are half a dB wide starting at -110. Windows at or below -100 dB fill no bin, and louder
    // ones clamp to the last bin.
    for (int i = 0; i < n; ++i)
    {
        const double l = left[i];
        const double r = right != nullptr ? (double) right[i] : 0.0;
        windowSum += right != nullptr ? jmax (l * l, r * r) : l * l;

        if (++windowFill >= windowLength)
        {
            const float level = (float) (10.0 * std::log10 (jmax (windowSum / windowLength, 1e-14))) + 3.0f;
            if (level > -100.0f)
            {
                const int bin = jlimit (0, CaptureSnapshot::numHistogramBins - 1, (int) ((level + 110.0f) * 2.0f));
                ++histogram[bin];
            }
            // Windows above -60 dB count as signal, each read as 0.01 s when published.
            if (level > -60.0f)
                ++activeWindows;
            windowSum = 0.0;
            windowFill = 0;
        }
    }

    accumulatePeakAndPower (left, right, n, peak, power);

    // countdown is 0 after a reset, so the first chunk publishes at once, then about every quarter
    // second (12000 samples at 48 kHz); any overshoot is not carried over.
    samples += n;
    countdown -= n;
    if (countdown <= 0)
    {
        countdown = (int) (0.25 * sampleRate);
        publishTrackSnapshot();
    }
}

void MorvProcessor::publishTrackSnapshot() noexcept
{
    // The snapshot is built outside the flag, so only the final copy holds it.
    CaptureSnapshot s;
    const auto levels = trackAnalyzer.getLevels();
    std::copy (levels.begin(), levels.end(), s.bandLevels);
    std::copy (std::begin (histogram), std::end (histogram), s.histogram);
    s.peakDb = peakToDb ((float) peak);
    s.rmsDb = meanPowerToDb (power, samples);
    s.secondsWithSignal = (float) activeWindows * 0.01f;
    s.sampleRate = sampleRate;

    // A busy reader only costs this publish; the next one follows a quarter second later.
    if (! snapshotFlag.tryEnter())
        return;
    publishedSnapshot = s;
    snapshotFlag.exit();
}

// Clears the accumulators and publishes a blank snapshot stamped with the current mix run and
// trackListenSeen; copyTrackSnapshot hands the snapshot out only while both stamps match the live
// counters.
void MorvProcessor::resetTrackCapture() noexcept
{
    trackAnalyzer.reset();
    std::fill (std::begin (histogram), std::end (histogram), 0);
    windowSum = 0.0;
    windowFill = 0;
    activeWindows = 0;
    peak = 0.0;
    power = 0.0;
    samples = 0;
    countdown = 0;

    // Here the flag is waited for rather than tried, so the blank snapshot and its stamps always
    // land.
    const platform::SpinFlag::ScopedLockType lock (snapshotFlag);
    publishedSnapshot = CaptureSnapshot();
    publishedSnapshot.sampleRate = sampleRate;
    snapshotMixRun = InstanceRegistry::getInstance().listeningRun.load();
    snapshotOwnRun = trackListenSeen;
}

CaptureSnapshot MorvProcessor::copyTrackSnapshot()
{
    // Both counters are read before taking the flag, keeping the locked part to a compare and a
    // copy.
    const int mixRun = InstanceRegistry::getInstance().listeningRun.load();
    const int ownRun = trackListenCounter.load();

    const platform::SpinFlag::ScopedLockType lock (snapshotFlag);
    if (snapshotMixRun == mixRun && snapshotOwnRun == ownRun)
        return publishedSnapshot;

    // A run this instance has not processed a block of yet: nothing heard in it so far.
    CaptureSnapshot blank;
    blank.sampleRate = publishedSnapshot.sampleRate;
    return blank;
}

//==============================================================================
void MorvProcessor::captureMix (const float* left, const float* right, int n) noexcept
{
    // Same quarter-second rhythm as the track capture, with a first publish on the first chunk
    // after a reset.
    mixMeter.process (left, right, n);
    mixAnalyzer.process (left, right, n);
    accumulatePeakAndPower (left, right, n, mixPeak, mixPower);

    mixSamples += n;
    mixCountdown -= n;
    if (mixCountdown <= 0)
    {
        mixCountdown = (int) (0.25 * sampleRate);
        publishMixCapture();
    }
}

void MorvProcessor::publishMixCapture() noexcept
{
    // updateIntegrated runs only when the meter holds gated blocks; each gated block counts as 0.1
    // s.
    if (mixMeter.getGatedCount() > 0)
        mixMeter.updateIntegrated();

    // These are separate atomics, so a reader may mix values from two neighbouring publishes.
    mixCapture.loudness.exchange (mixMeter.getIntegrated());
    mixCapture.seconds.exchange ((float) mixMeter.getGatedCount() * 0.1f);
    mixCapture.peakDb.exchange (peakToDb ((float) mixPeak));
    mixCapture.rmsDb.exchange (meanPowerToDb (mixPower, mixSamples));

    const auto levels = mixAnalyzer.getLevels();
    for (int i = 0; i < MixCapture::numBands; ++i)
        mixCapture.bandLevels[(size_t) i].exchange (levels[(size_t) i]);
}

void MorvProcessor::resetMixCapture() noexcept
{
    // Band levels are not cleared, so the last run's spectrum stays readable.
    mixMeter.reset();
    mixAnalyzer.reset();
    mixPeak = 0.0;
    mixPower = 0.0;
    mixSamples = 0;
    mixCountdown = 0;

    mixCapture.loudness.exchange (-120.0f);
    mixCapture.seconds.exchange (0.0f);
    mixCapture.peakDb.exchange (-120.0f);
    mixCapture.rmsDb.exchange (-120.0f);
    // run is stored last, so a reader that sees the new run number also sees the cleared values or
    // later ones.
    mixCapture.run.exchange (mixRunSeen);
}

MixCaptureValues MorvProcessor::readMixCapture() const
{
    MixCaptureValues v;
    for (int i = 0; i < MixCapture::numBands; ++i)
        v.bandLevels[i] = mixCapture.bandLevels[(size_t) i].load();

    // Values of an earlier run stay unread (v keeps its empty loudness, seconds and levels).
    if (mixCapture.run.load() != InstanceRegistry::getInstance().listeningRun.load())
        return v;

    v.loudness = mixCapture.loudness.load();
    v.seconds = mixCapture.seconds.load();
    v.peakDb = mixCapture.peakDb.load();
    v.rmsDb = mixCapture.rmsDb.load();
    return v;
}

//==============================================================================
void MorvProcessor::startTrackListening()
{
    // Bumping the counter starts a new own run: copyTrackSnapshot returns blanks until the
    // snapshot's stamp catches up with it.
    listenStartMs = platform::highResolutionMillis();
    trackListenCounter.fetch_add (1);
    trackListening.exchange (true);
}

void MorvProcessor::stopTrackListening()
{
    // exchange returns the old flag, so only the call that actually ends a run records the stop
    // time; repeated stops keep the first.
    if (trackListening.exchange (false))
        listenStopMs = platform::highResolutionMillis();
}

double MorvProcessor::listeningSeconds() const
{
    // Measured to now while listening, otherwise to the stop time; the clamp makes a stop before
    // the start read as 0 s.
    const double end = trackListening.load() ? platform::highResolutionMillis() : listenStopMs;
    return jmax (0.0, (end - listenStartMs) * 0.001);
}

//==============================================================================
namespace
{
// A choice parameter's raw value as an index (a NaN from a damaged state reads as 0).
int choiceIndex (const std::atomic<float>* raw) noexcept
{
    // Truncates toward zero: 2.9 reads as 2, and a missing parameter reads as 0.
    const float v = raw != nullptr ? raw->load() : 0.0f;
    return std::isfinite (v) ? (int) v : 0;
}
} // namespace

int MorvProcessor::getEffectiveRole() const
{
    return resolveRole (choiceIndex (parameters.getRawParameterValue ("role")), getTrackName(), readMixCapture());
}

TrackProposal MorvProcessor::buildTrackProposal()
{
    const int intensity = choiceIndex (parameters.getRawParameterValue ("ta_intensity"));
    const int role = getEffectiveRole();

    TrackProposal proposal;
    // The proposal is computed from a snapshot copy, which is blank if this instance has not yet
    // processed the current run.
    computeTrackProposal (proposal, copyTrackSnapshot(), role, intensity);
    return proposal;
}

void MorvProcessor::applyTrackProposal (const TrackProposal& proposal)
{
    const auto read = [this] (const String& id) { return rawValue (id); };
    const auto write = [this] (const String& id, float value) { setParameterValue (id, value); };

    // The registry revision is bumped only when applyProposalValues reports a change.
    if (applyProposalValues (proposal.values, proposalUndo, read, write))
        InstanceRegistry::getInstance().bumpRevision();
}

void MorvProcessor::undoTrackProposal()
{
    undoProposalValues (proposalUndo, [this] (const String& id, float value) { setParameterValue (id, value); });
    InstanceRegistry::getInstance().bumpRevision();
}
