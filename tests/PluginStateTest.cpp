/*
 * Tests how MorvProcessor saves and restores its state. The saved block frames one line of XML
 * with a four-byte magic word, a little-endian length and a trailing zero byte. Loading must bring
 * back every parameter, the root properties kept in InstanceRegistry, the instance id and the
 * unmask link, and must refuse or clamp anything damaged. Helpers build blocks either through
 * JUCE's copyXmlToBinary or byte for byte from raw text, so malformed text reaches the loader as
 * written. GuardedCopy places a block right before an unreadable page, so any read past its end
 * faults. The fixture resets the registry's mix fields before each test because every processor
 * shares the registry.
 */
#include <gtest/gtest.h>

#include "LocaleSupport.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

using juce::MemoryBlock;
using juce::String;

namespace
{
InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }

float raw (MorvProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

MemoryBlock save (MorvProcessor& p)
{
    MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (MorvProcessor& p, const MemoryBlock& block)
{
    // The size is cast to int because setStateInformation takes an int. The handed-size test below
    // checks sizes that do not match the block.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

MemoryBlock blockFromXml (const String& xmlText)
{
    MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr);
    // Uses JUCE's own writer, so these blocks are framed just as save frames them. A parse failure
    // is reported by EXPECT_NE and then dereferenced, so each caller must pass well-formed XML.
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// The text as it stands, in our block's framing (no parse and rewrite on the way).
MemoryBlock blockFromText (const String& text)
{
    const auto utf8 = text.toStdString();
    // The length counts the text bytes only. The zero byte appended below is left out, so a total
    // block of n bytes stores n - 9 (4 magic, 4 length, 1 terminator).
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) utf8.size());
    MemoryBlock block ("VC2!", 4);
    block.append (&length, 4);
    block.append (utf8.data(), utf8.size() + 1);
    return block;
}

// A copy of a block in memory that ends where the block does: the page behind it can't be read,
// so a read past the block crashes in any build.
class GuardedCopy
{
public:
    // Rounds the block up to whole pages, maps one page more, and makes that last page
    // inaccessible. For example, with a 4096-byte page and a 5000-byte block: dataBytes = 8192,
    // 12288 bytes are mapped, bytes 8192..12287 are protected, and the copy starts at 3192 so its
    // last byte sits at 8191.
    explicit GuardedCopy (const MemoryBlock& block)
        : page ((size_t) ::sysconf (_SC_PAGESIZE)),
          dataBytes ((block.getSize() + page - 1) / page * page),
          mapped (::mmap (nullptr, dataBytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        // Aborts rather than failing the test, because without the guard page the later checks
        // would prove nothing.
        if (mapped == MAP_FAILED || ::mprotect (static_cast<char*> (mapped) + dataBytes, page, PROT_NONE) != 0)
            std::abort();
        data = static_cast<char*> (mapped) + dataBytes - block.getSize();
        std::memcpy (data, block.getData(), block.getSize());
    }

    ~GuardedCopy() { ::munmap (mapped, dataBytes + page); }
    GuardedCopy (const GuardedCopy&) = delete;
    GuardedCopy& operator= (const GuardedCopy&) = delete;

    const void* getData() const { return data; }

private:
    // page is the system page size, and dataBytes is the readable part, a multiple of page that is
    // at least the block size. munmap needs both.
    size_t page, dataBytes;
    void* mapped;
    char* data = nullptr;
};

std::unique_ptr<juce::XmlElement> xmlOf (const MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Every parameter's plain value, by ID.
std::map<String, float> allValues (MorvProcessor& p)
{
    std::map<String, float> values;
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[r->paramID] = raw (p, r->paramID.toRawUTF8());
    return values;
}

// Plain values survive a save and load up to the precision of the parameter's normalised value.
void expectSameValues (const std::map<String, float>& actual, const std::map<String, float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, std::abs (value) * 1e-6f + 1e-6f) << id;
}

// Every parameter finite and inside its range.
void expectAllLegal (MorvProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (param);
        // Assumes every parameter is a RangedAudioParameter; the cast result is used without a
        // check.
        const float v = raw (p, r->paramID.toRawUTF8());
        ASSERT_TRUE (std::isfinite (v)) << r->paramID;
        EXPECT_GE (v, r->getNormalisableRange().start) << r->paramID;
        EXPECT_LE (v, r->getNormalisableRange().end) << r->paramID;
    }
}
} // namespace

class PluginStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is shared by every processor and outlives each test, so values written by
        // one test would otherwise leak into the next.
        registry().mixGenre = 0;
        registry().mixSum = 0;
    }
};

TEST_F (PluginStateTest, BlockLayoutAndRootProperties)
{
    MorvProcessor p;
    registry().mixGenre = 2;
    registry().mixSum = 3;
    p.setUnmaskTarget (987654321);

    const auto block = save (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field must equal the whole block minus 9: four magic bytes, four length bytes and
    // the terminating zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (block.getSize() - 9));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // Reads the text between the eight header bytes and the final zero.
    const String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), block.getSize() - 9);
    // The declaration, a single space and the root tag, with no line breaks anywhere, show the XML
    // is written on one line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MORVANE"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MORVANE");
    EXPECT_EQ (xml->getStringAttribute ("mix_genre"), "2");
    EXPECT_EQ (xml->getStringAttribute ("mix_sum"), "3");
    // The instance id and unmask target are 64-bit, so they are compared as text to check that no
    // digits are lost.
    EXPECT_EQ (xml->getStringAttribute ("instance_id"), String (p.instanceId.load()));
    EXPECT_EQ (xml->getStringAttribute ("unmask_target"), "987654321");
    // Exactly one PARAM child per parameter. eq_on is checked as a sample: a fresh processor saves
    // it as 1.
    EXPECT_EQ (xml->getNumChildElements(), kNumParameters);
    auto* eqOn = xml->getChildByAttribute ("id", "eq_on");
    ASSERT_NE (eqOn, nullptr);
    EXPECT_EQ (eqOn->getTagName(), "PARAM");
    EXPECT_EQ (eqOn->getDoubleAttribute ("value"), 1.0);
}

TEST_F (PluginStateTest, RoundTripRestoresEveryParameterAndTheLinks)
{
    MorvProcessor source;
    source.setParameterValue ("in_gain", 3.5f);
    source.setParameterValue ("pan", -40.0f);
    source.setParameterValue ("role", 9.0f);
    source.setParameterValue ("eq_b5_used", 1.0f);
    source.setParameterValue ("eq_b5_type", 2.0f);
    source.setParameterValue ("eq_b5_freq", 4321.0f);
    source.setParameterValue ("sat_mode", 3.0f);
    source.setParameterValue ("comp_on", 1.0f);
    source.setParameterValue ("mix_include", 0.0f);
    source.setUnmaskTarget (42);
    // mixGenre lives in the registry, not in the processor, so it is saved from there and set back
    // there by the load below.
    registry().mixGenre = 4;
    const auto block = save (source);
    const auto expected = allValues (source);
    const auto sourceId = source.instanceId.load();

    MorvProcessor copy;
    // Cleared so the check below can only pass if the load wrote 4 into the registry.
    registry().mixGenre = 0;
    load (copy, block);
    expectSameValues (allValues (copy), expected);
    EXPECT_EQ (copy.unmaskTargetId.load(), 42);
    EXPECT_EQ (registry().mixGenre.load(), 4);
    // The source is alive, so its id stays with it.
    EXPECT_NE (copy.instanceId.load(), sourceId);

    // Its own block back into itself keeps its own id.
    load (source, block);
    // The id already belongs to this same instance, so it counts as free to it and is kept.
    EXPECT_EQ (source.instanceId.load(), sourceId);
}

