/*
 * Tests the process-wide instance registry that each MorvProcessor joins when constructed and
 * leaves when destroyed. The tests cover slot allocation, generation counting, unmask-target links
 * by instance id, cleanup of listening data on removal, and range checks in releaseSlot. The
 * helpers take registryLock before reading shared registry fields. The fixture requires an empty
 * registry before each test, so every test must destroy all the processors it creates.
 */
#include <gtest/gtest.h>

#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <random>

namespace
{
InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }

bool isRegistered (const MorvProcessor* p)
{
    const platform::ScopedLock lock (registry().registryLock);
    // Linear search of the live instances, done under the lock so it does not overlap a
    // registration or removal.
    return std::find (registry().instances.begin(), registry().instances.end(), p) != registry().instances.end();
}

// Checks every invariant the registry promises about its live instances and slots.
void expectConsistent()
{
    auto& r = registry();
    const platform::ScopedLock lock (r.registryLock);

    // A false second from insert means the id or slot was already seen on another live instance.
    std::set<juce::int64> ids;
    std::set<int> takenSlots;
    for (auto* p : r.instances)
    {
        EXPECT_NE (p->instanceId.load(), 0);
        EXPECT_TRUE (ids.insert (p->instanceId.load()).second) << "duplicate id";
        if (p->shareSlotIndex >= 0)
        {
            EXPECT_TRUE (takenSlots.insert (p->shareSlotIndex).second) << "slot shared";
            EXPECT_TRUE (r.slots[(size_t) p->shareSlotIndex].inUse.load());
        }
    }

    // Every slot's inUse flag must equal whether exactly one live instance holds it, which catches
    // both leaked and unmarked slots.
    for (int s = 0; s < InstanceRegistry::numSlots; ++s)
        EXPECT_EQ (r.slots[(size_t) s].inUse.load(), takenSlots.count (s) == 1) << "slot " << s;
}
} // namespace

class InstanceRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A test that leaves processors alive would shift slot indices and ids for the tests that
        // follow.
        ASSERT_TRUE (registry().instances.empty()) << "another test left instances alive";
    }
};

TEST_F (InstanceRegistryTest, SlotsAreTakenInOrderAndReusedWithANewGeneration)
{
    auto a = std::make_unique<MorvProcessor>();
    auto b = std::make_unique<MorvProcessor>();
    auto c = std::make_unique<MorvProcessor>();
    // Slots go to the lowest free index, so three fresh instances take 0, 1 and 2.
    EXPECT_EQ (a->shareSlotIndex, 0);
    EXPECT_EQ (b->shareSlotIndex, 1);
    EXPECT_EQ (c->shareSlotIndex, 2);

    // The reference stays valid after b dies because the slots belong to the singleton.
    auto& slot1 = registry().slot (1);
    for (auto& level : slot1.levels)
        EXPECT_EQ (level.load(), -120.0f);

    // a links to b's slot, then b goes away and a new instance takes the slot again.
    a->setUnmaskTarget (b->instanceId.load());
    EXPECT_EQ (a->targetSlotIndex.load(), 1);
    const int linkedGeneration = a->targetGeneration.load();
    EXPECT_EQ (linkedGeneration, slot1.generation.load());
    // A slot in use is expected to carry an odd generation.
    EXPECT_EQ (linkedGeneration % 2, 1);

    b.reset();
    // Destroying the target instance clears every link to its slot, back to -1 and generation 0.
    EXPECT_EQ (a->targetSlotIndex.load(), -1);
    EXPECT_EQ (a->targetGeneration.load(), 0);
    EXPECT_FALSE (slot1.inUse.load());

    auto d = std::make_unique<MorvProcessor>();
    EXPECT_EQ (d->shareSlotIndex, 1);
    // Release and re-take add two to the generation, so a slot that held 1 while linked holds 3
    // for d.
    EXPECT_EQ (slot1.generation.load(), linkedGeneration + 2);
    expectConsistent();
}

