// The audio path: prepareToPlay, processBlock and the channel strip run on chunks of at most 512
// samples, with the gate and the output stage as steps of their own.

#include "processor/MorvProcessor.h"

#include "processor/Levels.h"
#include "registry/InstanceRegistry.h"

#include <cmath>

using namespace juce;

namespace
{
// Decibels to linear gain, 10^(dB/20). For example, -6 dB gives about 0.501.
inline float dbToGain (float db) noexcept { return std::pow (10.0f, db * 0.05f); }

// The largest absolute sample across one or both channels. A null right pointer means mono.
inline float chunkPeak (const float* left, const float* right, int n) noexcept
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = jmax (p, std::abs (left[i]));
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            p = jmax (p, std::abs (right[i]));
    return p;
}

// A switch parameter counts as on above 0.5.
inline bool isOn (const RawParam p) noexcept { return p->load() > 0.5f; }

// Far above any audio level (+200 dBFS), and so far below the float range that the strip's largest
// boost (eight stacked bands with their dynamics, makeup, transient and output gain: about 500 dB)
// cannot overflow it.
constexpr float maxInputLevel = 1.0e10f;

// NaN, ±Inf and levels beyond any audio become silence (a comparison with NaN is false).
inline float usableOrSilence (float x) noexcept
{
    return std::abs (x) <= maxInputLevel ? x : 0.0f;
}
} // namespace

void MorvProcessor::prepareToPlay (double fs, int)
{
    sampleRate = fs;

    for (auto& band : eqBands)
        band.prepare (fs);

    gate.sampleRate = fs;
    // Sets the envelope's release to a 15 ms time constant. At 48 kHz this is exp(-1/720), about
    // 0.9986 per sample.
    gate.detectorRelease = std::exp (-1.0 / (fs * 0.015));
    gate.resetRunning();

    compressor.prepare (fs);
    transientShaper.prepare (fs);
    // The saturator is prepared for one or two channels, never more, matching processBlock's
    // limit.
    saturator.prepare (fs, jlimit (1, 2, getTotalNumOutputChannels()));

    // Hosts prepare again for a bounce, a new block size or device, during a listening run or
    // after it: the captures keep what they heard (every figure in them is independent of the
    // rate) and only the start of a new run clears them (processBlock).
    outputMeter.prepare (fs);
    mixMeter.retune (fs);
    mixAnalyzer.retune (fs);

    outputDetector.prepare (fs);
    unmask.prepare (fs);
    // -1 makes the next target counter read as fresh, and the staleness count starts again.
    lastTargetCounter = -1;
    targetStaleSamples = 0;

    trackAnalyzer.retune (fs);
    // A 10 ms window is 480 samples at 48 kHz. jmax keeps it at least one sample long at any rate.
    windowLength = jmax (1, (int) std::round (fs * 0.01));
    windowSum = 0.0; // a 10 ms window begun at the old rate
    windowFill = 0;

    const auto& c = *channelParams;
    for (auto* ramp : { &inputGainRamp, &outputGainRamp, &leftPanRamp, &rightPanRamp, &widthRamp })
        ramp->reset (fs, 0.03);
    // The ramps start at the current parameter values, so the first block does not glide in from
    // stale ones. Both pans start at full, and processOutputStage retargets them.
    inputGainRamp.setCurrentAndTargetValue (dbToGain (c.inGain->load()));
    outputGainRamp.setCurrentAndTargetValue (dbToGain (c.outGain->load()));
    widthRamp.setCurrentAndTargetValue (c.width->load() * 0.01f);
    leftPanRamp.setCurrentAndTargetValue (1.0f);
    rightPanRamp.setCurrentAndTargetValue (1.0f);
    bypassMix.reset (fs, bypassFadeSeconds);
    // Bypass starts at its end state with no fade.
    bypassMix.setCurrentAndTargetValue (bypassParameter->get() ? 1.0f : 0.0f);
}

void MorvProcessor::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    const ScopedNoDenormals noDenormals;

    // At most two channels are processed. Any further channels are cleared, not passed through.
    const int numCh = jmin (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();
    if (numCh == 0 || n == 0)
        return;

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    auto& registry = InstanceRegistry::getInstance();
    const int run = registry.listeningRun.load();
    const int ownRun = trackListenCounter.load();
    // A new registry listening run or a new track listen restarts the track capture. Only a new
    // registry run restarts the mix capture, so mixRunSeen must stay unchanged until both tests
    // have read it.
    if (run != mixRunSeen || ownRun != trackListenSeen)
    {
        trackListenSeen = ownRun;
        resetTrackCapture();
    }
    if (run != mixRunSeen)
    {
        mixRunSeen = run;
        resetMixCapture();
    }

    float* left = buffer.getWritePointer (0);
    float* right = numCh == 2 ? buffer.getWritePointer (1) : nullptr;

    // Splits the block into chunks. 1200 samples with a 512-sample chunk run as 512, 512 and 176.
    for (int offset = 0; offset < n; offset += maxChunk)
        processChunkOrBypass (left + offset, right != nullptr ? right + offset : nullptr, jmin (n - offset, maxChunk));
}