TEST_F (PluginStateTest, StoredIdIsAdoptedOnlyWhenFree)
{
    juce::int64 storedId = 0;
    MemoryBlock block;
    {
        MorvProcessor original;
        original.setParameterValue ("out_gain", -7.0f);
        storedId = original.instanceId.load();
        // original is destroyed when this scope ends, which frees storedId before the two loads.
        block = save (original);
    }

    MorvProcessor first, second;
    load (first, block);
    load (second, block);
    EXPECT_EQ (first.instanceId.load(), storedId);
    // The first load took the id, so the second instance gets a fresh one, and it is never 0.
    EXPECT_NE (second.instanceId.load(), storedId);
    EXPECT_NE (second.instanceId.load(), 0);
    EXPECT_FLOAT_EQ (raw (second, "out_gain"), -7.0f);

    // An instance that links to the restored id finds it again.
    MorvProcessor linker;
    linker.setUnmaskTarget (storedId);
    // Linking by id resolves to the slot of the instance that adopted the restored id.
    EXPECT_EQ (linker.targetSlotIndex.load(), first.shareSlotIndex);
}

TEST_F (PluginStateTest, LoadingOrderDoesNotMatterForLinks)
{
    MemoryBlock targetBlock, linkerBlock;
    juce::int64 targetId = 0;
    {
        MorvProcessor target, linker;
        linker.setUnmaskTarget (target.instanceId.load());
        targetId = target.instanceId.load();
        targetBlock = save (target);
        linkerBlock = save (linker);
    }

    MorvProcessor linker, target;
    load (linker, linkerBlock); // target not loaded yet: the link waits
    // -1 marks a link whose target id is not live yet. Loading the target later must resolve it
    // without touching the linker again.
    EXPECT_EQ (linker.targetSlotIndex.load(), -1);
    load (target, targetBlock);
    EXPECT_EQ (target.instanceId.load(), targetId);
    EXPECT_EQ (linker.targetSlotIndex.load(), target.shareSlotIndex);
}

struct RootCase
{
    // Root attributes written into a bare MORVANE element. The fields after it are the registry
    // values and unmask target expected afterwards, and whether the instance id must stay the
    // same.
    const char* attributes;
    int genre, sum;
    bool idKept;
    juce::int64 target;
};

TEST_F (PluginStateTest, RootPropertiesAreClampedOrIgnored)
{
    // Worked cases: 9 and 7 clamp to the upper bounds 4 and 3. Negative values clamp to 0.
    // Unreadable "abc" gives 0. Attributes that are absent leave the registry at the 1 set before
    // the load. An unmask_target that is absent or unreadable sets the target to 0 rather than
    // keeping 999, and a negative one is kept as written.
    const RootCase cases[] = {
        { "mix_genre=\"9\" mix_sum=\"7\"", 4, 3, true, 0 },
        { "mix_genre=\"-1\" mix_sum=\"-5\"", 0, 0, true, 0 },
        { "mix_genre=\"abc\" mix_sum=\"2\"", 0, 2, true, 0 },
        { "instance_id=\"0\" unmask_target=\"55\"", 1, 1, true, 55 },
        { "instance_id=\"banana\" unmask_target=\"x\"", 1, 1, true, 0 },
        { "unmask_target=\"-77\"", 1, 1, true, -77 },
    };

    for (const auto& c : cases)
    {
        MorvProcessor p;
        const auto id = p.instanceId.load();
        p.setUnmaskTarget (999);
        registry().mixGenre = 1;
        registry().mixSum = 1;
        // The element has no PARAM children, so this also loads with every parameter missing.
        load (p, blockFromXml (String ("<MORVANE ") + c.attributes + "/>"));
        EXPECT_EQ (registry().mixGenre.load(), c.genre) << c.attributes;
        EXPECT_EQ (registry().mixSum.load(), c.sum) << c.attributes;
        EXPECT_EQ (p.instanceId.load() == id, c.idKept) << c.attributes;
        EXPECT_EQ (p.unmaskTargetId.load(), c.target) << c.attributes;
    }
}

