/*
 * Opens a native desktop window holding a knob and a segmented control bound to processor
 * parameters, and drives them with real pointer events sent through the window's peer. GestureLog
 * records begin, value and end for each parameter, so every click, drag or wheel step must make
 * one complete gesture. The test skips when there is no display with a window manager, and it ends
 * by checking that closing the window removes its peer.
 */
#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "editor/TalvikLookAndFeel.h"
#include "DisplayTestSupport.h"
#include "GestureLog.h"
#include "editor/ui/ParameterWidgets.h"
#include "processor/MorvProcessor.h"

#include <string>
#include <vector>

namespace
{
    using Events = GestureEvents;

    // Lays out the two widgets in a fixed 420 × 200 area with its own look and feel, which it
    // detaches on destruction.
    struct Content : juce::Component
    {
        // The segmented control is built in the initialiser list because it needs the parameter
        // reference.
        explicit Content (MorvProcessor& processor)
            : segmented (*processor.parameters.getParameter ("analyzer"), {})
        {
            knob.attach (processor.parameters, "in_gain");
            addAndMakeVisible (knob);
            addAndMakeVisible (segmented);
            setLookAndFeel (&laf);
            setSize (420, 200);
        }

        ~Content() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { g.fillAll (palette::dark); }

        void resized() override
        {
            knob.setBounds (10, 10, 110, 130);
            segmented.setBounds (130, 60, 270, 28);
        }

        TalvikLookAndFeel laf;
        ui::Knob knob { "Eingang", "Eingangspegel" };
        ui::Segmented segmented;
    };
}

TEST (EditorWindow, RealWindowTakesInputAndClosesCleanly)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    MorvProcessor processor;
    // Records the peer count before the window opens, so the final check can tell whether the
    // window's peer went away.
    const int peersBefore = juce::ComponentPeer::getNumPeers();

    {
        Content content (processor);
        juce::DocumentWindow window ("Morvane", palette::dark, juce::DocumentWindow::closeButton, false);
        window.setUsingNativeTitleBar (true);
        // Content lives on the stack, so the window must not own or delete it.
        window.setContentNonOwned (&content, true);
        window.setResizable (false, false);
        window.centreWithSize (content.getWidth(), content.getHeight());
        window.addToDesktop();
        window.setVisible (true);

        // The window manager may place and size the window later, so the test waits until it has
        // settled.
        ASSERT_TRUE (waitForSettledWindow (window, content.getWidth(), content.getHeight()))
            << "window never reached its size";
        ASSERT_EQ (juce::ComponentPeer::getNumPeers(), peersBefore + 1);

        PeerMouse mouse { *window.getPeer() };
        GestureLog analyzerLog (*processor.parameters.getParameter ("analyzer"));
        GestureLog gainLog (*processor.parameters.getParameter ("in_gain"));

        auto& second = *content.segmented.buttons[1];
        const auto target = mouse.at (second, second.getLocalBounds().getCentre());
        mouse.click (target);
        EXPECT_EQ (analyzerLog.events, (Events { "begin", "value 1.00", "end" }))
            << "window at " << window.getPeer()->getBounds().toString() << ", pointer at "
            << juce::Desktop::getMousePosition().toString();
        EXPECT_TRUE (second.getToggleState());

        auto& slider = content.knob.slider;
        const auto centre = mouse.at (slider, { slider.getWidth() / 2, 40 });
        mouse.drag (centre, centre.translated (0.0f, -25.0f));
        EXPECT_EQ (gainLog.events, (Events { "begin", "value 4.80", "end" }));

        gainLog.events.clear();
        mouse.wheel (centre, 0.2f);
        EXPECT_EQ (gainLog.events, (Events { "begin", "value 6.20", "end" }));

        // Hides the window and detaches the content, which the window does not own, before the
        // window is destroyed.
        window.setVisible (false);
        window.clearContentComponent();
    }

    // Removing the peer may need queued messages to be dispatched, so the test polls for it.
    EXPECT_TRUE (dispatchUntil ([&] { return juce::ComponentPeer::getNumPeers() == peersBefore; }));
}
