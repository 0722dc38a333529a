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
    ASSERT_EQ (params.size(), 137); // our 136 and the wrapper's bypass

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
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[row.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (1024), String::fromUTF8 (row.name)) << row.id;
        EXPECT_EQ (p->getParameterID(), String (vst3ParamId (row.id))) << row.id;
        if (row.defaultText != nullptr)
            EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), String::fromUTF8 (row.defaultText)) << row.id;
    }

    // Defaults arrive as normalised values: eq_on on, in_gain in the middle of -24..24.
    EXPECT_FLOAT_EQ (params[12]->getDefaultValue(), 1.0f);
    EXPECT_NEAR (params[0]->getDefaultValue(), 0.5f, 1e-6f);
    EXPECT_NEAR (params[25]->getValue(), Vst3Host::findParameter (*instance, "EQ 1 Frequenz")->getDefaultValue(), 1e-6f);
    EXPECT_EQ (params[136]->getName (100), "Bypass"); // the wrapper's, after ours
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
    juce::Random rng (99);
    juce::StringArray expected;
    for (int i = 0; i < 136; ++i)
    {
        auto* p = params[i];
        const int steps = p->getNumSteps();
        float v = rng.nextFloat();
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
    b.reset();
    auto c = host.create();
    ASSERT_NE (c, nullptr);
    EXPECT_NE (Vst3Host::pluginStateXml (*c)->getStringAttribute ("instance_id").getLargeIntValue(), idA);
}
