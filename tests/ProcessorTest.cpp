/*
 * Tests MorvProcessor's fixed answers to the host, its default track names, how it takes a track
 * name and colour from the host, which bus layouts it accepts, how module and EQ band parameters
 * are read, how setParameterValue reports a change to listeners, and that processBlock copes with
 * any block size. Each test builds its own processor. Default-name numbering and the registry
 * revision are shared by every instance in the process, so those tests compare against values read
 * at their start rather than against fixed numbers.
 */
#include <gtest/gtest.h>

#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

using juce::AudioChannelSet;
using juce::String;

namespace
{
// Returns the number after the "Kanal " prefix of a default track name. The EXPECT flags a name
// without that prefix; the remainder is then empty and getIntValue yields 0.
int trackNumber (const MorvProcessor& p)
{
    const auto name = p.getTrackName();
    EXPECT_TRUE (name.startsWith ("Kanal ")) << name;
    return name.fromFirstOccurrenceOf ("Kanal ", false, false).getIntValue();
}

// Packs a name and a raw ARGB value the way a host hands them to updateTrackProperties. The tests
// pass an empty String for "no name" and 0 for "no colour".
juce::AudioProcessor::TrackProperties trackProperties (const String& name, juce::uint32 argb)
{
    juce::AudioProcessor::TrackProperties t;
    t.name = name;
    t.colour = juce::Colour (argb);
    return t;
}
} // namespace

// A fresh processor answers these host queries the same way every time: one program, no MIDI
// either way, an editor, no tail, and one stereo bus each way. The EQ module is the one selected
// at start.
TEST (Processor, IdentityAndFixedAnswers)
{
    MorvProcessor p;
    EXPECT_EQ (p.getName(), "Morvane");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isNotEmpty());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.selectedModule.load(), (int) moduleEq);
}

// Default numbers come from a counter that only goes up. After second and third are destroyed,
// fourth gets n + 3, not n + 1, so a freed number is never handed out again. Numbers are read
// relative to n because other tests in the same process have already made instances.
TEST (Processor, DefaultNamesCountUpAndNeverReuseANumber)
{
    auto first = std::make_unique<MorvProcessor>();
    const int n = trackNumber (*first);
    auto second = std::make_unique<MorvProcessor>();
    auto third = std::make_unique<MorvProcessor>();
    EXPECT_EQ (trackNumber (*second), n + 1);
    EXPECT_EQ (trackNumber (*third), n + 2);

    second.reset();
    third.reset();
    MorvProcessor fourth;
    EXPECT_EQ (trackNumber (fourth), n + 3);
}

TEST (Processor, HostTrackNameAndColour)
{
    MorvProcessor p;
    const auto defaultName = p.getTrackName();
    const int revision = InstanceRegistry::getInstance().revision.load();

    // Three spaces trim to nothing, so the default name stays, and colour 0 leaves the initial
    // colour 0xff2aa7ff in place.
    p.updateTrackProperties (trackProperties ("   ", 0));
    EXPECT_EQ (p.getTrackName(), defaultName);
    EXPECT_EQ (p.getTrackColour().getARGB(), 0xff2aa7ffu);
    // The revision moved although neither name nor colour changed, so the update call itself bumps
    // it.
    EXPECT_NE (InstanceRegistry::getInstance().revision.load(), revision);

    // Surrounding spaces are trimmed, and the 0x80 alpha is replaced by full opacity, so
    // 0x80112233 reads back as 0xff112233.
    p.updateTrackProperties (trackProperties ("  Lead Vox  ", 0x80112233u));
    EXPECT_EQ (p.getTrackName(), "Lead Vox");
    EXPECT_EQ (p.getTrackColour().getARGB(), 0xff112233u);

    // Nothing supplied: both stay.
    p.updateTrackProperties (trackProperties ({}, 0));
    EXPECT_EQ (p.getTrackName(), "Lead Vox");
    EXPECT_EQ (p.getTrackColour().getARGB(), 0xff112233u);

    // A name given as UTF-8 bytes comes back as the same string. Opaque black counts as a supplied
    // colour even though its RGB part is zero.
    p.updateTrackProperties (trackProperties (String::fromUTF8 ("Gesang \xc3\xa4\xc3\xb6\xc3\xbc"), 0xff000000u));
    EXPECT_EQ (p.getTrackName(), String::fromUTF8 ("Gesang \xc3\xa4\xc3\xb6\xc3\xbc"));
    EXPECT_EQ (p.getTrackColour().getARGB(), 0xff000000u);

    // A colour without alpha is still a colour, taken as opaque.
    for (const auto argb : { 0x00112233u, 0x00000001u })
    {
        // Only exactly 0 means "no colour": 0x00000001 is accepted and read back as 0xff000001.
        p.updateTrackProperties (trackProperties ({}, argb));
        EXPECT_EQ (p.getTrackColour().getARGB(), argb | 0xff000000u);
    }
}

