#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// For tests that open real windows. Call before anything touches the X display: JUCE looks up the
// window manager's atoms once per process, and an atom the window manager has not created yet
// stays 0, which later kills the process with BadAtom on the first window.
inline bool displayWithWindowManager (int timeoutMs = 5000)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        juce::ChildProcess xprop;

        if (! xprop.start ("xprop -root _NET_SUPPORTING_WM_CHECK"))
            break; // no xprop: carry on and hope the window manager is up

        if (xprop.readAllProcessOutput().contains ("window id"))
            break;

        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (50);
    }

    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Runs the message loop until the condition holds or the time is up.
template <typename Condition>
bool dispatchUntil (Condition condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

// Waits until the top-level window's peer has the given size and has stayed in place for 300 ms:
// the window manager maps, sizes and places a new window in several steps, and input sent before
// it is done lands in the wrong place. Put a window on the desktop only once it is fully set up
// (DocumentWindow with addToDesktop false, then addToDesktop): one created at its default size
// and resized afterwards can be managed at the old size by a slow window manager.
inline bool waitForSettledWindow (juce::Component& window, int width, int height, int timeoutMs = 5000)
{
    juce::Rectangle<int> last;
    juce::uint32 since = 0;

    return dispatchUntil ([&]
    {
        auto* peer = window.getPeer();

        if (peer == nullptr || ! window.isShowing() || peer->getBounds().getWidth() != width
            || peer->getBounds().getHeight() != height)
            return false;

        const auto now = juce::Time::getMillisecondCounter();

        if (peer->getBounds() != last)
        {
            last = peer->getBounds();
            since = now;
        }

        return now - since > 300;
    }, timeoutMs);
}

// Mouse input as the window system delivers it: through the window's peer.
struct PeerMouse
{
    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();

    juce::Point<float> at (juce::Component& target, juce::Point<int> local) const
    {
        return peer.getComponent().getLocalPoint (&target, local).toFloat();
    }

    void event (juce::Point<float> position, juce::ModifierKeys mods)
    {
        // Hover checks ask the X server where the pointer really is, so it goes there first.
        juce::Desktop::setMousePosition (peer.localToGlobal (position).roundToInt());
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time += 20);
    }

    void click (juce::Point<float> position)
    {
        event (position, {});
        event (position, juce::ModifierKeys::leftButtonModifier);
        event (position, {});
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        event (from, {});
        event (from, juce::ModifierKeys::leftButtonModifier);
        event (to, juce::ModifierKeys::leftButtonModifier);
        event (to, {});
    }

    void wheel (juce::Point<float> position, float deltaY)
    {
        event (position, {});
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, time += 20, details);
    }
};
