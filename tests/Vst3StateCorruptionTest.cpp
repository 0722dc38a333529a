#include <gtest/gtest.h>

#include "IsolatedCases.h"
#include "Vst3Host.h"

#include <cmath>
#include <functional>

using juce::MemoryBlock;
using juce::String;
using juce::uint64;

namespace
{
// What the host stores for the component is our block (magic, text length L, L bytes of text, a
// zero byte) followed by the VST3 wrapper's trailer: 8 zero bytes, its private data, the 64-bit
// size of that data and "JUCEPrivateData". On loading, the wrapper finds the trailer from the
// end, trusts its size field and hands us what it thinks is left.
constexpr size_t trailerMagicLength = 15;

size_t trailerStart (const MemoryBlock& d) { return 9 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (d.getData()) + 4); }
size_t trailerSizeField (const MemoryBlock& d) { return d.getSize() - trailerMagicLength - 8; }

void put (MemoryBlock& d, size_t offset, uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        d[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

void flip (MemoryBlock& d, size_t offset, int bit)
{
    d[offset + (size_t) (bit / 8)] ^= (char) (1 << (bit % 8));
}

struct Corruption
{
    String name;
    std::function<void (MemoryBlock&)> apply;
    bool wholeOrNothing; // our text is intact: either it loads as saved or nothing changes
};

std::vector<Corruption> corruptions()
{
    std::vector<Corruption> list;
    auto add = [&list] (const String& name, bool wholeOrNothing, std::function<void (MemoryBlock&)> apply)
    {
        list.push_back ({ name, std::move (apply), wholeOrNothing });
    };

    // The wrapper's size field: every bit, values that once sent its copy far outside the block,
    // and sizes that leave our block nothing, one byte, or less than nothing.
    for (int bit = 0; bit < 64; ++bit)
        add ("trailer size bit " + String (bit), true, [bit] (MemoryBlock& d) { flip (d, trailerSizeField (d), bit); });
    for (uint64 v : { 0x7fffffffull, 0x80000000ull, 0xffffffffull, 0x100000000ull, ~0ull })
        add ("trailer size 0x" + String::toHexString ((juce::int64) v), true, [v] (MemoryBlock& d) { put (d, trailerSizeField (d), v, 8); });
    for (int left : { 0, 1, -8 })
        add ("trailer size leaving " + String (left), true, [left] (MemoryBlock& d)
             { put (d, trailerSizeField (d), (uint64) ((juce::int64) d.getSize() - 31 - left), 8); });

    // Our own length field.
    for (int bit = 0; bit < 32; ++bit)
        add ("length field bit " + String (bit), true, [bit] (MemoryBlock& d) { flip (d, 4, bit); });
    for (uint64 v : { 0x0ull, 0x7fffffffull, 0x80000000ull, 0xffffffffull })
        add ("length field 0x" + String::toHexString ((juce::int64) v), true, [v] (MemoryBlock& d) { put (d, 4, v, 4); });

    // Both at once: our length field past our block and the wrapper handing us more than our block,
    // up to the largest size we take and one byte over it. Only the zero byte behind our text then
    // tells where it ends.
    constexpr juce::int64 largestTaken = (1 << 20) + 9;
    struct Handed { const char* name; std::function<juce::int64 (juce::int64 block)> size; };
    const Handed handedSizes[] = {
        { "our block + 1", [] (juce::int64 block) { return block + 1; } },
        { "our block + 4096", [] (juce::int64 block) { return block + 4096; } },
        { "the largest taken - 1", [] (juce::int64) { return largestTaken - 1; } },
        { "the largest taken", [] (juce::int64) { return largestTaken; } },
        { "the largest taken + 1", [] (juce::int64) { return largestTaken + 1; } },
    };
    struct Length { const char* name; std::function<uint64 (juce::int64 block)> value; };
    const Length lengths[] = {
        { "intact", nullptr },
        { "text + 1", [] (juce::int64 block) { return (uint64) block - 8; } },
        { "text + 4096", [] (juce::int64 block) { return (uint64) block - 9 + 4096; } },
        { "0x7fffffff", [] (juce::int64) { return 0x7fffffffull; } },
        { "0x80000000", [] (juce::int64) { return 0x80000000ull; } },
    };
    for (const auto& handed : handedSizes)
        for (const auto& length : lengths)
            add (String ("length field ") + length.name + ", handed " + handed.name, true, [handed, length] (MemoryBlock& d)
                 {
                     const auto block = (juce::int64) trailerStart (d);
                     put (d, trailerSizeField (d), (uint64) ((juce::int64) d.getSize() - 31 - handed.size (block)), 8);
                     if (length.value != nullptr)
                         put (d, 4, length.value (block), 4);
                 });

    // Every byte of our header, our zero byte and the trailer, set to 0, to 0xff and with its top bit flipped.
    auto everyValue = [&add] (const String& where, std::function<size_t (const MemoryBlock&)> offset)
    {
        for (int v : { 0x00, 0xff, -1 })
            add (where + (v < 0 ? " flipped" : " = " + String (v)), true, [offset, v] (MemoryBlock& d)
                 {
                     auto& byte = d[offset (d)];
                     byte = v < 0 ? (char) (byte ^ 0x80) : (char) v;
                 });
    };
    for (size_t i = 0; i < 8; ++i)
        everyValue ("header byte " + String ((int) i), [i] (const MemoryBlock&) { return i; });
    for (size_t i = 0; i < 32; ++i)
        everyValue ("trailer byte " + String ((int) i), [i] (const MemoryBlock& d) { return trailerStart (d) - 1 + i; });

    // Bytes spread over the XML text.
    for (int k = 0; k < 40; ++k)
        for (int v : { (int) '<', (int) '"', 0x00, 0xff })
            add ("text at " + String (k * 100 / 40) + " % = " + String (v), false, [k, v] (MemoryBlock& d)
                 {
                     const auto length = trailerStart (d) - 9;
                     d[8 + (size_t) k * length / 40] = (char) v;
                 });

    // Cut short: to a header and a byte, into the text, our block without the trailer, one byte off the end.
    add ("cut to 9 bytes", true, [] (MemoryBlock& d) { d.setSize (9); });
    add ("cut to half our block", true, [] (MemoryBlock& d) { d.setSize (trailerStart (d) / 2); });
    add ("trailer cut off", true, [] (MemoryBlock& d) { d.setSize (trailerStart (d)); });
    add ("last byte cut", true, [] (MemoryBlock& d) { d.setSize (d.getSize() - 1); });

    return list;
}

// Loads before (in_gain -12 dB), then the damaged copy of saved (in_gain +12 dB), and checks that the
// instance is still whole.
String loadDamaged (juce::AudioPluginInstance& instance, const MemoryBlock& before, const MemoryBlock& saved,
                    const Corruption& corruption)
{
    instance.setStateInformation (before.getData(), (int) before.getSize());

    MemoryBlock data;
    if (! Vst3Host::componentData (saved, data))
        return "no component data";
    corruption.apply (data);
    const auto damaged = Vst3Host::withComponentData (saved, data);
    instance.setStateInformation (damaged.getData(), (int) damaged.getSize());

    const float marker = instance.getParameters()[0]->getValue();
    if (corruption.wholeOrNothing && std::abs (marker - 0.25f) > 1e-4f && std::abs (marker - 0.75f) > 1e-4f)
        return "in_gain loaded as " + String (marker);

    for (auto* p : instance.getParameters())
        if (! (p->getValue() >= 0.0f && p->getValue() <= 1.0f))
            return p->getName (100) + " = " + String (p->getValue());

    if (Vst3Host::pluginStateXml (instance) == nullptr)
        return "saves no state afterwards";
    return {};
}
} // namespace

// Every case loads into a live instance of the built bundle; a case that crashes it fails alone.
TEST (Vst3StateCorruption, NoDamagedStateHurtsTheHost)
{
    const auto cases = corruptions();
    const int first = isolated::childFirstCase();
    if (first < 0)
    {
        ASSERT_TRUE (Vst3Host::bundle().isDirectory()) << Vst3Host::bundle().getFullPathName();
        const auto outcomes = isolated::runInChildren ((int) cases.size());
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_TRUE (outcomes[i].ended && outcomes[i].failure.isEmpty()) << cases[i].name << ": " << outcomes[i].failure;
        return;
    }

    Vst3Host host;
    auto instance = host.create();
    if (instance == nullptr)
        return;

    auto* inGain = instance->getParameters()[0];
    MemoryBlock before, saved;
    inGain->setValueNotifyingHost (0.25f);
    instance->getStateInformation (before);
    inGain->setValueNotifyingHost (0.75f);
    instance->getStateInformation (saved);

    isolated::runAsChild (first, (int) cases.size(),
                          [&] (int i) { return loadDamaged (*instance, before, saved, cases[(size_t) i]); });
}
