// The built Morvane.vst3 with its editor open in a real window, driven with real pointer input
// through the X server, checked through what the host sees.
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "HostedEditor.h"
#include "RegistryTestSupport.h"
#include "Vst3Host.h"
#include "processor/MorvProcessor.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace chain_test;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

// Points of the editor's design canvas (shown at its design size): the analyser selector's "Aus",
// the header's mix button, and the mix panel's listen, apply and undo buttons (the panel sits at
// (16, 170)).
const juce::Point<int> analyzerOff { 816 + 33, 50 + 14 };
const juce::Point<int> mixAssistantButton { 600 + 98, 58 + 18 };
const juce::Point<int> listenButton { 16 + 14 + 95, 170 + 68 + 14 };
const juce::Point<int> applyButton { 16 + 364 + 70, 170 + 68 + 14 };
const juce::Point<int> undoButton { 16 + 514 + 60, 170 + 68 + 14 };

// out_gain's range as the host sees it: -48 to +24 dB, linear.
float outGainDb (juce::AudioProcessorParameter& p) { return p.getValue() * 72.0f - 48.0f; }

// Three tracks of a small song: each a sine of its own pitch and level, and its role as the
// "Instrument" choice (index into the 20 role names).
struct Track
{
    int role;
    double freq, peakDb;
};

const std::array<Track, 3> tracks { { { 16, 440.0, -12.0 }, { 9, 80.0, -6.0 }, { 1, 60.0, -20.0 } } };

Stereo trackSignal (const Track& t) { return sine (t.freq, t.peakDb, 4.0, fs); }
}

TEST (Vst3Editor, ClickInHostedEditorChangesWhatTheHostSees)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    Vst3Host host;
    ASSERT_TRUE (host.foundPlugin());
    auto instance = host.create (fs, blockSize);
    ASSERT_NE (instance, nullptr) << host.lastError;

    auto* analyzer = Vst3Host::findParameter (*instance, "Analyzer");
    ASSERT_NE (analyzer, nullptr);
    EXPECT_EQ (analyzer->getValue(), 1.0f);

    HostedEditorWindow window (*instance);
    ASSERT_TRUE (window.hasEditor());
    ASSERT_TRUE (window.waitUntilShown());
    EXPECT_EQ (window.getEditor().getWidth(), 1100);

    EXPECT_TRUE (window.clickUntil (analyzerOff, [&] { return analyzer->getValue() == 0.0f; }))
        << analyzer->getValue() << window.saveScreen ("analyzer-click");
}

// Three instances loaded from one module meet in one registry; the mix assistant, driven through
// one instance's editor, sets all three output levels and takes them back.
TEST (Vst3Editor, MixAssistantThroughTheEditorSetsEveryInstancesOutputLevel)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    // What the mix assistant proposes for these tracks, worked out by our own processors in this
    // process (they meet in this process's registry, not the plug-in's).
    std::array<float, 3> expected {};
    {
        std::vector<std::unique_ptr<MorvProcessor>> reference;
        for (const auto& t : tracks)
        {
            reference.push_back (std::make_unique<MorvProcessor>());
            reference.back()->setParameterValue ("role", (float) t.role);
            reference.back()->prepareToPlay (fs, blockSize);
        }

        auto& registry = InstanceRegistry::getInstance();
        registry.startListening();
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            auto signal = trackSignal (tracks[i]);
            run (*reference[i], signal, blockSize);
        }
        registry.stopListening();

        MixProposal proposal;
        registry.analyseMix (proposal, 0, 0);
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            MixProposalEntry entry;
            ASSERT_TRUE (registry.resultFor (reference[i].get(), entry));
            expected[i] = entry.gainDb;
        }
        clearMixState();
    }
    ASSERT_NE (expected, (std::array<float, 3> {})) << "the tracks should call for some change";

    Vst3Host host;
    ASSERT_TRUE (host.foundPlugin());

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<juce::AudioProcessorParameter*> outGains;
    for (const auto& t : tracks)
    {
        instances.push_back (host.create (fs, blockSize));
        ASSERT_NE (instances.back(), nullptr) << host.lastError;
        auto& instance = *instances.back();

        auto* role = Vst3Host::findParameter (instance, "Instrument");
        ASSERT_NE (role, nullptr);
        role->setValueNotifyingHost ((float) t.role / 19.0f);
        outGains.push_back (Vst3Host::findParameter (instance, "Ausgang"));
        ASSERT_NE (outGains.back(), nullptr);
        instance.prepareToPlay (fs, blockSize);
    }

    HostedEditorWindow window (*instances[1]);
    ASSERT_TRUE (window.hasEditor());
    ASSERT_TRUE (window.waitUntilShown());

    // Nothing the host sees tells when the plug-in has taken a click on the listen button, and a
    // second click would undo the first: those clicks get a generous second on a busy machine.
    constexpr int runClickSettleMs = 1000;

    ASSERT_TRUE (window.click (mixAssistantButton));
    ASSERT_TRUE (window.click (listenButton, runClickSettleMs)) << window.saveScreen ("mix-listen");

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto signal = trackSignal (tracks[i]);
        run (*instances[i], signal, blockSize);
    }

    // The same button now ends the run and analyses; "Übernehmen" is enabled on the next tick.
    ASSERT_TRUE (window.click (listenButton, runClickSettleMs));

    // "Übernehmen" and "Rückgängig" do nothing until they are enabled, and nothing once they have
    // worked: they are clicked until the host sees their effect.
    const auto anyGainMoved = [&]
    {
        return std::any_of (outGains.begin(), outGains.end(), [] (auto* p) { return std::abs (outGainDb (*p)) > 0.02f; });
    };
    EXPECT_TRUE (window.clickUntil (applyButton, anyGainMoved)) << window.saveScreen ("mix-apply");

    for (size_t i = 0; i < tracks.size(); ++i)
        EXPECT_TRUE (dispatchUntil ([&] { return std::abs (outGainDb (*outGains[i]) - expected[i]) < 0.02f; }))
            << "track " << i << ": " << outGainDb (*outGains[i]) << " dB, expected " << expected[i]
            << window.saveScreen ("mix-apply");

    EXPECT_TRUE (window.clickUntil (undoButton, [&] { return ! anyGainMoved(); }))
        << window.saveScreen ("mix-undo");
    for (size_t i = 0; i < tracks.size(); ++i)
        EXPECT_NEAR (outGainDb (*outGains[i]), 0.0f, 0.02f) << "track " << i << " after undo";
}
