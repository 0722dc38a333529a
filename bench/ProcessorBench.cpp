// The whole channel strip: MorvProcessor::processBlock per second of stereo 48 kHz audio in host
// blocks of 512, in three settings. Only the measured instance's processBlock calls are timed.
//
// Counters: "rt_factor" is processing time per second of audio (0.01 = 1 % of one core) and
// "core_percent" the same as a percentage of one core.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <chrono>
#include <random>
#include <vector>

namespace
{
using namespace bench;
constexpr int blockSize = 512;

// Decaying noisy hits over a bass line and a detuned pad: levels, spectra and envelopes keep
// moving, so dynamics, dynamic bands and Unmask keep working.
StereoSecond hitsBassAndPad (unsigned seed, double padHz)
{
    return StereoSecond ([rng = std::mt19937 (seed), noise = std::uniform_real_distribution<float> (-1.0f, 1.0f),
                          padHz] (int i) mutable
    {
        const double twoPi = juce::MathConstants<double>::twoPi;
        const double t = (i % 12000) / sampleRate;
        const double hit = std::exp (-t / 0.04) * noise (rng);
        const double bass = 0.25 * std::sin (twoPi * 55.0 * i / sampleRate);
        const double pad = 0.1 * std::sin (twoPi * padHz * i / sampleRate);
        return std::pair ((float) (0.5 * hit + bass + pad),
                          (float) (0.4 * hit + bass + 0.1 * std::sin (twoPi * padHz * 1.003 * i / sampleRate)));
    });
}

void set (MorvProcessor& p, const char* id, float value) { p.setParameterValue (id, value); }

void setBand (MorvProcessor& p, int band, int type, float freq, float gain, float q, int slope = 3, float range = 0.0f)
{
    auto id = [band] (const char* field) { return eqBandParamId (band, field); };
    p.setParameterValue (id ("used"), 1.0f);
    p.setParameterValue (id ("type"), (float) type);
    p.setParameterValue (id ("freq"), freq);
    p.setParameterValue (id ("gain"), gain);
    p.setParameterValue (id ("q"), q);
    p.setParameterValue (id ("slope"), (float) slope);
    p.setParameterValue (id ("range"), range);
    p.setParameterValue (id ("thresh"), -40.0f);
}

// What one might set on a vocal or a guitar: a low cut, three bells, the compressor and the gate.
void typicalMix (MorvProcessor& p)
{
    setBand (p, 0, eqLowCut, 90.0f, 0.0f, 0.707f, 3);   // 24 dB/oct
    setBand (p, 1, eqBell, 250.0f, -3.0f, 1.2f);
    setBand (p, 2, eqBell, 2500.0f, 2.0f, 0.9f);
    setBand (p, 3, eqBell, 6000.0f, -2.5f, 3.0f);
    set (p, "comp_on", 1.0f);
    set (p, "comp_thresh", -24.0f);
    set (p, "comp_ratio", 4.0f);
    set (p, "gate_on", 1.0f);
    set (p, "gate_thresh", -45.0f);
}

// Every module on, every band in use: 48 dB/oct cuts at both ends and six dynamic bells whose
// gain moves with the signal, so their coefficients are designed again and again.
void mostExpensive (MorvProcessor& p)
{
    setBand (p, 0, eqLowCut, 40.0f, 0.0f, 0.707f, 5);
    setBand (p, 7, eqHighCut, 16000.0f, 0.0f, 0.707f, 5);
    const float bells[] = { 120.0f, 400.0f, 1000.0f, 2500.0f, 5000.0f, 9000.0f };
    for (int b = 0; b < 6; ++b)
        setBand (p, b + 1, eqBell, bells[b], b % 2 == 0 ? 3.0f : -3.0f, 1.5f, 3, b % 2 == 0 ? -6.0f : 6.0f);

    for (const char* id : { "gate_on", "comp_on", "trans_on", "sat_on", "unmask_on" })
        set (p, id, 1.0f);
    set (p, "gate_thresh", -60.0f);
    set (p, "comp_sc", 120.0f);
    set (p, "trans_attack", 40.0f);
    set (p, "trans_sustain", -20.0f);
    set (p, "sat_drive", 12.0f);
    set (p, "sat_mix", 70.0f);
    set (p, "unmask_sens", 100.0f);
    set (p, "unmask_low", 40.0f);
    set (p, "unmask_high", 16000.0f);
    set (p, "pan", 20.0f);
    set (p, "width", 130.0f);
}

enum Setting { defaults, typical, expensive };

void BM_ProcessorSecond (benchmark::State& state)
{
    const auto setting = (Setting) state.range (0);

    MorvProcessor p, target;
    p.prepareToPlay (sampleRate, blockSize);
    target.prepareToPlay (sampleRate, blockSize);

    auto& registry = InstanceRegistry::getInstance();

    if (setting == typical)
        typicalMix (p);

    if (setting == expensive)
    {
        mostExpensive (p);
        p.setUnmaskTarget (target.instanceId.load());

        // A mix listening run and the track assistant listening on this instance.
        registry.startListening();
        p.startTrackListening();
    }

    const auto source = hitsBassAndPad (7, 330.0), targetSource = hitsBassAndPad (11, 1200.0);
    juce::AudioBuffer<float> buffer (2, blockSize), targetBuffer (2, blockSize);
    juce::MidiBuffer midi;
    double measured = 0.0;

    for (auto _ : state)
    {
        double seconds = 0.0;

        for (int offset = 0; offset < secondSamples; offset += blockSize)
        {
            const int n = std::min (blockSize, secondSamples - offset);
            buffer.setSize (2, n, false, false, true);
            buffer.copyFrom (0, 0, source.left.data() + offset, n);
            buffer.copyFrom (1, 0, source.right.data() + offset, n);

            const auto start = std::chrono::steady_clock::now();
            p.processBlock (buffer, midi);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

            // The Unmask target keeps processing, so its share slot stays fresh.
            if (setting == expensive)
            {
                targetBuffer.setSize (2, n, false, false, true);
                targetBuffer.copyFrom (0, 0, targetSource.left.data() + offset, n);
                targetBuffer.copyFrom (1, 0, targetSource.right.data() + offset, n);
                target.processBlock (targetBuffer, midi);
            }
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        state.SetIterationTime (seconds);
        measured += seconds;
    }

    if (setting == expensive)
    {
        if (! p.unmaskTargetValid.load())
            state.SkipWithError ("the Unmask target went stale");

        // How many Unmask bells and dynamic bands were at work at the end (the cost depends on it).
        int cuts = 0, moving = 0;
        for (auto& r : p.unmaskReductionDb)
            cuts += r.load() < -0.1f ? 1 : 0;
        for (auto& g : p.eqDynamicGainDb)
            moving += std::abs (g.load()) > 0.1f ? 1 : 0;
        state.counters["unmask_cuts"] = cuts;
        state.counters["dynamic_bands"] = moving;

        p.stopTrackListening();
        registry.stopListening();
    }

    const double perSecondOfAudio = measured / (double) state.iterations();
    state.counters["rt_factor"] = perSecondOfAudio;
    state.counters["core_percent"] = 100.0 * perSecondOfAudio;
}
BENCHMARK (BM_ProcessorSecond)
    ->ArgName ("setting")->Arg (defaults)->Arg (typical)->Arg (expensive)
    ->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