TEST_F (PluginStateTest, ForeignOrBrokenBlocksChangeNothing)
{
    MorvProcessor p;
    p.setParameterValue ("in_gain", 5.0f);
    p.setUnmaskTarget (31337);
    registry().mixGenre = 2;
    const auto before = allValues (p);
    const auto id = p.instanceId.load();

    const auto good = save (p);
    std::vector<MemoryBlock> blocks;
    blocks.emplace_back();                                             // empty
    blocks.emplace_back (good.getData(), 8);                            // header only
    // Cuts off the second half of the text, including the closing tag and the zero byte.
    blocks.emplace_back (good.getData(), good.getSize() / 2);           // truncated XML
    {
        MemoryBlock noise (4096);
        juce::Random rng (1234);
        rng.fillBitsRandomly (noise.getData(), noise.getSize());
        blocks.push_back (noise);
    }
    {
        MemoryBlock wrongMagic (good);
        // Flipping bits in the first byte breaks the magic word while leaving the rest intact.
        static_cast<char*> (wrongMagic.getData())[0] ^= 0x55;
        blocks.push_back (wrongMagic);
    }
    {
        MemoryBlock zeroLength (good);
        juce::ByteOrder::littleEndianInt (static_cast<char*> (zeroLength.getData()) + 4);
        // A zero length field with a full text after it.
        std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
        blocks.push_back (zeroLength);
    }
    // Well-formed XML with a valid frame but a different root tag: neither its parameter nor its
    // mix_genre may be taken.
    blocks.push_back (blockFromXml ("<OTHERPLUGIN mix_genre=\"4\"><PARAM id=\"in_gain\" value=\"-20\"/></OTHERPLUGIN>"));

    for (const auto& block : blocks)
    {
        load (p, block);
        EXPECT_EQ (allValues (p), before);
        EXPECT_EQ (p.instanceId.load(), id);
        EXPECT_EQ (p.unmaskTargetId.load(), 31337);
        EXPECT_EQ (registry().mixGenre.load(), 2);
    }

    // A null pointer with a nonzero size must be refused without reading.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (p), before);
}

TEST_F (PluginStateTest, BadValuesNeverReachAParameter)
{
    MorvProcessor p;
    // Both are set away from their defaults, but neither has a PARAM below, so the test shows that
    // parameters left out of a loaded state return to their defaults.
    p.setParameterValue ("comp_knee", 12.0f);
    p.setParameterValue ("width", 150.0f);

    // Missing parameters take their defaults; unreadable ones too; out-of-range ones clamp.
    load (p, blockFromXml (
        "<MORVANE>"
        "<PARAM id=\"in_gain\" value=\"nan\"/>"
        "<PARAM id=\"out_gain\" value=\"inf\"/>"
        "<PARAM id=\"pan\" value=\"-1e999\"/>"
        "<PARAM id=\"eq_b1_freq\" value=\"hello\"/>"
        "<PARAM id=\"eq_b1_gain\" value=\"12abc\"/>"
        "<PARAM id=\"eq_b2_gain\" value=\"99\"/>"
        "<PARAM id=\"eq_b3_type\" value=\"17\"/>"
        "<PARAM id=\"sat_mode\" value=\"-4\"/>"
        "<PARAM id=\"comp_ratio\"/>"
        "<PARAM id=\"gate_on\" value=\"1\"/>"
        "<PARAM id=\"no_such_param\" value=\"3\"/>"
        "<SOMETHING id=\"width\" value=\"5\"/>"
        "</MORVANE>"));

    expectAllLegal (p);
    // NaN, inf and -1e999 cannot be read as usable values, so those parameters get their defaults.
    // "12abc" also gets the default rather than 12, which shows that a number with trailing text
    // is refused.
    EXPECT_FLOAT_EQ (raw (p, "in_gain"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "out_gain"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "pan"), 0.0f);
    EXPECT_NEAR (raw (p, "eq_b1_freq"), 80.0f, 1e-3f);
    EXPECT_FLOAT_EQ (raw (p, "eq_b1_gain"), 0.0f);
    // 99 clamps to the range end, 30. Likewise 17 clamps to 6 and -4 clamps to 0.
    EXPECT_FLOAT_EQ (raw (p, "eq_b2_gain"), 30.0f);
    EXPECT_FLOAT_EQ (raw (p, "eq_b3_type"), 6.0f);
    EXPECT_FLOAT_EQ (raw (p, "sat_mode"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "comp_ratio"), 3.0f);
    EXPECT_FLOAT_EQ (raw (p, "gate_on"), 1.0f);
    EXPECT_FLOAT_EQ (raw (p, "comp_knee"), 6.0f);
    // The width element is not a PARAM, so width counts as missing and returns to its default
    // rather than taking 5.
    EXPECT_FLOAT_EQ (raw (p, "width"), 100.0f);

    // What was loaded is what is saved again: clean, complete, legal.
    const auto xml = xmlOf (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), kNumParameters);
    EXPECT_EQ (xml->getChildByAttribute ("id", "no_such_param"), nullptr);
    // The saved state holds the clamped value, not the 99 that was loaded.
    EXPECT_EQ (xml->getChildByAttribute ("id", "eq_b2_gain")->getDoubleAttribute ("value"), 30.0);
}