TEST_F (InstanceRegistryTest, TwoHundredFiftySeventhInstanceRunsWithoutASlot)
{
    std::vector<std::unique_ptr<MorvProcessor>> all;
    for (int i = 0; i < InstanceRegistry::numSlots; ++i)
        all.push_back (std::make_unique<MorvProcessor>());

    for (int i = 0; i < InstanceRegistry::numSlots; ++i)
        ASSERT_EQ (all[(size_t) i]->shareSlotIndex, i);

    auto extra = std::make_unique<MorvProcessor>();
    // With every slot taken, the new instance gets -1 but still receives an id and a default track
    // name, and it stays registered.
    EXPECT_EQ (extra->shareSlotIndex, -1);
    EXPECT_NE (extra->instanceId.load(), 0);
    EXPECT_TRUE (extra->getTrackName().startsWith ("Kanal "));
    EXPECT_TRUE (isRegistered (extra.get()));

    // A slot-less instance cannot be a target.
    all[0]->setUnmaskTarget (extra->instanceId.load());
    EXPECT_EQ (all[0]->targetSlotIndex.load(), -1);

    // It still processes.
    extra->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    extra->processBlock (buffer, midi);

    // Freeing slot 100 makes it the lowest free index, so the next instance takes it.
    all[100].reset();
    auto next = std::make_unique<MorvProcessor>();
    EXPECT_EQ (next->shareSlotIndex, 100);
    extra.reset();

    // Closing in a shuffled order keeps the registry consistent at every step.
    std::mt19937 rng (7);
    // The fixed seed makes the shuffled close order and the sampled checks repeat on every run.
    std::shuffle (all.begin(), all.end(), rng);
    for (auto& p : all)
    {
        p.reset();
        // The full check runs on about one close in 32 to keep the 256-instance teardown cheap.
        if (rng() % 32 == 0)
            expectConsistent();
    }
    next.reset();
    expectConsistent();
    EXPECT_TRUE (registry().instances.empty());
}

TEST_F (InstanceRegistryTest, RelinkFollowsIdsAndNeverLinksToSelf)
{
    MorvProcessor a, b, c;

    a.setUnmaskTarget (a.instanceId.load());
    // Linking to one's own id is refused and leaves no link.
    EXPECT_EQ (a.targetSlotIndex.load(), -1);

    a.setUnmaskTarget (c.instanceId.load());
    EXPECT_EQ (a.targetSlotIndex.load(), c.shareSlotIndex);
    // The target is stored in the parameter state as the decimal text of the id.
    EXPECT_EQ (a.parameters.state.getProperty ("unmask_target").toString(), juce::String (c.instanceId.load()));

    // An id that no live instance holds leaves the link empty until one turns up.
    a.setUnmaskTarget (12345);
    EXPECT_EQ (a.targetSlotIndex.load(), -1);

    // Two instances with the same id: the later one in registration order wins.
    b.instanceId = 12345;
    c.instanceId = 12345;
    // A relink resolves the stored id again against the current instances.
    registry().relinkUnmaskTargets();
    EXPECT_EQ (a.targetSlotIndex.load(), c.shareSlotIndex);

    // Id 0 clears the link.
    a.setUnmaskTarget (0);
    EXPECT_EQ (a.targetSlotIndex.load(), -1);
    EXPECT_EQ (a.targetGeneration.load(), 0);
}

TEST_F (InstanceRegistryTest, RemovalClearsListeningAndItsEntries)
{
    auto a = std::make_unique<MorvProcessor>();
    auto b = std::make_unique<MorvProcessor>();
    {
        // These fields are shared, so they are filled under the registry lock.
        const platform::ScopedLock lock (registry().registryLock);
        registry().listening = true;
        registry().results.push_back ({ a.get(), {}, {} });
        registry().results.push_back ({ b.get(), {}, {} });
        registry().savedOutGains.push_back ({ a.get(), -3.0f });
        registry().batchInstances = { b.get(), a.get() };
    }

    const int revision = registry().revision.load();
    a.reset();
    // Removing an instance changes the revision counter.
    EXPECT_NE (registry().revision.load(), revision);
    // Listening survives while any instance remains, and the removed instance's results, saved
    // gain and batch entry are dropped.
    EXPECT_TRUE (registry().listening.load());
    ASSERT_EQ (registry().results.size(), 1u);
    EXPECT_EQ (registry().results[0].processor, b.get());
    EXPECT_TRUE (registry().savedOutGains.empty());
    EXPECT_EQ (registry().batchInstances, std::vector<MorvProcessor*> { b.get() });

    b.reset();
    // The last instance to leave ends listening.
    EXPECT_FALSE (registry().listening.load());
    registry().results.clear();
    registry().batchInstances.clear();
}

TEST_F (InstanceRegistryTest, ReleaseSlotIgnoresIndicesOutsideTheTable)
{
    MorvProcessor a;
    std::vector<int> generations;
    for (auto& s : registry().slots)
        generations.push_back (s.generation.load());

    // The three indices all lie outside the table, and the test expects no slot's generation to
    // move and a's slot to stay in use.
    registry().releaseSlot (-1);
    registry().releaseSlot (300);
    registry().releaseSlot (InstanceRegistry::numSlots);

    for (size_t i = 0; i < generations.size(); ++i)
        EXPECT_EQ (registry().slots[i].generation.load(), generations[i]);
    EXPECT_TRUE (registry().slots[(size_t) a.shareSlotIndex].inUse.load());
}