void MorvProcessor::processChunk (float* left, float* right, int n) noexcept
{
    const auto& c = *channelParams;
    auto& registry = InstanceRegistry::getInstance();

    // 1. Input gain and polarity. A non-finite sample from the host (or one beyond any audio
    // level) counts as silence from here on: every filter, detector, meter and capture behind this
    // point would otherwise keep it, or the overflow it causes, in its state for good.
    const float inTarget = dbToGain (c.inGain->load());
    if (inTarget != inputGainRamp.getTargetValue())
        inputGainRamp.setTargetValue (inTarget);
    const float polarity = isOn (c.phase) ? -1.0f : 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const float g = inputGainRamp.getNextValue() * polarity;
        left[i] = usableOrSilence (left[i] * g);
        if (right != nullptr)
            right[i] = usableOrSilence (right[i] * g);
    }

    // 2. Input peak.
    const float inPeak = peakToDb (chunkPeak (left, right, n));
    // The held peak falls 1.5 dB per chunk unless the new chunk peaks higher.
    inputPeakDb.exchange (jmax (inputPeakDb.load() - 1.5f, inPeak));
    inputChunkPeakDb.exchange (inPeak);

    // 3, 4. Analyser ring and the track capture.
    pushToRing (inputRing, left, right, n);
    // The track capture runs while this instance listens on its own or while the registry's run is
    // listening.
    if (trackListening.load() || registry.listening.load())
        captureTrack (left, right, n);

    // 5. Gate.
    if (isOn (c.gateOn))
        processGate (left, right, n);
    else
        gate.resetRunning();
    gateGainDb.exchange (gate.meter);

    // 6. Equaliser.
    if (isOn (c.eqOn))
    {
        float* const channels[2] = { left, right };
        const int numChannels = right != nullptr ? 2 : 1;
        for (int b = 0; b < kNumEqBands; ++b)
        {
            auto& band = eqBands[(size_t) b];
            // Each band takes its target parameters fresh on every chunk.
            band.target = getEqBandParams (b);
            band.process (channels, numChannels, n);
            eqDynamicGainDb[(size_t) b].exchange (band.dynGainDb);
        }
    }
    else
    {
        // With the EQ off, band state is cleared and the dynamic-gain meters read 0, so switching
        // back on starts clean.
        for (int b = 0; b < kNumEqBands; ++b)
        {
            eqBands[(size_t) b].reset();
            eqDynamicGainDb[(size_t) b].exchange (0.0f);
        }
    }

    // 7. Compressor.
    if (isOn (c.compOn))
    {
        // Measured after the gate and EQ, just before compression.
        compInputPeakDb.exchange (peakToDb (chunkPeak (left, right, n)));
        CompressorSettings s;
        s.thresholdDb = c.compThresh->load();
        s.ratio = c.compRatio->load();
        s.attackMs = c.compAttack->load();
        s.releaseMs = c.compRelease->load();
        s.kneeDb = c.compKnee->load();
        s.makeupDb = c.compMakeup->load();
        s.mix = c.compMix->load() * 0.01f;
        s.sidechainHz = c.compSc->load();
        compressor.setSettings (s);
        compressor.process (left, right, n);
        compGainReductionDb.exchange (compressor.getMeterDb());
    }
    else
    {
        compressor.reset();
        compGainReductionDb.exchange (0.0f);
    }

    // 8. Transient shaper.
    if (isOn (c.transOn))
    {
        transientShaper.process (left, right, n, c.transAttack->load() * 0.01f, c.transSustain->load() * 0.01f);
        transientGainDb.exchange (transientShaper.getMeterDb());
    }
    else
    {
        transientShaper.reset();
        transientGainDb.exchange (0.0f);
    }

    // 9. Saturation.
    if (isOn (c.satOn))
    {
        const float modeValue = c.satMode->load();
        // A NaN or infinite mode falls back to 0. Any other value is truncated and clamped to
        // 0..3.
        const int mode = std::isfinite (modeValue) ? jlimit (0, 3, (int) modeValue) : 0;
        saturator.process (left, right, n, c.satDrive->load(), mode, c.satMix->load() * 0.01f);
    }
    else
    {
        saturator.reset();
    }

    // 10, 11. Unmask and the mix capture.
    processUnmask (left, right, n);
    if (registry.listening.load())
        captureMix (left, right, n);

    // 12-16. Output stage, ring, band energies, peak and loudness.
    processOutputStage (left, right, n);
    pushToRing (outputRing, left, right, n);
    outputDetector.process (left, right, n);
    // The output peak decays the same 1.5 dB per chunk as the input peak.
    outputPeakDb.exchange (jmax (outputPeakDb.load() - 1.5f, peakToDb (chunkPeak (left, right, n))));
    outputMeter.process (left, right, n);
    shortTermLufs.exchange (outputMeter.getShortTerm());
    momentaryLufs.exchange (outputMeter.getMomentary());

    // 17.
    writeShareSlot();
}

