/*
 * Checks the built bundle as a VST3 host loads it, through Vst3Host, which locates the bundle and
 * creates instances, some at a given rate and block size. The fixture's SetUp stops every test
 * early if the bundle directory or the plug-in cannot be found. Each test creates its own
 * instances from the fixture's host. The tests cover the description, parameter names, ids and
 * default texts, stable text round trips, finite output across rates and block sizes, state save
 * and restore, distinct instance ids, and the bypass fade and its state compatibility.
 */
#include <gtest/gtest.h>

#include "Vst3Host.h"

#include <cmath>

using juce::String;

class Vst3BundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (Vst3Host::bundle().isDirectory()) << Vst3Host::bundle().getFullPathName();
        ASSERT_TRUE (host.foundPlugin());
    }

    // Builds the parameter id the test expects the host to report for a parameter id string: the
    // JUCE String hash with the top bit masked off, so the result is always below 2^31. The test
    // compares it as decimal text.
    static juce::uint32 vst3ParamId (const char* id)
    {
        return (juce::uint32) String (id).hashCode() & 0x7fffffffu;
    }

    Vst3Host host;
};

TEST_F (Vst3BundleTest, DescriptionAsTheHostSeesIt)
{
    const auto& d = host.getDescription();
    EXPECT_EQ (d.name, "Morvane");
    EXPECT_EQ (d.manufacturerName, "Talvik Soft");
    EXPECT_EQ (d.version, "0.4.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.category, "Fx|Dynamics|EQ");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (Vst3BundleTest, ParametersAsTheHostReportsThem)
{
    auto instance = host.create();
    ASSERT_NE (instance, nullptr) << host.lastError;
    EXPECT_FALSE (instance->acceptsMidi());

    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 137); // our 136 and the bypass

    struct Row { int index; const char* id; const char* name; const char* defaultText; };
    const Row rows[] = {
        { 0, "in_gain", "Eingang", "0.0 dB" },
        { 2, "pan", "Panorama", "Mitte" },
        { 12, "eq_on", "Equalizer aktiv", nullptr },
        { 19, "gate_attack", "Gate Attack", "0.5 ms" },
        { 22, "eq_b1_used", "EQ 1 vorhanden", nullptr },
        { 25, "eq_b1_freq", "EQ 1 Frequenz", "80 Hz" },
        { 117, "eq_b8_place", "EQ 8 Kanal", "Stereo" },
        { 119, "comp_ratio", "Komp Ratio", "3.0:1" },
        { 125, "comp_sc", "Komp Seitenkette Hochpass", "aus" },
        { 129, "sat_mode", "S\xc3\xa4ttigung Art", "R\xc3\xb6hre" },
        { 135, "unmask_high", "Unmask bis", "12.0 kHz" },
    };

    for (const auto& row : rows)
    {
        // The cast is needed because getParameterID exists only on the hosted parameter type. The
        // ASSERT ends the test if any listed index holds some other kind of parameter.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[row.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (1024), String::fromUTF8 (row.name)) << row.id;
        EXPECT_EQ (p->getParameterID(), String (vst3ParamId (row.id))) << row.id;
        // Rows with a null default text are switches such as eq_on and eq_b1_used, and their
        // default text is not compared.
        if (row.defaultText != nullptr)
            EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), String::fromUTF8 (row.defaultText)) << row.id;
    }

    // Defaults arrive as normalised values: eq_on on, in_gain in the middle of -24..24.
    EXPECT_FLOAT_EQ (params[12]->getDefaultValue(), 1.0f);
    EXPECT_NEAR (params[0]->getDefaultValue(), 0.5f, 1e-6f);
    // On a fresh instance, a parameter's current value must equal its default. The same parameter
    // is reached once by index and once by its shown name, so this also checks that the name
    // lookup finds index 25.
    EXPECT_NEAR (params[25]->getValue(), Vst3Host::findParameter (*instance, "EQ 1 Frequenz")->getDefaultValue(), 1e-6f);
    // The bypass after them, under the VST3 id the wrapper's own bypass had ('byps').
    EXPECT_EQ (params[136]->getName (100), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), params[136]);
    // String of an integer gives its decimal text, the same form as the hosted ids compared above.
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (params[136])->getParameterID(), String (0x62797073));
}