TEST_F (PluginStateTest, RootTagInOtherLetterCaseLoadsAndIsSavedAsMorvane)
{
    MorvProcessor p;
    // The root tag is matched without regard to letter case.
    load (p, blockFromXml ("<morVane mix_genre=\"3\"><PARAM id=\"in_gain\" value=\"-6.5\"/></morVane>"));
    EXPECT_FLOAT_EQ (raw (p, "in_gain"), -6.5f);
    EXPECT_EQ (registry().mixGenre.load(), 3);

    const auto xml = xmlOf (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MORVANE");
    // The in-memory tree's type is changed back to the canonical tag too, not only the saved text.
    EXPECT_EQ (p.parameters.state.getType().toString(), "MORVANE");
}

TEST_F (PluginStateTest, LengthFieldLargerThanTheBlockReadsToTheEnd)
{
    MorvProcessor source;
    source.setParameterValue ("in_gain", -3.0f);
    auto block = save (source);

    // Drop the trailing zero and claim a longer text.
    block.setSize (block.getSize() - 1);
    auto* length = static_cast<char*> (block.getData()) + 4;
    const juce::uint32 bigger = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (block.getSize() + 1000));
    std::memcpy (length, &bigger, 4);

    MorvProcessor p;
    load (p, block);
    EXPECT_FLOAT_EQ (raw (p, "in_gain"), -3.0f);
}

// JUCE's XML reader recurses once per level on the caller's stack: 40,000 levels overflow it. What
// nests deeper than we write, is far larger than we write, or needs a reading we cannot follow
// without parsing is refused first, and the instance keeps what it has.
TEST_F (PluginStateTest, BlocksTheXmlReaderCouldChokeOnAreRefusedBeforeParsing)
{
    // Builds a MORVANE root holding one PARAM that sets in_gain to -20, followed by depth nested
    // copies of open and close inside the root.
    auto nested = [] (int depth, const std::string& open, const std::string& close)
    {
        std::string text ("<MORVANE><PARAM id=\"in_gain\" value=\"-20\"/>");
        for (int i = 0; i < depth; ++i)
            text += open;
        for (int i = 0; i < depth; ++i)
            text += close;
        return String::fromUTF8 ((text + "</MORVANE>").c_str());
    };

    // Each text would load in_gain = -20 if accepted, so an unchanged 5 afterwards proves the
    // block was refused. Nesting 8 levels below the root is refused, while 7 is accepted further
    // down. The quoted "</" and "/>" test that the depth check reads quotes instead of counting
    // tag-like characters inside them.
    const std::pair<const char*, String> refused[] = {
        { "40,000 levels", nested (40000, "<a>", "</a>") },
        { "40,000 levels of empty-looking quotes", nested (40000, "<a x=\"</\" y='/>'>", "</a>") },
        { "one level deeper than allowed", nested (8, "<a>", "</a>") },
        { "a document type", "<!DOCTYPE MORVANE [<!ENTITY e \"<a>\">]><MORVANE><PARAM id=\"in_gain\" value=\"-20\"/></MORVANE>" },
        { "CDATA", "<MORVANE><PARAM id=\"in_gain\" value=\"-20\"/><![CDATA[<a>]]></MORVANE>" },
        { "an escape the reader would run past the quote for", "<MORVANE x=\"&foo\"><PARAM id=\"in_gain\" value=\"-20\"/></MORVANE>" },
        { "1.5 MB", "<MORVANE><PARAM id=\"in_gain\" value=\"-20\"/><!--" + String::repeatedString ("x", 1500000) + "--></MORVANE>" },
    };

    MorvProcessor p;
    p.setParameterValue ("in_gain", 5.0f);
    for (const auto& [what, text] : refused)
    {
        // blockFromText is used so these texts reach the loader exactly as written. blockFromXml
        // would need to parse them first.
        load (p, blockFromText (text));
        EXPECT_FLOAT_EQ (raw (p, "in_gain"), 5.0f) << what;
    }

    // The plain forms the reader and the walk agree on still load: declaration, comments, either
    // quote, escapes, text, and the deepest nesting allowed.
    load (p, blockFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!-- saved -->"
                            + nested (7, "<a b='&lt;&#x41;&#65;' c = \"&quot;\">x &amp; y<!-- c -->", "</a>")));
    EXPECT_FLOAT_EQ (raw (p, "in_gain"), -20.0f);
}