// Accepted layouts pair an input and an output bus of the same set, mono or stereo. Mismatched
// sets, surround, disabled buses and a layout with no buses at all are refused.
TEST (Processor, BusLayouts)
{
    MorvProcessor p;
    auto layout = [] (AudioChannelSet in, AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (AudioChannelSet::stereo(), AudioChannelSet::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (AudioChannelSet::mono(), AudioChannelSet::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (AudioChannelSet::mono(), AudioChannelSet::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (AudioChannelSet::stereo(), AudioChannelSet::create5point1())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (AudioChannelSet::create5point1(), AudioChannelSet::create5point1())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (AudioChannelSet::disabled(), AudioChannelSet::disabled())));
    EXPECT_FALSE (p.checkBusesLayoutSupported ({}));
}

// Gate starts off, while EQ, output and mix start on. Each *_on parameter switches its own module,
// so output stays on when EQ goes off. Band index k reads the eq_b(k+1)_* parameters, so
// eq_b3_used marks band index 2.
TEST (Processor, ModuleSwitchesAndBands)
{
    MorvProcessor p;
    EXPECT_FALSE (p.isModuleOn (moduleGate));
    EXPECT_TRUE (p.isModuleOn (moduleEq));
    EXPECT_TRUE (p.isModuleOn (moduleOutput));
    EXPECT_TRUE (p.isModuleOn (moduleMix));

    p.setParameterValue ("eq_on", 0.0f);
    p.setParameterValue ("sat_on", 1.0f);
    EXPECT_FALSE (p.isModuleOn (moduleEq));
    EXPECT_TRUE (p.isModuleOn (moduleSat));
    EXPECT_TRUE (p.isModuleOn (moduleOutput));

    for (int b = 0; b < kNumEqBands; ++b)
        EXPECT_FALSE (p.isBandUsed (b));
    p.setParameterValue ("eq_b3_used", 1.0f);
    EXPECT_TRUE (p.isBandUsed (2));
    EXPECT_FALSE (p.isBandUsed (8));
}

// getEqBandParams(1) reads the eq_b2_* parameters. A band is active when it is used and its on
// switch is set. Q was never written, so it reads its default of about 0.707.
TEST (Processor, EqBandParamsAreReadAndClamped)
{
    MorvProcessor p;
    p.setParameterValue ("eq_b2_used", 1.0f);
    p.setParameterValue ("eq_b2_type", 4.0f);
    p.setParameterValue ("eq_b2_freq", 350.0f);
    p.setParameterValue ("eq_b2_gain", -4.5f);
    p.setParameterValue ("eq_b2_slope", 5.0f);
    p.setParameterValue ("eq_b2_place", 3.0f);

    const auto b = p.getEqBandParams (1);
    EXPECT_TRUE (b.active);
    EXPECT_EQ (b.type, 4);
    EXPECT_NEAR (b.freq, 350.0f, 0.5f);
    EXPECT_FLOAT_EQ (b.gain, -4.5f);
    EXPECT_EQ (b.slope, 5);
    EXPECT_EQ (b.place, 3);
    EXPECT_NEAR (b.q, 0.707f, 1e-4f);

    // Clearing eq_b2_on alone makes band 1 inactive although it is still marked used. Band 0 was
    // never marked used, so it is inactive as well.
    p.setParameterValue ("eq_b2_on", 0.0f);
    EXPECT_FALSE (p.getEqBandParams (1).active);
    EXPECT_FALSE (p.getEqBandParams (0).active);
}

// Records what a host sees of parameter changes.
struct GestureRecorder : juce::AudioProcessorListener
{
    // One entry per callback, in arrival order: "begin i", "value i v" with v to three decimals,
    // or "end i".
    juce::StringArray events;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add ("value " + String (index) + " " + String (value, 3));
    }
    // Non-parameter changes are ignored, so only gesture and value events reach the log.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + String (index)); }
};

// setParameterValue wraps its change in begin, value and end for that parameter's index, which
// lets a host record it as one gesture.
TEST (Processor, SetParameterValueIsOneCompleteGesture)
{
    MorvProcessor p;
    GestureRecorder recorder;
    p.addListener (&recorder);

    p.setParameterValue ("out_gain", -12.04f); // snapped to the 0.1 dB step
    const int index = p.parameters.getParameter ("out_gain")->getParameterIndex();
    // Exactly three events are expected. A second value notification or an extra gesture would
    // break this count.
    ASSERT_EQ (recorder.events.size(), 3);
    EXPECT_EQ (recorder.events[0], "begin " + String (index));
    EXPECT_TRUE (recorder.events[1].startsWith ("value " + String (index)));
    EXPECT_EQ (recorder.events[2], "end " + String (index));
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("out_gain")->load(), -12.0f);

    recorder.events.clear();
    // An unknown ID and a NaN value are both dropped before any notification. No events arrive,
    // and out_gain keeps -12.
    p.setParameterValue ("no_such_parameter", 1.0f);
    p.setParameterValue ("out_gain", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (recorder.events.isEmpty());
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("out_gain")->load(), -12.0f);

    // Out-of-range values are clamped, not refused: 100 becomes 24, the top of out_gain's range.
    p.setParameterValue ("out_gain", 100.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("out_gain")->load(), 24.0f);
    // The recorder is destroyed before p, so it must be removed here; otherwise p would keep a
    // dangling listener.
    p.removeListener (&recorder);
}