void MorvProcessor::processGate (float* left, float* right, int n) noexcept
{
    const auto& c = *channelParams;
    auto& g = gate;
    const double fs = g.sampleRate;

    g.threshold = c.gateThresh->load();
    g.range = c.gateRange->load();
    g.attack = c.gateAttack->load();
    g.hold = c.gateHold->load();
    g.release = c.gateRelease->load();
    // Coefficients are rebuilt from the parameters on every chunk, with attack and release floored
    // at 0.01 ms. A 1 ms attack at 48 kHz gives exp(-1/48), about 0.979.
    g.attackCoeff = std::exp (-1.0 / (jmax (g.attack, 0.01f) * 0.001 * fs));
    g.releaseCoeff = std::exp (-1.0 / (jmax (g.release, 0.01f) * 0.001 * fs));
    g.holdSamples = (int) (g.hold * 0.001 * fs);
    g.openLevel = std::pow (10.0, g.threshold * 0.05);
    // The gate closes 3 dB below its opening level, giving hysteresis. A -40 dB threshold opens at
    // 0.01 and closes at about 0.0071.
    g.closeLevel = std::pow (10.0, (g.threshold - 3.0) * 0.05);
    // A negative range counts as 0, giving a floor of 1 with no cut. A 20 dB range gives a floor
    // of 0.1.
    g.floorGain = std::pow (10.0, -jmax (g.range, 0.0f) * 0.05);

    double m = g.gain;
    for (int i = 0; i < n; ++i)
    {
        const double x = jmax (std::abs ((double) left[i]), right != nullptr ? std::abs ((double) right[i]) : 0.0);
        // The detector follows the louder channel. It rises at once and decays through
        // detectorRelease.
        g.envelope = x > g.envelope ? x : x + (g.envelope - x) * g.detectorRelease;

        double target;
        // At or above the opening level the gate opens and refills hold. A closed gate targets the
        // floor. An open gate below the closing level counts hold down one sample at a time and
        // then closes. Between the two levels it stays open.
        if (g.envelope >= g.openLevel)
        {
            g.holdCounter = g.holdSamples;
            g.open = true;
            target = 1.0;
        }
        else if (! g.open)
        {
            target = g.floorGain;
        }
        else if (g.envelope < g.closeLevel)
        {
            if (g.holdCounter > 0)
            {
                --g.holdCounter;
                target = 1.0;
            }
            else
            {
                g.open = false;
                target = g.floorGain;
            }
        }
        else
        {
            target = 1.0;
        }

        // Rising gain uses the attack coefficient and falling gain uses the release coefficient.
        const double coeff = target > g.gain ? g.attackCoeff : g.releaseCoeff;
        g.gain = target + (g.gain - target) * coeff;

        left[i] = (float) (left[i] * g.gain);
        if (right != nullptr)
            right[i] = (float) (right[i] * g.gain);
        // m keeps the lowest gain reached in this chunk, starting from the gain the chunk began
        // with.
        m = jmin (m, g.gain);
    }

    // The meter is that lowest gain in dB, floored at -80. A minimum gain of 0.1 reads -20 dB.
    g.meter = m > 0.0 ? jmax (-80.0f, 20.0f * std::log10 ((float) m)) : -80.0f;
}

