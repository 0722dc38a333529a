/*
 * Checks that processBlock never allocates on the heap under the heaviest load. Every module and
 * band is working, one instance unmasks against a second, and track and registry listening are on,
 * while block sizes, parameters and bypass change between blocks. A second test shows the
 * allocation counter does see ordinary allocations, so a count of zero means something.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ChainTestSupport.h"
#include "registry/InstanceRegistry.h"

using namespace chain_test;

namespace
{
constexpr double fs = 48000.0;

// Every module on, every band in use (cuts at 48 dB/oct and dynamic bells).
void switchEverythingOn (MorvProcessor& p)
{
    for (const char* id : { "gate_on", "eq_on", "comp_on", "trans_on", "sat_on", "unmask_on" })
        set (p, id, 1.0f);
    set (p, "comp_sc", 150.0f);
    for (int b = 0; b < kNumEqBands; ++b)
    {
        set (p, eqBandParamId (b, "used").toRawUTF8(), 1.0f);
        set (p, eqBandParamId (b, "type").toRawUTF8(), b == 0 ? 3.0f : (b == 7 ? 4.0f : 0.0f));
        set (p, eqBandParamId (b, "slope").toRawUTF8(), 5.0f);
        set (p, eqBandParamId (b, "gain").toRawUTF8(), 3.0f);
        set (p, eqBandParamId (b, "range").toRawUTF8(), -6.0f);
        set (p, eqBandParamId (b, "thresh").toRawUTF8(), -40.0f);
    }
}
} // namespace

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    // Both instances are prepared for 4096 samples, the largest block the loop sends.
    MorvProcessor target, p;
    for (auto* x : { &target, &p })
    {
        x->prepareToPlay (fs, 4096);
        switchEverythingOn (*x);
    }
    // Unmask targeting and both kinds of listening are switched on before the first counted block,
    // so every counted call runs with them active.
    p.setUnmaskTarget (target.instanceId.load());
    p.startTrackListening();
    InstanceRegistry::getInstance().startListening();

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    long allocations = 0;

    // Block sizes that cross every chunk edge; parameters move between blocks, as automation does,
    // and the bypass goes on and off.
    int block = 0;
    for (int n : { 1, 17, 512, 513, 4096, 1000, 64, 3000, 4096, 4096, 4096, 4096, 4096, 4096 })
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 0.3f * (float) std::sin (0.031 * (i + block * 7) * (ch + 1)));

        set (p, "eq_b3_freq", 300.0f + 50.0f * (float) block);
        set (p, "in_gain", (float) (block % 5));
        p.bypassParameter->setValueNotifyingHost (block >= 3 && block <= 5 ? 1.0f : 0.0f); // fades both ways
        ++block;

        // Both views wrap the same n samples of storage. target processes them in place first, and
        // p then runs on target's output.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> targetView (buffer.getArrayOfWritePointers(), 2, n);
        {
            // Only the two processBlock calls are inside the counting scope. Filling the buffer
            // and setting parameters happen outside it.
            allocation_counter::ScopedCount scope;
            target.processBlock (targetView, midi);
            p.processBlock (view, midi);
            allocations += scope.allocations();
        }
    }

    // A valid unmask target shows p really found target, so the zero count also covers the unmask
    // path.
    EXPECT_TRUE (p.unmaskTargetValid.load());
    EXPECT_EQ (allocations, 0);

    // Registry listening is process-wide state, so it is stopped for the tests that run
    // afterwards.
    InstanceRegistry::getInstance().stopListening();
}

// The vector object and its buffer of 100 ints are two separate allocations, so the counter must
// report at least 2.
TEST (RealtimeSafety, TheCounterSeesAllocations)
{
    allocation_counter::ScopedCount scope;
    auto v = std::make_unique<std::vector<int>> (100);
    EXPECT_GE (scope.allocations(), 2);
}
