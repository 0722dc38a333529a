// The built Morvane.vst3 with its editor open in a real window, driven with real pointer input
// through the X server, checked through what the host sees.
#include <gtest/gtest.h>

#include "HostedEditor.h"
#include "Vst3Host.h"

namespace
{
// The analyser selector's first segment, "Aus", on the editor's design canvas (shown at its
// design size).
const juce::Point<int> analyzerOff { 816 + 33, 50 + 14 };
}

TEST (Vst3Editor, ClickInHostedEditorChangesWhatTheHostSees)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    Vst3Host host;
    ASSERT_TRUE (host.foundPlugin());
    auto instance = host.create (48000.0, 512);
    ASSERT_NE (instance, nullptr) << host.lastError;

    auto* analyzer = Vst3Host::findParameter (*instance, "Analyzer");
    ASSERT_NE (analyzer, nullptr);
    EXPECT_EQ (analyzer->getValue(), 1.0f);

    HostedEditorWindow window (*instance);
    ASSERT_TRUE (window.hasEditor());
    ASSERT_TRUE (window.waitUntilShown());
    EXPECT_EQ (window.getEditor().getWidth(), 1100);

    ASSERT_TRUE (window.click (analyzerOff));
    EXPECT_TRUE (dispatchUntil ([&] { return analyzer->getValue() == 0.0f; }, 2000))
        << analyzer->getValue() << window.saveScreen ("analyzer-click");
}