// The block sizes include 0 and 1 and sizes around and far beyond the 512 given to prepareToPlay.
// The buffer has four channels against the processor's two, and channels 2 and 3 must come out
// silent instead of keeping the 0.25 input.
TEST (Processor, ProcessesEveryBlockSizeAndClearsExtraChannels)
{
    MorvProcessor p;
    p.prepareToPlay (44100.0, 512);

    for (int n : { 0, 1, 511, 512, 513, 1000, 4096 })
    {
        juce::AudioBuffer<float> buffer (4, n);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 0.25f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
            ASSERT_EQ (buffer.getSample (2, i), 0.0f);
            ASSERT_EQ (buffer.getSample (3, i), 0.0f);
        }
    }
}

// NaN is written straight into the raw atomics, past setParameterValue's NaN check.
// getEqBandParams must still return an inactive band with every field at EqBandParams' defaults.
TEST (Processor, EqBandParamsNeverCarryNaN)
{
    MorvProcessor p;
    for (const char* field : { "used", "on", "type", "freq", "gain", "q", "slope", "place" })
        p.parameters.getRawParameterValue (eqBandParamId (0, field))->store (std::numeric_limits<float>::quiet_NaN());

    const auto b = p.getEqBandParams (0);
    const EqBandParams defaults;
    EXPECT_FALSE (b.active);
    EXPECT_EQ (b.type, defaults.type);
    EXPECT_EQ (b.freq, defaults.freq);
    EXPECT_EQ (b.gain, defaults.gain);
    EXPECT_EQ (b.q, defaults.q);
    EXPECT_EQ (b.slope, defaults.slope);
    EXPECT_EQ (b.place, defaults.place);
}