void MorvProcessor::processOutputStage (float* left, float* right, int n) noexcept
{
    const auto& c = *channelParams;

    const float gainTarget = dbToGain (c.outGain->load());
    const float widthTarget = c.width->load() * 0.01f;
    const float p = c.pan->load() * 0.01f;
    // Pan runs ±100 to ±1, and only the opposite side is lowered. p = 0.5 gives left 0.5 and right
    // 1.
    const float leftPan = p > 0.0f ? 1.0f - p : 1.0f;
    const float rightPan = p < 0.0f ? 1.0f + p : 1.0f;

    auto retarget = [] (Ramp& r, float t) { if (t != r.getTargetValue()) r.setTargetValue (t); };
    retarget (outputGainRamp, gainTarget);
    retarget (widthRamp, widthTarget);
    retarget (leftPanRamp, leftPan);
    retarget (rightPanRamp, rightPan);

    for (int i = 0; i < n; ++i)
    {
        const float gain = outputGainRamp.getNextValue();
        const float width = widthRamp.getNextValue();
        const float lp = leftPanRamp.getNextValue();
        const float rp = rightPanRamp.getNextValue();

        if (right != nullptr)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            // Width scales the side signal. 100% leaves the stereo image as it is, 0% folds it to
            // mono and 200% doubles the side.
            const float side = (left[i] - right[i]) * 0.5f * width;
            left[i] = (mid + side) * gain * lp;
            right[i] = (mid - side) * gain * rp;
        }
        else
        {
            // Mono gets gain only. The width and pan ramps still advance, so they stay in step for
            // a later stereo chunk.
            left[i] *= gain;
        }
    }
}

void MorvProcessor::processUnmask (float* left, float* right, int n) noexcept
{
    const auto& c = *channelParams;
    const bool apply = isOn (c.unmaskOn);
    const int targetSlot = targetSlotIndex.load();

    // With no target, unmask is cleared, the cuts read 0 and nothing is processed.
    if (targetSlot < 0)
    {
        unmask.reset();
        unmaskTargetValid.exchange (false);
        for (auto& r : unmaskReductionDb)
            r.exchange (0.0f);
        return;
    }

    // The slot index is clamped to the last slot.
    auto& slot = InstanceRegistry::getInstance().slot (jmin (targetSlot, InstanceRegistry::numSlots - 1));
    float levels[ShareSlot::numBands];
    bool valid = false;

    // A matching generation ensures a slot taken over by another instance is not read as the
    // target.
    if (slot.inUse.load (std::memory_order_relaxed) && slot.generation.load() == targetGeneration.load())
    {
        const int counter = slot.updateCounter.load();
        if (counter != lastTargetCounter)
        {
            lastTargetCounter = counter;
            targetStaleSamples = 0;
        }
        else
        {
            // A target that stays silent for days must not wrap around into "fresh".
            targetStaleSamples = saturatingAdd (targetStaleSamples, n);
        }

        // The target counts as stale after a quarter second without an update, which is 12000
        // samples at 48 kHz.
        if (targetStaleSamples < (int) (sampleRate * 0.25))
        {
            valid = true;
            // The levels are copied once, so the whole chunk works from one set of values.
            for (int i = 0; i < ShareSlot::numBands; ++i)
                levels[i] = slot.levels[(size_t) i].load (std::memory_order_relaxed);
        }
    }

    unmaskTargetValid.exchange (valid);

    UnmaskSettings settings;
    settings.amountDb = c.unmaskAmount->load();
    settings.sensitivity = c.unmaskSens->load() * 0.01f;
    settings.speedMs = c.unmaskSpeed->load();
    settings.lowHz = unmaskLimitHz (c.unmaskLow->load());
    settings.highHz = unmaskLimitHz (c.unmaskHigh->load());
    // The trim follows the output gain parameter.
    settings.trimDb = c.outGain->load();

    unmask.process (left, right, n, valid ? levels : nullptr, settings, apply);

    for (int i = 0; i < ShareSlot::numBands; ++i)
    {
        unmaskOwnDb[(size_t) i].exchange (unmask.getOwnDb (i));
        // -120 dB stands in when there is no valid target level.
        unmaskTargetDb[(size_t) i].exchange (valid ? levels[i] : -120.0f);
        unmaskReductionDb[(size_t) i].exchange (unmask.getCutDb (i));
    }
}

void MorvProcessor::writeShareSlot() noexcept
{
    // Without a share slot, nothing is published.
    if (shareSlotIndex < 0)
        return;

    auto& slot = InstanceRegistry::getInstance().slot (jmin (shareSlotIndex, InstanceRegistry::numSlots - 1));
    for (int i = 0; i < ShareSlot::numBands; ++i)
        slot.levels[(size_t) i].store (outputDetector.getLevelDb (i), std::memory_order_relaxed);
    // The counter rises only after all the levels are stored. processUnmask in a reading instance
    // uses that rise to treat the levels as fresh.
    slot.updateCounter.fetch_add (1);
}