// What a host shows in a parameter's field, typed back into it, shows the same again.
TEST_F (Vst3BundleTest, ShownTextsTypedBackInTheHostShowTheSameText)
{
    auto instance = host.create();
    ASSERT_NE (instance, nullptr) << host.lastError;

    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 136);
    for (int i = 0; i < 136; ++i)
    {
        auto* p = params[i];
        // Covers both ends, the middle, two inner points and the default. For stepped parameters,
        // getValueForText may land on a different normalised value, so the test compares texts
        // rather than values.
        for (float v : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f, p->getDefaultValue() })
        {
            const auto shown = p->getText (v, 1024);
            EXPECT_EQ (p->getText (p->getValueForText (shown), 1024), shown) << p->getName (100) << " at " << v;
        }
    }
}

TEST_F (Vst3BundleTest, ProcessesAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        for (int blockSize : { 1, 4096 })
        {
            // The same rate and block size go to both create and prepareToPlay, so the extremes of
            // 1 and 4096 samples are what processBlock actually receives.
            auto instance = host.create (rate, blockSize);
            ASSERT_NE (instance, nullptr) << host.lastError;
            instance->prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int block = 0; block < 8; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 0.5f * (float) std::sin (0.05 * (block * blockSize + i)));
                instance->processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
            }
            instance->releaseResources();
        }
    }
}

TEST_F (Vst3BundleTest, StateSavedThroughTheHostRestoresEveryParameter)
{
    auto first = host.create();
    ASSERT_NE (first, nullptr) << host.lastError;

    const auto& params = first->getParameters();
    // A fixed seed makes the random parameter values the same on every run.
    juce::Random rng (99);
    juce::StringArray expected;
    for (int i = 0; i < 136; ++i)
    {
        auto* p = params[i];
        const int steps = p->getNumSteps();
        float v = rng.nextFloat();
        // Stepped parameters are snapped to a step. For example, with steps = 5 and v = 0.3,
        // round(0.3 * 4) = 1 gives 0.25. Step counts of 1000 or more keep the raw random value,
        // treated as continuous.
        if (steps > 1 && steps < 1000)
            v = (float) juce::roundToInt (v * (float) (steps - 1)) / (float) (steps - 1);
        p->setValueNotifyingHost (v);
        expected.add (p->getCurrentValueAsText());
    }

    juce::MemoryBlock state;
    first->getStateInformation (state);

    auto second = host.create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < 136; ++i)
    {
        auto* p = second->getParameters()[i];
        EXPECT_EQ (p->getCurrentValueAsText(), expected[i]) << p->getName (100);
        // Texts must match exactly, while normalised values may differ by up to 5e-3 after the
        // round trip.
        EXPECT_NEAR (p->getValue(), params[i]->getValue(), 5e-3f) << p->getName (100);
    }
}

TEST_F (Vst3BundleTest, InstancesFromOneModuleGetDistinctIds)
{
    auto a = host.create();
    auto b = host.create();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    auto xmlA = Vst3Host::pluginStateXml (*a);
    auto xmlB = Vst3Host::pluginStateXml (*b);
    ASSERT_NE (xmlA, nullptr);
    ASSERT_NE (xmlB, nullptr);
    EXPECT_EQ (xmlA->getTagName(), "MORVANE");

    const auto idA = xmlA->getStringAttribute ("instance_id").getLargeIntValue();
    const auto idB = xmlB->getStringAttribute ("instance_id").getLargeIntValue();
    EXPECT_GT (idA, 0);
    EXPECT_GT (idB, 0);
    EXPECT_NE (idA, idB);

    // The project-wide words are shared through the one registry of the module.
    juce::MemoryBlock stateB;
    b->getStateInformation (stateB);
    // b is destroyed while a is still alive, so c must not take a's id even though a slot has just
    // been released.
    b.reset();
    auto c = host.create();
    ASSERT_NE (c, nullptr);
    EXPECT_NE (Vst3Host::pluginStateXml (*c)->getStringAttribute ("instance_id").getLargeIntValue(), idA);
}