TEST_F (PluginStateTest, OnlyKnownRootPropertiesAndPARAMValuesCount)
{
    MorvProcessor p;
    load (p, blockFromXml ("<MORVANE mix_genre=\"2\" foreign=\"kept?\" x_y=\"1\">"
                           "<SOMETHING id=\"in_gain\" value=\"9\"/>"
                           "<PARAM id=\"in_gain\" value=\"-3\"/>"
                           "<PARAM id=\"in_gain\" value=\"4\"/>"
                           "</MORVANE>"));
    // Only the first PARAM for an id counts, so in_gain is -3 and not 4. The SOMETHING element
    // with the same id is ignored.
    EXPECT_FLOAT_EQ (raw (p, "in_gain"), -3.0f);
    EXPECT_EQ (registry().mixGenre.load(), 2);

    const auto xml = xmlOf (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("foreign"));
    EXPECT_FALSE (xml->hasAttribute ("x_y"));
    // Unknown root attributes are dropped when saving. Only mix_genre, mix_sum, instance_id,
    // unmask_target and bypass are written.
    EXPECT_EQ (xml->getNumAttributes(), 5); // the four root properties and the bypass
}

// Hosts may hand a size that is not the block's (the VST3 wrapper subtracts a trailer size read
// from the project), and a damaged project can hold any length field as well: nothing past our
// block is read, and sizes no state has are refused.
TEST_F (PluginStateTest, HandedSizeThatIsNotTheBlocksIsSafe)
{
    MorvProcessor source;
    source.setParameterValue ("in_gain", -3.0f);
    const auto good = save (source);
    const int size = (int) good.getSize();

    struct Case { int handed; bool loads; };
    // One byte short (only the zero dropped) loads, and two short (the closing '>' lost) does not.
    // Larger sizes load up to (1 << 20) + 9, which is 1 MiB of text plus the nine framing bytes;
    // one more is refused, as are sizes of 9 or less and negative sizes.
    const Case cases[] = {
        { size, true }, { size - 1, true }, { size + 1, true }, { size + 4096, true }, { (1 << 20) + 9, true },
        { size - 2, false }, { 9, false }, { 8, false }, { 0, false }, { -1, false }, { -8, false },
        { (1 << 20) + 10, false }, { std::numeric_limits<int>::min(), false }, { std::numeric_limits<int>::max(), false },
        { 64 << 20, false },
    };

    // Length fields tried: correct (size - 9), one too long so it counts the zero, and a huge one.
    // The expected result must not depend on which is stored.
    for (const juce::uint32 lengthField : { (juce::uint32) size - 9, (juce::uint32) size - 8, 0x7fffffffu })
    {
        auto damaged = good;
        const auto stored = juce::ByteOrder::swapIfBigEndian (lengthField);
        std::memcpy (static_cast<char*> (damaged.getData()) + 4, &stored, 4);
        // The guard page means a handed size larger than the block, such as size + 4096, would
        // crash the test if the loader read beyond the real bytes.
        const GuardedCopy block (damaged);

        for (const auto& c : cases)
        {
            MorvProcessor p;
            p.setParameterValue ("in_gain", 5.0f);
            p.setStateInformation (block.getData(), c.handed);
            EXPECT_FLOAT_EQ (raw (p, "in_gain"), c.loads ? -3.0f : 5.0f) << "length field " << lengthField << ", handed " << c.handed;
        }
    }
}

TEST_F (PluginStateTest, BypassIsSavedAndRestored)
{
    MorvProcessor source;
    source.bypassParameter->setValueNotifyingHost (1.0f);
    const auto block = save (source);
    // The bypass state is saved as a root attribute and not as a PARAM child.
    EXPECT_EQ (xmlOf (block)->getStringAttribute ("bypass"), "1");

    MorvProcessor copy;
    load (copy, block);
    EXPECT_TRUE (copy.bypassParameter->get());

    // A state from before the switch was ours carries none: it loads as not bypassed.
    load (copy, blockFromXml ("<MORVANE><PARAM id=\"in_gain\" value=\"-1\"/></MORVANE>"));
    EXPECT_FALSE (copy.bypassParameter->get());
    EXPECT_FLOAT_EQ (raw (copy, "in_gain"), -1.0f);
}

// Hosts on German desktops run with a decimal-comma LC_NUMERIC: a project must reopen with its
// values, save them with points, and every value text must read as it does anywhere else.
TEST_F (PluginStateTest, DecimalCommaLocaleChangesNoStateAndNoText)
{
    MorvProcessor source;
    const std::pair<const char*, float> settings[] = {
        { "out_gain", -40.0f }, { "in_gain", 2.5f }, { "comp_ratio", 12.5f }, { "eq_b1_freq", 2500.0f },
        { "eq_b2_q", 0.707f }, { "gate_attack", 0.5f }, { "role", 9.0f }, { "sat_mode", 3.0f }, { "comp_on", 1.0f },
    };
    for (const auto& [id, value] : settings)
        source.setParameterValue (id, value);

    // Renders each parameter's text at five normalised points. This is compared after the locale
    // switch to show that no text changes.
    auto everyText = [&source]
    {
        juce::StringArray texts;
        for (auto* p : source.getParameters())
            for (float v : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
                texts.add (p->getText (v, 0));
        return texts;
    };
    auto paramValues = [] (const MemoryBlock& block)
    {
        // Sorting makes the comparison independent of child order. Only the strings are compared,
        // so the check also catches a value written with a comma.
        juce::StringArray values; // in ID order: a fresh tree is not in parameter order
        const auto xml = xmlOf (block);
        for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
            values.add (e->getStringAttribute ("id") + "=" + e->getStringAttribute ("value"));
        values.sort (false);
        return values.joinIntoString (" ");
    };

    const auto texts = everyText();
    const auto block = save (source);
    const auto expected = allValues (source);

    // Switches to a decimal-comma locale until the end of the test. If the system cannot provide
    // one, the test stops here with the reason.
    ScopedDecimalCommaLocale german;
    ASSERT_TRUE (german.isActive()) << german.whyNot();
    char probe[16];
    // Shows the switch really reached the C library, so the checks below are meaningful.
    std::snprintf (probe, sizeof (probe), "%g", 12.5);
    ASSERT_STREQ (probe, "12,5"); // the C library now writes commas

    EXPECT_EQ (everyText(), texts);
    // ratioText must keep its point under the comma locale. 12.5 is the comp_ratio value set
    // above.
    EXPECT_EQ (ratioText (12.5f), "12.5:1");

    MorvProcessor copy;
    load (copy, block);
    expectSameValues (allValues (copy), expected);
    EXPECT_FLOAT_EQ (raw (copy, "out_gain"), -40.0f);
    // A state loaded and saved again under the comma locale must write exactly the same value
    // strings as the state saved before the switch.
    EXPECT_EQ (paramValues (save (copy)), paramValues (block));
}