// The bypass fades instead of jumping, passes the input untouched once faded, and travels with
// the state; states saved when the wrapper kept the switch in its trailer still load.
TEST_F (Vst3BundleTest, BypassFadesAndIsSavedWithTheState)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    auto instance = host.create (rate, blockSize);
    ASSERT_NE (instance, nullptr) << host.lastError;
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    instance->getParameters()[1]->setValueNotifyingHost (0.0f); // out_gain -48 dB: processed is near silence
    instance->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int64_t t = 0;
    float previous = 0.0f, largestStep = 0.0f, largestBypassedError = 0.0f, largestProcessed = 0.0f;

    // 0.2 s processed, 0.2 s bypassed, 0.2 s processed; a 200 Hz sine of 0.5 moves at most 0.013 a sample.
    for (int block = 0; block < 113; ++block)
    {
        // At 256 samples per block and 48 kHz, block 38 starts at about 0.203 s and block 76 at
        // about 0.405 s. The 113 blocks end near 0.6 s.
        if (block == 38 || block == 76)
            bypass->setValueNotifyingHost (block == 38 ? 1.0f : 0.0f);

        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (double) (t + i) / rate));
        // A copy of the input is kept because processBlock overwrites the buffer in place.
        const juce::AudioBuffer<float> input (buffer);
        instance->processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i, ++t)
        {
            const float out = buffer.getSample (0, i);
            // Steps are measured only after block 10, so the first blocks after prepareToPlay do
            // not count.
            if (block > 10)
                largestStep = std::max (largestStep, std::abs (out - previous));
            previous = out;
            // Measurement starts four blocks (about 21 ms) after bypass is switched on, leaving
            // room for the fade, and requires exact equality with the input.
            if (block >= 42 && block < 76)
                largestBypassedError = std::max (largestBypassedError, std::abs (out - input.getSample (0, i)));
            // The processed level is measured before bypass and again from four blocks after it is
            // switched off, skipping the fade back.
            if ((block > 10 && block < 38) || block >= 80)
                largestProcessed = std::max (largestProcessed, std::abs (out));
        }
    }
    // The bound of 0.02 sits just above the sine's own largest step of 0.013, so any jump from
    // switching bypass would exceed it.
    EXPECT_LT (largestStep, 0.02f);
    EXPECT_EQ (largestBypassedError, 0.0f);
    EXPECT_LT (largestProcessed, 0.01f);

    // Saved and restored with our state.
    bypass->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_EQ (Vst3Host::pluginStateXml (state)->getStringAttribute ("bypass"), "1");
    auto restored = host.create (rate, blockSize);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);

    // A state as saved before: our block without "bypass", then the wrapper's trailer with its
    // own bypass value in it. Ours loads; the trailer's value is no longer read.
    juce::MemoryBlock data;
    ASSERT_TRUE (Vst3Host::componentData (state, data));
    auto xml = Vst3Host::pluginStateXml (state);
    xml->removeAttribute ("bypass");
    // in_gain is changed to -7.5 dB so the check further down proves this rebuilt block, not the
    // earlier state, was the one loaded.
    xml->getChildByAttribute ("id", "in_gain")->setAttribute ("value", -7.5);
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    juce::MemoryOutputStream trailer;
    // Trailer layout: an int64 zero, the ValueTree, then an int64 holding the byte count written
    // so far minus 8, then the marker text. For example, if the tree takes N bytes, the size
    // before the second int64 is 8 + N, and N is written.
    trailer.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", true, nullptr);
    privateData.writeToStream (trailer);
    trailer.writeInt64 ((juce::int64) trailer.getDataSize() - 8);
    trailer << "JUCEPrivateData";
    old.append (trailer.getData(), trailer.getDataSize());

    const auto oldState = Vst3Host::withComponentData (state, old);
    restored->setStateInformation (oldState.getData(), (int) oldState.getSize());
    EXPECT_EQ (Vst3Host::findParameter (*restored, "Eingang")->getCurrentValueAsText(), "-7.5 dB");
    // restored was bypassed at 1 by the earlier state. Reading 0 here shows that loading a block
    // without "bypass" resets the switch, and that the trailer's Bypass true is not applied.
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 0.0f);
}
